// orvalo-cli on a video's rate, its sound, and a video split into
// segments: --rate, --audio, --frames, --plan and --join.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <sstream>

#include "CliTestSupport.h"
#include "FFmpegPtr.h"
#include "TestSupport.h"
#include "test_video_fixtures.h"

namespace fs = std::filesystem;

namespace {

// The first audio stream of `path` decoded: its samples (mono, 16-bit) and
// rate; sampleRate 0 when the file has no sound.
struct TSound {
  // Stays 0 when the file cannot be opened or has no audio stream. Callers assert it equals
  // kTestAudioRate before they compare samples.
  int sampleRate = 0;
  std::vector<int16_t> samples;
};

// Decodes only the best audio stream and appends each decoded frame's samples in order. Only
// data[0] and nb_samples values are read, so it takes the sound as mono packed S16, which the
// format check below confirms.
TSound ReadSound(const std::string& path) {
  TSound sound;
  AVFormatContext* raw = nullptr;
  // If the open fails, the empty TSound is returned. raw is handed to TInputFormatPtr only after a
  // successful open.
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return sound;
  TInputFormatPtr format(raw);
  avformat_find_stream_info(raw, nullptr);
  // A negative result means no audio stream, so sampleRate stays 0.
  const int n = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (n < 0) return sound;
  const AVCodecParameters& par = *raw->streams[n]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par.codec_id);
  TCodecContextPtr decoder(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(decoder.get(), &par);
  // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function that
  // returns a value.
  EXPECT_GE(avcodec_open2(decoder.get(), codec, nullptr), 0);
  EXPECT_EQ(decoder->sample_fmt, AV_SAMPLE_FMT_S16);
  sound.sampleRate = decoder->sample_rate;
  TPacketPtr packet(av_packet_alloc());
  TFramePtr frame(av_frame_alloc());
  // Pulls every frame the decoder has ready. It is called after each packet and again after the
  // flush, so no decoded frame is left behind.
  auto drain = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
      sound.samples.insert(sound.samples.end(), s, s + frame->nb_samples);
    }
  };
  while (av_read_frame(raw, packet.get()) >= 0) {
    // Packets of other streams, such as the video, are not decoded but are still unreferenced.
    if (packet->stream_index == n) avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    drain();
  }
  // A null packet puts the decoder into draining mode, so the next drain gets its buffered last
  // frames.
  avcodec_send_packet(decoder.get(), nullptr);
  drain();
  return sound;
}

// The source's sound from the picture's start: `silent` samples of silence
// (the sound starts later), then audio frames from `from` on, `total`
// samples in all (or fewer when the sound ends).
std::vector<int16_t> ExpectedSound(int silent, int from, int audioFrames, std::size_t total) {
  // For example, silent 3200 with from 0 gives 3200 zeros, then frame 0's samples, frame 1's, and
  // so on.
  std::vector<int16_t> s(std::size_t(silent), 0);
  // The size test in both loops stops in the middle of a frame, so a longer sound is cut to
  // exactly `total`. A shorter one just ends when audioFrames runs out, with no padding.
  for (int i = from; i < audioFrames && s.size() < total; ++i)
    for (int k = 0; k < kTestAudioSamples && s.size() < total; ++k) s.push_back(TestAudioSample(i, k));
  return s;
}

