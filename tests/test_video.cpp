// The video job end to end: real files made through libavformat and
// libavcodec, run through the job, and the output read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "OrvaloCore.h"
#include "TestSupport.h"
#include "VideoCodecs.h"
#include "test_video_fixtures.h"

namespace fs = std::filesystem;

namespace {

struct VideoJob {
  TRecordingHost host;
  TTestCore core{host};
  std::string dir = MakeTempDir();
  VideoJob() { core.FPumpBudget = std::chrono::microseconds(0); }
  ~VideoJob() { fs::remove_all(dir); }
  // Answers the compressor choice with `codec` (empty: the starting values).
  void UseCodec(const std::string& codec) { host.UseCodec(codec); }
  void Run(const std::string& input, const std::string& output) {
    host.Settings.Edit1 = input;
    host.Settings.Edit2 = output;
    core.BitBtn2Click();
    EXPECT_FALSE(core.FRunning || core.FCancel || core.FSrcBitmap || core.FDstBitmap);
    EXPECT_EQ(host.TrayHint, "Orvalo");
    EXPECT_TRUE(host.InputsEnabled);
  }
  // The job completed: its outcome says so, and the completion balloon
  // was shown exactly then.
  bool Completed() const {
    const bool balloon = std::any_of(host.Log.begin(), host.Log.end(), [](const std::string& e) {
      return e.rfind("balloon: Orvalo | Complete.", 0) == 0;
    });
    const bool completed = core.Outcome().End == TJobEnd::Completed;
    EXPECT_EQ(balloon, completed);
    return completed;
  }
  // Leftover temporary files of the output's folder.
  int TempFiles() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string()[0] == '.';
    return n;
  }
};

// The little-endian dword at `offset` of the video stream header's data
// ('strh' chunk of the "vids" stream) in the AVI file at `path`.
uint32_t StreamHeaderField(const std::string& path, int offset) {
  const std::string bytes = FileBytes(path);
  const std::size_t at = bytes.find("strh");
  if (at == std::string::npos || bytes.compare(at + 8, 4, "vids") != 0) return 0xFFFFFFFF;
  uint32_t v = 0;
  for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(bytes[at + 8 + offset + b]);
  return v;
}

Bitmap24 Expected(const Bitmap24& frame) { return ByTiles(frame, 0, {}); }

TEST(VideoJob, LosslessOutputIsTheEngineResultOfEveryFrameUpright) {
  VideoJob j;
  const TTestStream source{.width = 96, .height = 80, .frames = 3, .rate = {30, 1}};
  WriteTestVideo(j.dir + "in.avi", {source});
  j.UseCodec("ffv1");
  j.Run(j.dir + "in.avi", j.dir + "out.avi");
  EXPECT_TRUE(j.host.Messages.empty());
  EXPECT_TRUE(j.Completed());
  EXPECT_TRUE(j.core.FVideoSaved);
  EXPECT_EQ(j.TempFiles(), 0);

  const TReadBack out = ReadBackVideo(j.dir + "out.avi");
  EXPECT_EQ(out.streams, 1);
  EXPECT_EQ(out.codec, "ffv1");
  EXPECT_EQ(av_cmp_q(out.timeBase, AVRational{1, 25}), 0);  // 25 fps whatever the input's rate
  EXPECT_EQ(out.width, 96);
  EXPECT_EQ(out.height, 80);
  ASSERT_EQ(out.frames.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(FirstDifference(out.frames[i], Expected(SourceFrame(source, i))), "") << "frame " << i;
}

TEST(VideoJob, Mp4InputWithDefaultCompressorKeepsEveryFrameAndKeyFramesEvery15) {
  VideoJob j;
  const TTestStream source{.codec = "mpeg4",
                           .pixelFormat = AV_PIX_FMT_YUV420P,
                           .width = 32,
                           .height = 24,
                           .frames = 33,
                           .rate = {30, 1}};
  WriteTestVideo(j.dir + "in.mp4", {source});
  j.Run(j.dir + "in.mp4", j.dir + "out.avi");
  EXPECT_TRUE(j.host.Messages.empty());
  EXPECT_TRUE(j.Completed());
  EXPECT_EQ(j.core.FCompressOptions.fccHandler, "VIDS");
  const TReadBack out = ReadBackVideo(j.dir + "out.avi");
  EXPECT_EQ(out.codec, "mpeg4");
  EXPECT_EQ(av_cmp_q(out.timeBase, AVRational{1, 25}), 0);
  EXPECT_EQ(out.frames.size(), 33u);
  ASSERT_EQ(out.keys.size(), 33u);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(out.keys[i], i % 15 == 0) << "frame " << i;
  EXPECT_EQ(j.host.ProgressMax, 33);
  EXPECT_EQ(j.host.ProgressPosition, 32);
  // The stream header: scale 1, rate 25, one uncompressed frame as the
  // suggested buffer, quality 5000.
  const struct {
    int offset;
    uint32_t value;
  } header[] = {{20, 1}, {24, 25}, {36, 32 * 24 * 3}, {40, 5000}};
  for (const auto& f : header) EXPECT_EQ(StreamHeaderField(j.dir + "out.avi", f.offset), f.value) << f.offset;
}

TEST(VideoJob, OnlyTheFirstVideoStreamIsProcessedWhereverItIs) {
  const TTestStream audio{.audio = true, .frames = 4};
  const TTestStream small{.width = 40, .height = 32, .frames = 2};
  const TTestStream other{.width = 48, .height = 40, .frames = 3, .seed = 9};
  std::vector<TTestStream> eleven(11, audio);
  eleven.push_back(small);
  const struct {
    const char* name;
    std::vector<TTestStream> streams;
  } cases[] = {
      {"audio0_video1.avi", {audio, small}}, {"two_videos.mkv", {small, other}}, {"video_at_11.mkv", eleven}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoJob j;
    j.UseCodec("ffv1");
    WriteTestVideo(j.dir + c.name, c.streams);
    j.Run(j.dir + c.name, j.dir + "out.avi");
    EXPECT_TRUE(j.host.Messages.empty());
    const TReadBack out = ReadBackVideo(j.dir + "out.avi");
    EXPECT_EQ(out.streams, 1);
    EXPECT_EQ(out.audioStreams, 0);
    ASSERT_EQ(out.frames.size(), 2u);
    EXPECT_EQ(out.width, 40);
    EXPECT_EQ(FirstDifference(out.frames[1], Expected(SourceFrame(small, 1))), "");
  }
}

TEST(VideoJob, InputsWithoutAUsableVideoStream) {
  VideoJob j;
  WriteTestVideo(j.dir + "audio.avi", {TTestStream{.audio = true, .frames = 5}});
  WriteBytes(j.dir + "nostreams.txt", ";FFMETADATA1\ntitle=empty\n");
  WriteBytes(j.dir + "junk.avi", "this is not a video at all");
  // A video stream whose compressor this machine does not know.
  WriteTestVideo(j.dir + "good.avi", {TTestStream{.frames = 2}});
  std::string bytes = FileBytes(j.dir + "good.avi");
  for (std::size_t at = bytes.find("FFV1"); at != std::string::npos; at = bytes.find("FFV1"))
    bytes.replace(at, 4, "QQZZ");
  WriteBytes(j.dir + "unknown.avi", bytes);
  WriteTestVideo(j.dir + "good2.avi", {TTestStream{.audio = true, .frames = 2}, TTestStream{.frames = 2}});
  bytes = FileBytes(j.dir + "good2.avi");
  for (std::size_t at = bytes.find("FFV1"); at != std::string::npos; at = bytes.find("FFV1"))
    bytes.replace(at, 4, "QQZZ");
  WriteBytes(j.dir + "unknown1.avi", bytes);

  const struct {
    std::string input;
    std::vector<std::string> messages;
  } cases[] = {{"audio.avi", {}},
               {"nostreams.txt", {"Unable to open"}},
               {"junk.avi", {"Unable to open file"}},
               {"missing.avi", {"Unable to open file"}},
               {"unknown.avi", {"Error Reading Stream!", "Unable to open"}},
               {"unknown1.avi", {"Error Reading Stream!"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    j.host.Messages.clear();
    j.Run(j.dir + c.input, j.dir + "out.avi");
    EXPECT_EQ(j.host.Messages, c.messages);
    EXPECT_FALSE(fs::exists(j.dir + "out.avi"));
    EXPECT_FALSE(j.core.FVideoSaved);
    EXPECT_EQ(j.TempFiles(), 0);
  }
}

// A video without frames gives nothing a player could open: the job fails
// and writes nothing.
TEST(VideoJob, ZeroFramesAreAFailureAndWriteNothing) {
  VideoJob j;
  WriteTestVideo(j.dir + "empty.avi", {TTestStream{.frames = 0}});
  j.Run(j.dir + "empty.avi", j.dir + "out.avi");
  EXPECT_EQ(j.host.Messages,
            std::vector<std::string>{"No frame was written: " + j.dir + "out.avi is left as it was"});
  EXPECT_EQ(j.core.Outcome().End, TJobEnd::Failed);
  EXPECT_FALSE(j.Completed());
  EXPECT_FALSE(fs::exists(j.dir + "out.avi"));
  EXPECT_EQ(j.TempFiles(), 0);
}

TEST(VideoJob, OddSizesAndPalettesConvertExactly) {
  const TTestStream cases[] = {
      {.width = 101, .height = 75, .frames = 2},
      {.codec = "png", .pixelFormat = AV_PIX_FMT_PAL8, .width = 64, .height = 40, .frames = 2}};
  for (const TTestStream& source : cases) {
    SCOPED_TRACE(source.codec);
    VideoJob j;
    j.UseCodec("ffv1");
    WriteTestVideo(j.dir + "in.avi", {source});
    j.Run(j.dir + "in.avi", j.dir + "out.avi");
    EXPECT_TRUE(j.host.Messages.empty());
    const TReadBack out = ReadBackVideo(j.dir + "out.avi");
    ASSERT_EQ(out.frames.size(), 2u);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(FirstDifference(out.frames[i], Expected(SourceFrame(source, i))), "");
  }
}

// Frames smaller than the engine's tile cannot take the look: the job
// fails with one message before any frame, and the old file stays.
TEST(VideoJob, FramesSmallerThanTheTileFailTheJobWithOneMessage) {
  VideoJob j;
  const TTestStream source{.width = 3, .height = 3, .frames = 2};
  WriteTestVideo(j.dir + "tiny.avi", {source});
  WriteBytes(j.dir + "out.avi", "old contents");
  j.UseCodec("ffv1");
  j.Run(j.dir + "tiny.avi", j.dir + "out.avi");
  EXPECT_EQ(j.host.Messages, std::vector<std::string>{"Frame too small!"});
  EXPECT_EQ(j.core.Outcome().End, TJobEnd::Failed);
  EXPECT_FALSE(j.Completed());
  EXPECT_EQ(FileBytes(j.dir + "out.avi"), "old contents");
  EXPECT_TRUE(j.host.Entries("panel3:").empty());
  EXPECT_EQ(j.TempFiles(), 0);
}

TEST(VideoJob, ACompressorThatRefusesTheSizeEndsTheJobAndKeepsTheOldFile) {
  const bool haveX264 = FindCompressor("libx264") != nullptr;
  if (!haveX264) GTEST_SKIP() << "no libx264 here";
  VideoJob j;
  WriteTestVideo(j.dir + "in.avi", {TTestStream{.width = 33, .height = 25, .frames = 3}});
  WriteBytes(j.dir + "out.avi", "old contents");
  j.UseCodec("libx264");
  j.Run(j.dir + "in.avi", j.dir + "out.avi");
  EXPECT_EQ(j.host.Messages, std::vector<std::string>{"Error in AVIStreamSetFormat!"});
  EXPECT_EQ(FileBytes(j.dir + "out.avi"), "old contents");
  EXPECT_EQ(j.TempFiles(), 0);
  EXPECT_FALSE(j.Completed());
  EXPECT_TRUE(j.host.Entries("panel3:").empty());  // no frame was touched
}

TEST(VideoJob, AnOutputThatCannotBeCreatedEndsTheJobBeforeAnyFrame) {
  VideoJob j;
  WriteTestVideo(j.dir + "in.avi", {TTestStream{.width = 32, .height = 24, .frames = 2}});
  fs::create_directory(j.dir + "folder.avi");
  for (const std::string& output :
       {std::string(), j.dir + "no/such/folder/out.avi", j.dir, j.dir + "folder.avi"}) {
    SCOPED_TRACE(output);
    j.host.Messages.clear();
    j.Run(j.dir + "in.avi", output);
    EXPECT_EQ(j.host.Messages, std::vector<std::string>{"Error in AVIFileCreate!"});
    EXPECT_FALSE(j.core.FVideoSaved);
    EXPECT_EQ(j.core.Outcome().End, TJobEnd::Failed);
    EXPECT_EQ(j.core.Outcome().Message, "Error in AVIFileCreate!");
  }
  EXPECT_TRUE(fs::is_directory(j.dir + "folder.avi"));
  EXPECT_TRUE(j.host.Entries("panel3:").empty());
  EXPECT_EQ(j.TempFiles(), 0);
}

TEST(VideoJob, ACancelledChoiceGoesOnWithTheDefaultCompressor) {
  VideoJob j;
  WriteTestVideo(j.dir + "in.avi", {TTestStream{.width = 32, .height = 24, .frames = 2}});
  j.host.OnChooseCompressor = [](TCompressOptions& o, const std::vector<TCompressorInfo>&) {
    o.fccHandler = "ffv1";  // changed, then cancelled: the change is dropped
    return false;
  };
  j.Run(j.dir + "in.avi", j.dir + "out.avi");
  EXPECT_EQ(j.host.Messages, std::vector<std::string>{"Error in AVISaveOptions"});
  EXPECT_TRUE(j.Completed());
  const TReadBack out = ReadBackVideo(j.dir + "out.avi");
  EXPECT_EQ(out.codec, "mpeg4");
  EXPECT_EQ(out.frames.size(), 2u);
}

// The choice is made for the frame the output is written at, so that a
// front end can leave out the compressors that refuse its size.
TEST(VideoJob, TheCompressorChoiceIsHandedTheFrameSize) {
  VideoJob j;
  WriteTestVideo(j.dir + "in.avi", {TTestStream{.width = 33, .height = 25, .frames = 1}});
  j.UseCodec("ffv1");
  j.Run(j.dir + "in.avi", j.dir + "out.avi");
  EXPECT_EQ(j.host.CompressorFrame, std::make_pair(33, 25));
  EXPECT_TRUE(j.Completed());
}

TEST(VideoJob, ATruncatedFileEndsAtItsRealEndWithOneMessageAtMost) {
  VideoJob j;
  WriteTestVideo(
      j.dir + "full.avi",
      {TTestStream{
          .codec = "mpeg4", .pixelFormat = AV_PIX_FMT_YUV420P, .width = 32, .height = 24, .frames = 40}});
  const std::string bytes = FileBytes(j.dir + "full.avi");
  WriteBytes(j.dir + "cut.avi", bytes.substr(0, bytes.size() / 2));
  j.Run(j.dir + "cut.avi", j.dir + "out.avi");
  EXPECT_LE(j.host.Messages.size(), 1u);
  if (!j.host.Messages.empty()) {
    EXPECT_EQ(j.host.Messages[0], "Error in decode frame!");
  }
  EXPECT_TRUE(j.Completed());
  const TReadBack out = ReadBackVideo(j.dir + "out.avi");
  EXPECT_GT(out.frames.size(), 5u);
  EXPECT_LT(out.frames.size(), 40u);
  // The bar's maximum followed the real count.
  EXPECT_EQ(j.host.ProgressMax, int(out.frames.size()));
}

TEST(VideoJob, AbortInTheMiddleLeavesAPlayableFileOfTheFramesBefore) {
  VideoJob j;
  const TTestStream source{.width = 48, .height = 40, .frames = 6};
  WriteTestVideo(j.dir + "in.avi", {source});
  WriteBytes(j.dir + "out.avi", "old contents");
  j.UseCodec("ffv1");
  bool aborted = false;
  j.host.OnPump = [&] {
    if (!aborted && j.host.Panels[3] == "3/6") {
      aborted = true;
      j.core.BitBtn2Click();  // Abort, from inside the engine's pump
    }
  };
  j.Run(j.dir + "in.avi", j.dir + "out.avi");
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(j.host.Messages.empty());
  EXPECT_FALSE(j.Completed());
  EXPECT_TRUE(j.core.FVideoSaved);
  // That frame's texts were still updated.
  EXPECT_EQ(j.host.Entries("panel3:").back(), "panel3: 3/6");
  EXPECT_EQ(j.host.Entries("progress: ").back(), "progress: 2");
  const TReadBack out = ReadBackVideo(j.dir + "out.avi");
  ASSERT_EQ(out.frames.size(), 2u);
  EXPECT_EQ(FirstDifference(out.frames[1], Expected(SourceFrame(source, 1))), "");
  EXPECT_EQ(j.TempFiles(), 0);

  // The next job runs normally.
  j.host.OnPump = nullptr;
  j.Run(j.dir + "in.avi", j.dir + "out2.avi");
  EXPECT_EQ(ReadBackVideo(j.dir + "out2.avi").frames.size(), 6u);
}

TEST(VideoJob, ProgressTextsOfAShortJob) {
  VideoJob j;
  WriteTestVideo(j.dir + "in.avi", {TTestStream{.width = 32, .height = 24, .frames = 2}});
  j.Run(j.dir + "in.avi", j.dir + "out.avi");
  std::vector<std::string> seen;
  const std::regex time("[0-9]{2}:[0-9]{2}:[0-9]{2}");
  for (const std::string& e : j.host.Log) {
    if (e.rfind("l1:", 0) == 0 || e.rfind("inputs:", 0) == 0 || e.rfind("BitBtn2:", 0) == 0) continue;
    seen.push_back(std::regex_replace(e, time, "T"));
  }
  const std::vector<std::string> expected = {
      "tray animate: on",
      "progress max: 2",
      "compressor: VIDS",
      "panel3: 1/2",
      "tray hint: Orvalo\nCalculating...\nFrame 1 of 2",
      "balloon: Orvalo | Frame #1 of2 Completed.\nTime Left:T | 2",
      "Label1: Left: T",
      "panel1: Left: T",
      "panel2: Last:T",
      "progress: 0",
      "panel3: 2/2",
      "tray hint: Orvalo\nCalculating...\nFrame 2 of 2",
      "balloon: Orvalo | Frame #2 of2 Completed.\nTime Left:T | 2",
      "Label1: Left: T",
      "panel1: Left: T",
      "panel2: Last:T",
      "progress: 1",
      "tray animate: off",
      "tray hint: Orvalo",
      "balloon: Orvalo | Complete.\nFile save as:\n" + j.dir + "out.avi | 5",
      "tray animate: off",
      "tray hint: Orvalo"};
  EXPECT_EQ(seen, expected);
  // Nothing is left after one frame of two, and the last estimate is zero.
  EXPECT_EQ(j.host.Label1, "Left: 00:00:00");
}

// Frames that decode but cannot be converted (4-bit packed BGR, which the
// scaler cannot read) still take their frame numbers: the counter, the
// progress and the numbers after them do not shift. With no frame written
// at all the job has failed, and the old file stays.
TEST(VideoJob, FramesThatCannotBeConvertedStillTakeTheirNumbers) {
  VideoJob j;
  WriteTestVideo(
      j.dir + "in.nut",
      {TTestStream{
          .codec = "rawvideo", .pixelFormat = AV_PIX_FMT_BGR4, .width = 32, .height = 24, .frames = 3}});
  WriteBytes(j.dir + "out.avi", "old contents");
  j.UseCodec("ffv1");
  j.Run(j.dir + "in.nut", j.dir + "out.avi");
  EXPECT_EQ(j.host.Messages,
            (std::vector<std::string>{"Error in decode frame!",
                                      "No frame was written: " + j.dir + "out.avi is left as it was"}));
  EXPECT_EQ(j.core.Outcome().End, TJobEnd::Failed);
  EXPECT_FALSE(j.core.Outcome().Saved);
  EXPECT_EQ(FileBytes(j.dir + "out.avi"), "old contents");
  EXPECT_EQ(j.TempFiles(), 0);
  // The counter goes 1, 2, 3; the total follows the real count.
  const std::vector<std::string> counters = j.host.Entries("panel3: ");
  ASSERT_EQ(counters.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(counters[i].substr(0, 10), "panel3: " + std::to_string(i + 1) + "/");
  EXPECT_EQ(counters.back(), "panel3: 3/3");
  EXPECT_EQ(j.host.ProgressMax, 3);
  EXPECT_EQ(j.core.FCurFrame, 3);
  EXPECT_FALSE(j.Completed());
}

// An abort that leaves nothing worth keeping keeps the old file and says
// so: before the first frame was written (a file without frames plays
// nowhere), and inside a segment (a partial segment can never be joined).
TEST(VideoJob, AnAbortThatLeavesNothingUsableKeepsTheOldFile) {
  const struct {
    std::string name;
    int first, last;      // the segment; last -1: the whole video
    std::string abortAt;  // the frame counter when Abort is clicked
    std::string message;
  } cases[] = {
      {"before the first frame", 0, -1, "1/6", "Interrupted before the first frame was written: "},
      {"inside a segment", 1, 4, "3/5", "Interrupted before the last frame of the segment 1-4: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoJob j;
    WriteTestVideo(j.dir + "in.avi", {TTestStream{.width = 48, .height = 40, .frames = 6}});
    WriteBytes(j.dir + "out.avi", "old contents");
    j.UseCodec("ffv1");
    j.host.Video.FirstFrame = c.first;
    j.host.Video.LastFrame = c.last;
    bool aborted = false;
    j.host.OnPump = [&] {
      if (!aborted && j.host.Panels[3] == c.abortAt) {
        aborted = true;
        j.core.BitBtn2Click();
      }
    };
    j.Run(j.dir + "in.avi", j.dir + "out.avi");
    EXPECT_TRUE(aborted);
    EXPECT_EQ(j.host.Messages, std::vector<std::string>{c.message + j.dir + "out.avi is left as it was"});
    EXPECT_EQ(j.core.Outcome().End, TJobEnd::Aborted);
    EXPECT_FALSE(j.core.Outcome().Saved);
    EXPECT_EQ(FileBytes(j.dir + "out.avi"), "old contents");
    EXPECT_EQ(j.TempFiles(), 0);
  }
}

// The output is checked before the first frame: a target that must not be
// replaced, and a frame range past the frame count the header gives, end
// the job with one message; a symbolic link is written through.
TEST(VideoJob, OutputAndRangeAreCheckedBeforeTheFirstFrame) {
  VideoJob j;
  WriteTestVideo(j.dir + "in.avi", {TTestStream{.width = 32, .height = 24, .frames = 6}});
  WriteBytes(j.dir + "locked.avi", "old contents");
  ASSERT_EQ(chmod((j.dir + "locked.avi").c_str(), 0444), 0);
  ASSERT_EQ(mkfifo((j.dir + "pipe.avi").c_str(), 0644), 0);
  const bool device = mknod((j.dir + "null.avi").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  j.UseCodec("ffv1");
  struct TCase {
    std::string output;
    int last;
    std::string message;
  };
  std::vector<TCase> cases = {
      {"locked.avi", -1, geteuid() == 0 ? "the file is read-only" : "Permission denied"},
      {"pipe.avi", -1, "not a regular file"},
      {"in.avi", -1, "it is the input file"},
      {"out.avi", 9, ""},
  };
  if (device) cases.push_back({"null.avi", -1, "not a regular file"});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.output);
    j.host.Messages.clear();
    j.host.Log.clear();
    j.host.Video.FirstFrame = 2;
    j.host.Video.LastFrame = c.last;
    j.Run(j.dir + "in.avi", j.dir + c.output);
    const std::string message = c.message.empty() ? "Frame range 2-9 goes beyond the video's last frame, 5"
                                                  : "Cannot write " + j.dir + c.output + ": " + c.message;
    EXPECT_EQ(j.host.Messages, std::vector<std::string>{message});
    EXPECT_EQ(j.core.Outcome().End, TJobEnd::Failed);
    EXPECT_TRUE(j.host.Entries("panel3:").empty());
  }
  EXPECT_EQ(FileBytes(j.dir + "locked.avi"), "old contents");
  EXPECT_FALSE(fs::exists(j.dir + "out.avi"));
  struct stat info {};
  ASSERT_EQ(lstat((j.dir + "pipe.avi").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  if (device) {
    ASSERT_EQ(lstat((j.dir + "null.avi").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
  // Through a link: the file it names is replaced, the link stays.
  WriteBytes(j.dir + "real.avi", "old contents");
  fs::create_symlink("real.avi", j.dir + "link.avi");
  j.host.Messages.clear();
  j.host.Video.LastFrame = -1;
  j.Run(j.dir + "in.avi", j.dir + "link.avi");
  EXPECT_TRUE(j.host.Messages.empty());
  EXPECT_TRUE(fs::is_symlink(j.dir + "link.avi"));
  EXPECT_EQ(ReadBackVideo(j.dir + "real.avi").frames.size(), 6u);
  EXPECT_EQ(j.TempFiles(), 0);
  if (!device) GTEST_SKIP() << "device nodes need root to be made: that case was not run";
}

// A disk that fills up half-way through the output: one clear message,
// the old file of that name kept, no temporary file left, a failed job.
TEST(VideoJob, AWriteFailingHalfWayKeepsTheOldFileAndShowsOneMessage) {
  VideoJob j;
  WriteTestVideo(j.dir + "in.avi", {TTestStream{.width = 64, .height = 48, .frames = 12}});
  WriteBytes(j.dir + "out.avi", "old contents");
  j.UseCodec("ffv1");
  j.host.Settings.Edit1 = j.dir + "in.avi";
  j.host.Settings.Edit2 = j.dir + "out.avi";
  const int status = RunInChild(
      [&] {
        j.core.BitBtn2Click();
        const TJobOutcome& o = j.core.Outcome();
        if (j.host.Messages.size() != 1) return 1;
        if (j.host.Messages[0].rfind("Cannot write " + j.dir + "out.avi: ", 0) != 0) return 2;
        if (o.End != TJobEnd::Failed || o.Message != j.host.Messages[0]) return 3;
        return 0;
      },
      0, 20000);  // a few frames of 64 x 48 in FFV1 fill 20 kB
  EXPECT_EQ(status, 0) << "1: not one message, 2: another message, 3: another outcome";
  EXPECT_TRUE(FileBytes(j.dir + "out.avi") == "old contents");
  EXPECT_EQ(j.TempFiles(), 0);
}

// An input with streams but no video stream: nothing is shown, nothing is
// made, and the job's outcome says there was nothing to do.
TEST(JobOutcome, AnInputWithoutVideoHasNothingToDo) {
  VideoJob j;
  WriteTestVideo(j.dir + "audio.mkv", {TTestStream{.audio = true, .frames = 4}});
  j.Run(j.dir + "audio.mkv", j.dir + "out.avi");
  EXPECT_TRUE(j.host.Messages.empty());
  EXPECT_EQ(j.core.Outcome().End, TJobEnd::NothingToDo);
  EXPECT_FALSE(fs::exists(j.dir + "out.avi"));
  EXPECT_STREQ(JobEndName(j.core.Outcome().End), "nothing to do");
}

TEST(VideoCodecs, QualityMapsOntoEachEncodersScale) {
  const struct {
    int quality, qscale, crf;
  } cases[] = {{0, 31, 51}, {5000, 16, 25}, {10000, 1, 0}, {-5, 31, 51}, {20000, 1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(QualityToQScale(c.quality), c.qscale) << c.quality;
    EXPECT_EQ(QualityToCrf(c.quality), c.crf) << c.quality;
  }
  std::vector<std::string> names;
  for (const TCompressorInfo& info : AviCompressors()) names.push_back(info.Name);
  for (const char* needed : {"mpeg4", "mjpeg", "ffv1"})
    EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed;
  EXPECT_NE(FindCompressor("VIDS"), nullptr);
  EXPECT_EQ(FindCompressor("nosuch"), nullptr);
}

}  // namespace