// Returns false on any size mismatch. Otherwise it stops at the first differing pixel.
bool SamePixels(const Bitmap24& a, const Bitmap24& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

// The files of each test go in `dir`, taken from TCliTest.
class CliSplit : public TCliTest {
 protected:
  // Runs orvalo-cli quietly at a fast level; asserts the exit status.
  void Run(const std::string& args, int status = 0) {
    // The fixed options go first, so a test passes only the options it checks.
    const TCommandResult r = RunCli("--quiet --level 5 " + args);
    ASSERT_EQ(r.status, status) << args << "\n" << r.output;
  }
};

// Default and --rate 25 both give a 1/25 time base. --rate source keeps the input's inverse, for
// example 30000/1001 becomes 1001/30000. Every case still yields the 3 written frames.
TEST_F(CliSplit, RateIsTwentyFiveUnlessTheSourcesIsAsked) {
  const struct {
    AVRational input;
    std::string option;
    AVRational output;
  } cases[] = {{{30, 1}, "", {1, 25}},
               {{30, 1}, "--rate 25", {1, 25}},
               {{30, 1}, "--rate source", {1, 30}},
               {{30000, 1001}, "--rate source", {1001, 30000}},
               {{12, 1}, "--rate source", {1, 12}}};
  for (const auto& c : cases) {
    WriteTestVideo(dir + "in.avi", {TTestStream{.width = 16, .height = 16, .frames = 3, .rate = c.input}});
    Run(c.option + " " + dir + "in.avi " + dir + "out.avi");
    const TReadBack out = ReadBackVideo(dir + "out.avi");
    // av_cmp_q compares the values, not the numerator and denominator separately.
    EXPECT_EQ(av_cmp_q(out.timeBase, c.output), 0)
        << c.option << ": " << out.timeBase.num << "/" << out.timeBase.den;
    EXPECT_EQ(out.frames.size(), 3u);
  }
}

// The paths are bare and no input is written, so status 2 and the message must come from the
// option check alone.
TEST_F(CliSplit, SoundOptionsThatCannotWorkAreUsageErrors) {
  const struct {
    std::string args, message;
  } cases[] = {{"--audio pcm in.avi out.avi", "--audio needs --rate source"},
               {"--audio copy --rate 25 in.avi out.avi", "--audio needs --rate source"},
               {"--audio pcm --rate source --frames 0-14 in.avi out.avi", "a segment carries no sound"},
               {"--audio mp3 --rate source in.avi out.avi", "bad value for --audio"},
               {"--rate 30 in.avi out.avi", "bad value for --rate"}};
  for (const auto& c : cases) {
    const TCommandResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

// Sound and picture from the same start, sample for sample: 2 s of picture
// at 30 frames per second against sound of various starts and lengths.
TEST_F(CliSplit, SoundStaysInStepWithThePicture) {
  // audioStart and audioFrames count 25ths of a second, so 10 is 0.4 s late and -5 is 0.2 s early.
  // silent counts samples; from counts audio frames.
  const struct {
    std::string name, codec, mode;
    int audioFrames, audioStart;  // in 25ths of a second
    int silent, from;             // expected: leading silence, first audio frame
  } cases[] = {
      {"copied, same length", "pcm_s16le", "copy", 50, 0, 0, 0},
      {"decoded, longer sound cut at the picture's end", "pcm_s16le", "pcm", 75, 0, 0, 0},
      {"decoded from big-endian, starting 0.4 s late", "pcm_s16be", "pcm", 50, 10, 3200, 0},
      {"decoded, starting 0.2 s early", "pcm_s16le", "pcm", 60, -5, 0, 5},
      {"decoded, shorter sound", "pcm_s16le", "pcm", 30, 0, 0, 0},
  };
  const int frames = 60;
  // Multiplying before dividing keeps the count exact: 60 frames at 30 per second is 2 s of
  // samples.
  const std::size_t pictureSamples = frames * kTestAudioRate / 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTestStream video{.width = 16, .height = 16, .frames = frames, .rate = {30, 1}};
    TTestStream audio{
        .audio = true, .audioCodec = c.codec, .frames = c.audioFrames, .firstPts = c.audioStart};
    WriteTestVideo(dir + "in.mkv", {video, audio});
    Run("--rate source --audio " + c.mode + " " + dir + "in.mkv " + dir + "out.avi");
    const TReadBack picture = ReadBackVideo(dir + "out.avi");
    EXPECT_EQ(picture.frames.size(), std::size_t(frames));
    EXPECT_EQ(av_cmp_q(picture.timeBase, AVRational{1, 30}), 0);
    const TSound sound = ReadSound(dir + "out.avi");
    ASSERT_EQ(sound.sampleRate, kTestAudioRate);
    // The early case skips 5 audio frames (0.2 s) so the sound begins with the picture. The late
    // case starts with silence. The 30-frame case expects only the sound there is.
    const std::vector<int16_t> expected = ExpectedSound(c.silent, c.from, c.audioFrames, pictureSamples);
    // Compares whole vectors, but reports only the two sizes on failure.
    EXPECT_EQ(sound.samples == expected, true)
        << sound.samples.size() << " samples, " << expected.size() << " expected";
    // Never longer than the picture by more than a frame.
    EXPECT_LE(sound.samples.size(), pictureSamples + kTestAudioRate / 30);
  }
}

// With the source's rate frames go where their times fall, as the sound
// does: a pause in the picture is filled by its last frame, and a stream
// whose first frames cannot be decoded (cut before its first key frame)
// starts with its first decodable frame standing in for them. Sound and
// picture keep the same length and the same start.
TEST_F(CliSplit, FramesArePlacedByTheirTimesSoTheSoundStaysInStep) {
  // Ten timestamps with a jump from 4 to 20, so at the source's rate the slots 5 to 19 have no
  // frame of their own.
  std::vector<int> pause = {0, 1, 2, 3, 4, 20, 21, 22, 23, 24};
  const struct {
    std::string name;
    TTestStream video;
    int audioFrames;
    std::size_t frames;                    // in the output
    // Output frame i equals frame i-1 exactly when firstShown < i < repeatsUntil. With 4 and 20
    // that is frames 5 to 19, the 15 repeats. With 0 and 12 it is frames 1 to 11, the 11 repeats.
    std::size_t firstShown, repeatsUntil;  // output frames [first, until) repeat frame `first`
    int soundFrom;                         // first audio frame heard
    std::string message;
  } cases[] = {
      {"a pause of 0.6 s", TTestStream{.width = 16, .height = 16, .frames = 10, .pts = pause}, 25, 25, 4, 20,
       0, "15 repeated, 0 dropped"},
      {"no first key frame",
       TTestStream{.codec = "libx264",
                   .pixelFormat = AV_PIX_FMT_YUV420P,
                   .width = 16,
                   .height = 16,
                   .frames = 24,
                   .dropPackets = 1},
       24, 23, 0, 12, 1, "11 repeated, 0 dropped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTestVideo(dir + "in.mkv", {c.video, TTestStream{.audio = true, .frames = c.audioFrames}});
    // ffv1 is lossless, so repeated frames compare equal pixel for pixel.
    const TCommandResult r = RunCli("--quiet --level 5 --codec ffv1 --rate source --audio pcm " + dir +
                                    "in.mkv " + dir + "out.avi");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    const TReadBack picture = ReadBackVideo(dir + "out.avi");
    EXPECT_EQ(av_cmp_q(picture.timeBase, AVRational{1, 25}), 0);
    ASSERT_EQ(picture.frames.size(), c.frames);
    for (std::size_t i = 0; i < c.frames; ++i) {
      // This is worked out before frame 0 is skipped, since frame 0 has no predecessor.
      const bool repeated = i > c.firstShown && i < c.repeatsUntil;
      if (i == 0) continue;
      EXPECT_EQ(SamePixels(picture.frames[i], picture.frames[i - 1]), repeated) << "frame " << i;
    }
    const TSound sound = ReadSound(dir + "out.avi");
    // The expected sound is kTestAudioSamples per output frame, so sound and picture have the same
    // length. For the first case that is 25 frames' worth.
    const std::size_t samples = c.frames * kTestAudioSamples;
    EXPECT_EQ(sound.samples.size(), samples);
    // With the first packet dropped, the picture is 23 frames starting one frame in, so the sound
    // is expected from audio frame 1.
    EXPECT_EQ(sound.samples == ExpectedSound(0, c.soundFrom, c.audioFrames, samples), true);
  }
}

// --audio copy into AVI ends with status 1, not the usage status 2. It leaves no out.avi.
TEST_F(CliSplit, SoundThatAviCannotCarryUnchangedIsRefused) {
  const struct {
    std::string name, codec;
    int audioStart;
    std::string message;
  } cases[] = {{"big-endian PCM", "pcm_s16be", 0, "cannot be stored in an AVI file"},
               {"sound starting 0.4 s late", "pcm_s16le", 10, "after the picture"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTestVideo(
        dir + "in.mkv",
        {TTestStream{.width = 16, .height = 16, .frames = 5},
         TTestStream{.audio = true, .audioCodec = c.codec, .frames = 5, .firstPts = c.audioStart}});
    const TCommandResult r =
        RunCli("--quiet --rate source --audio copy " + dir + "in.mkv " + dir + "out.avi");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir + "out.avi"));
  }
}

// The whole run has key frames at 0, 15 and 30. A segment keeps those and starts with a key of its
// own. For 7-20, segment frame 8 is source frame 15.
TEST_F(CliSplit, FramesMakeASegmentStartingWithAKeyFrame) {
  WriteTestVideo(dir + "in.avi", {TTestStream{.width = 32, .height = 24, .frames = 45}});
  const struct {
    std::string range;
    std::size_t frames;
    std::vector<std::size_t> keys;  // positions of the key frames
  } cases[] = {{"15-29", 15, {0}}, {"7-20", 14, {0, 8}}, {"0-44", 45, {0, 15, 30}}, {"44-44", 1, {0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    Run("--frames " + c.range + " " + dir + "in.avi " + dir + "seg.avi");
    const TReadBack seg = ReadBackVideo(dir + "seg.avi");
    EXPECT_EQ(seg.frames.size(), c.frames);
    std::vector<std::size_t> keys;
    for (std::size_t i = 0; i < seg.keys.size(); ++i)
      if (seg.keys[i]) keys.push_back(i);
    EXPECT_EQ(keys, c.keys);
  }
  // The last frame is 44, so 40-60 fails with status 1 before anything is written.
  const TCommandResult beyond = RunCli("--quiet --frames 40-60 " + dir + "in.avi " + dir + "late.avi");
  EXPECT_EQ(beyond.status, 1);
  EXPECT_NE(beyond.output.find("Frame range 40-60 goes beyond the video's last frame, 44"), std::string::npos)
      << beyond.output;
  EXPECT_FALSE(fs::exists(dir + "late.avi"));
}

// Cuts fall on multiples of 15. So 100 frames in 3 parts cut at 30 and 60, and 5 plus 100 frames
// in 2 parts cut at 60. Cuts that meet merge, so 45 frames in 4 parts yield 3 ranges. 10 frames
// have no inner multiple, so they stay one range, and count 0 yields none.
TEST(SegmentPlan, NearEqualRangesStartingAtKeyFrames) {
  const struct {
    int first, count, parts;
    std::vector<std::pair<int, int>> ranges;
  } cases[] = {{0, 100, 3, {{0, 29}, {30, 59}, {60, 99}}},
               {0, 45, 4, {{0, 14}, {15, 29}, {30, 44}}},
               {5, 100, 2, {{5, 59}, {60, 104}}},
               {0, 10, 3, {{0, 9}}},
               {0, 1, 1, {{0, 0}}},
               {0, 0, 2, {}},
               {0, 1000, 1, {{0, 999}}}};
  for (const auto& c : cases) {
    std::vector<std::pair<int, int>> got;
    for (const TFrameRange& r : PlanFrameRanges(c.first, c.count, c.parts, 15))
      got.emplace_back(r.First, r.Last);
    EXPECT_EQ(got, c.ranges) << c.first << " " << c.count << " " << c.parts;
  }
}

// Without --quiet, the output must be exactly one range per line. 47 frames in 2 parts cut at 30.
// A missing input gives status 1.
TEST_F(CliSplit, PlanCountsTheFramesAsTheJobDoes) {
  WriteTestVideo(dir + "in.mkv", {TTestStream{.width = 16, .height = 16, .frames = 47}});
  const TCommandResult r = RunCli("--plan 2 " + dir + "in.mkv");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "0-29\n30-46\n");
  EXPECT_EQ(RunCli("--plan 2 " + dir + "nosuch.avi").status, 1);
}

// Segments that do not fit together are refused, and nothing is written.
TEST_F(CliSplit, JoinRefusesSegmentsThatDoNotFit) {
  // Each segment differs from "a" in one way. "level" passes --level 4 after Run's --level 5.
  // "whole" has no --frames and so is no segment.
  WriteTestVideo(dir + "in.avi", {TTestStream{.width = 32, .height = 24, .frames = 45}});
  WriteTestVideo(dir + "big.avi", {TTestStream{.width = 48, .height = 32, .frames = 45}});
  WriteTestVideo(dir + "fast.avi", {TTestStream{.width = 32, .height = 24, .frames = 45, .rate = {30, 1}}});
  const std::string in = dir + "in.avi ";
  const struct {
    std::string name, options;
  } segments[] = {{"a", "--frames 0-14 " + in},
                  {"b", "--frames 15-29 " + in},
                  {"c", "--frames 30-44 " + in},
                  {"overlap", "--frames 10-24 " + in},
                  {"size", "--frames 15-29 " + dir + "big.avi "},
                  {"codec", "--codec mjpeg --frames 15-29 " + in},
                  {"rate", "--rate source --frames 15-29 " + dir + "fast.avi "},
                  {"level", "--level 4 --frames 15-29 " + in},
                  {"whole", in}};
  for (const auto& s : segments) Run(s.options + dir + s.name + ".avi");
  const struct {
    std::string segments, message;
  } cases[] = {{"a c", "Frames 15-29 are missing"},
               {"a overlap", "overlap: both hold frame 10"},
               {"a size", "differ in frame size: 32x24 and 48x32"},
               {"a codec", "differ in compressor"},
               {"a rate", "differ in frame rate: 25/1 and 30/1"},
               {"a level", "different settings"},
               {"a whole", "is not a segment"},
               {"a nosuch", "Cannot open segment"}};
  for (const auto& c : cases) {
    std::string paths;
    std::istringstream names(c.segments);
    // The names are split on whitespace. "nosuch" names no file.
    for (std::string name; names >> name;) paths += dir + name + ".avi ";
    const TCommandResult r = RunCli("--join " + dir + "joined.avi " + paths);
    EXPECT_EQ(r.status, 1) << c.segments << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.segments << "\n" << r.output;
    // Checked after each refusal, so a failed join leaves no partial output.
    EXPECT_FALSE(fs::exists(dir + "joined.avi"));
  }
  // The fitting ones join in any order.
  Run("--join " + dir + "joined.avi " + dir + "c.avi " + dir + "a.avi " + dir + "b.avi");
  EXPECT_EQ(ReadBackVideo(dir + "joined.avi").frames.size(), 45u);
}

// --join writes through a symbolic link (the file it names is replaced, the
// link stays) and refuses a target that is no regular file.
TEST_F(CliSplit, JoinWritesThroughALinkAndRefusesAPipeOrDevice) {
  WriteTestVideo(dir + "in.avi", {TTestStream{.width = 32, .height = 24, .frames = 15}});
  Run("--frames 0-14 " + dir + "in.avi " + dir + "a.avi");
  WriteBytes(dir + "real.avi", "old contents");
  // The link target is relative, so it resolves to real.avi in `dir`.
  fs::create_symlink("real.avi", dir + "link.avi");
  Run("--join " + dir + "link.avi " + dir + "a.avi");
  EXPECT_TRUE(fs::is_symlink(dir + "link.avi"));
  // The file behind the link now holds the 15 joined frames instead of its old bytes.
  EXPECT_EQ(ReadBackVideo(dir + "real.avi").frames.size(), 15u);
  ASSERT_EQ(mkfifo((dir + "pipe.avi").c_str(), 0644), 0);
  std::vector<std::string> refused = {"pipe.avi"};
  // A device node like /dev/null; making one needs root.
  if (mknod((dir + "null.avi").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) refused.push_back("null.avi");
  for (const std::string& name : refused) {
    const TCommandResult r = RunCli("--join " + dir + name + " " + dir + "a.avi");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Cannot write " + dir + name + ": not a regular file"), std::string::npos)
        << r.output;
    struct stat info {};
    // lstat does not follow links. The node must still exist and still not be a regular file, so
    // join did not replace it.
    ASSERT_EQ(lstat((dir + name).c_str(), &info), 0);
    EXPECT_FALSE(S_ISREG(info.st_mode)) << name;
  }
  // The skip comes after the pipe checks, so those still ran. It only marks the test as skipped.
  if (refused.size() == 1) GTEST_SKIP() << "device nodes need root to be made: that case was not run";
}

// The plan's ranges run by GNU parallel, joined: with a lossless compressor
// every frame equals the run over the whole video, byte for byte, with the
// same frame count and key frames; with MPEG-4 the key frames match too.
TEST_F(CliSplit, SplitRunUnderGnuParallelEqualsTheWholeRun) {
  // The test needs the parallel command to be installed.
  ASSERT_EQ(RunCommand("parallel --version").status, 0)
      << "GNU parallel is missing (scripts/install-deps.sh)";
  WriteTestVideo(dir + "in.avi", {TTestStream{.width = 48, .height = 32, .frames = 100}});
  const std::string cli = ORVALO_CLI, in = dir + "in.avi";
  for (const std::string codec : {"ffv1", "mpeg4"}) {
    SCOPED_TRACE(codec);
    // These are the whole run's options plus --quiet, so segments and whole run encode alike.
    const std::string options = " --quiet --color --level 4 --codec " + codec;
    Run("--color --level 4 --codec " + codec + " " + in + " " + dir + "whole.avi");
    // --plan 4 prints one range per line. parallel runs two jobs at once and replaces {} with the
    // range and {#} with the job's number, giving seg-1.avi, seg-2.avi and so on.
    const TCommandResult split = RunCommand(cli + " --plan 4 " + in + " | parallel --will-cite -j2 " + cli +
                                            options + " --frames {} " + in + " " + dir + "seg-{#}.avi");
    ASSERT_EQ(split.status, 0) << split.output;
    ASSERT_EQ(RunCli("--quiet --join " + dir + "joined.avi " + dir + "seg-*.avi").status, 0);
    const TReadBack whole = ReadBackVideo(dir + "whole.avi"), joined = ReadBackVideo(dir + "joined.avi");
    ASSERT_EQ(joined.frames.size(), 100u);
    EXPECT_EQ(joined.keys, whole.keys);
    EXPECT_EQ(av_cmp_q(joined.timeBase, whole.timeBase), 0);
    // For mpeg4 only the frame count, key frames and time base are compared.
    if (codec != "ffv1") continue;
    EXPECT_EQ(VideoPackets(dir + "joined.avi"), VideoPackets(dir + "whole.avi"));
    for (std::size_t i = 0; i < whole.frames.size(); ++i)
      ASSERT_TRUE(SamePixels(joined.frames[i], whole.frames[i])) << "frame " << i;
    // The segments are removed after the ffv1 pass, so the mpeg4 pass's seg-*.avi matches only its
    // own files.
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("seg-", 0) == 0) fs::remove(e.path());
  }
}

}  // namespace
