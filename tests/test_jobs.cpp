// Job control and the picture job, end to end through real files and the
// recording host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "OrvaloCore.h"
#include "PictureFiles.h"
#include "TestSupport.h"
#include "TimeText.h"

namespace fs = std::filesystem;

namespace {

struct Job {
  TRecordingHost host;
  TTestCore core{host};
  std::string dir = MakeTempDir();
  Job() { core.FPumpBudget = std::chrono::microseconds(0); }
  ~Job() { fs::remove_all(dir); }
  void Run(const std::string& input, const std::string& output) {
    host.Settings.Edit1 = input;
    host.Settings.Edit2 = output;
    core.BitBtn2Click();
  }
  // The job has come back to idle and released what it kept.
  void ExpectIdle() {
    EXPECT_FALSE(core.FRunning);
    EXPECT_FALSE(core.FCancel);
    EXPECT_FALSE(core.FTileSpectrum || core.FEyeSpectrum || core.FWorkRe || core.FWorkIm);
    EXPECT_FALSE(core.FSrcBitmap || core.FDstBitmap);
    EXPECT_EQ(host.BitBtn2Caption, "Start!");
    EXPECT_TRUE(host.InputsEnabled);
    EXPECT_FALSE(host.TrayAnimate);
    EXPECT_EQ(host.TrayHint, "Orvalo");
  }
};

TEST(PictureJob, BmpInBmpOutEqualsTheReferenceAndReportsCompletion) {
  Job j;
  const Bitmap24 picture = TestPicture(160, 140);
  WriteBmpFile(picture, j.dir + "in.bmp");
  j.host.Settings.TrackBar2 = 4;
  j.Run(j.dir + "in.bmp", j.dir + "out.BMP");
  j.ExpectIdle();
  EXPECT_TRUE(j.host.Messages.empty());
  EXPECT_EQ(FirstDifference(ReadBmpFile(j.dir + "out.BMP"), ByTiles(picture, 0, {true, true, 4})), "");

  EXPECT_EQ(j.host.Panels[3], "Bitmap");
  EXPECT_EQ(j.host.Label1, "Complete");
  EXPECT_EQ(j.host.Panels[1], "Complete");
  EXPECT_EQ(j.host.Panels[2].rfind("Last:", 0), 0u);
  // A duration shown as a time of day (the C locale's "%X" in tests): a
  // quick job takes "Last:00:00:0s" or so.
  EXPECT_EQ(j.host.Panels[2].size(), std::string("Last:00:00:00").size()) << j.host.Panels[2];
  EXPECT_EQ(j.host.Panels[2].substr(0, 11), "Last:00:00:") << j.host.Panels[2];
  const std::vector<std::string> order = {"BitBtn2: Cancel!",
                                          "inputs: disabled",
                                          "tray animate: on",
                                          "panel3: Bitmap",
                                          "tray hint: Orvalo\nCalculating...",
                                          "Label1: Complete",
                                          "panel1: Complete"};
  std::vector<std::string> seen;
  for (const std::string& e : j.host.Log)
    if (std::find(order.begin(), order.end(), e) != order.end()) seen.push_back(e);
  EXPECT_EQ(seen, order);
  EXPECT_EQ(j.host.Log.back(), "inputs: enabled");
}

TEST(PictureJob, JpegInputRunsByExtensionInAnyCaseAndColourWorks) {
  Job j;
  const Bitmap24 picture = TestPicture(150, 130, 4);
  WriteJpegFile(picture, j.dir + "in.Jpg");
  j.host.Settings.cb2 = false;
  j.host.Settings.cb3 = false;
  j.Run(j.dir + "in.Jpg", j.dir + "out.bmp");
  j.ExpectIdle();
  ASSERT_TRUE(j.host.Messages.empty());
  const Bitmap24 decoded = ReadJpegFile(j.dir + "in.Jpg");
  EXPECT_EQ(FirstDifference(ReadBmpFile(j.dir + "out.bmp"), ByTiles(decoded, 0, {false, false, 1})), "");
}

TEST(PictureJob, OutputKindFollowsTheOutputNameOnly) {
  Job j;
  WriteBmpFile(TestPicture(128, 128), j.dir + "in.bmp");
  j.host.Settings.cb3 = false;
  for (const std::string out : {"out.avi", "out", "out.jpeg"}) {
    j.Run(j.dir + "in.bmp", j.dir + out);
    const std::string bytes = FileBytes(j.dir + out);
    ASSERT_GE(bytes.size(), 3u) << out;
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF") << out;
  }
}

TEST(PictureJob, TooSmallPictureIsRefusedAndWritesNothing) {
  for (const auto& [w, h] : {std::pair{127, 300}, std::pair{300, 127}}) {
    Job j;
    WriteBmpFile(TestPicture(w, h), j.dir + "in.bmp");
    j.host.Label1 = "earlier";
    j.Run(j.dir + "in.bmp", j.dir + "out.bmp");
    EXPECT_EQ(j.host.Messages,
              std::vector<std::string>{"Image too small for Orvalo!\nPlease select another image."});
    EXPECT_FALSE(fs::exists(j.dir + "out.bmp"));
    EXPECT_EQ(j.host.Panels[3], "Bitmap");
    EXPECT_EQ(j.host.Label1, "earlier");
    EXPECT_EQ(j.host.Panels[2], "Last: 00:00");
    j.ExpectIdle();
  }
}

TEST(PictureJob, AbortStillWritesTheOutputAndReportsComplete) {
  Job j;
  WriteBmpFile(TestPicture(200, 200), j.dir + "in.bmp");
  int pumps = 0;
  j.host.OnPump = [&] {
    if (++pumps == 300) j.core.BitBtn2Click();  // the Abort click, from inside a pump
  };
  j.Run(j.dir + "in.bmp", j.dir + "out.bmp");
  EXPECT_TRUE(fs::exists(j.dir + "out.bmp"));
  EXPECT_EQ(j.host.Label1, "Complete");
  EXPECT_NE(std::find(j.host.Log.begin(), j.host.Log.end(), "BitBtn2: Canceling..."), j.host.Log.end());
  j.ExpectIdle();
  // The next Start runs normally: FCancel was cleared.
  j.host.OnPump = nullptr;
  j.Run(j.dir + "in.bmp", j.dir + "out2.bmp");
  EXPECT_EQ(FirstDifference(ReadBmpFile(j.dir + "out2.bmp"), ByTiles(ReadBmpFile(j.dir + "in.bmp"), 0, {})),
            "");
}

TEST(JobControl, ClicksWhileRunningOnlyAbort) {
  Job j;
  WriteBmpFile(TestPicture(200, 200), j.dir + "in.bmp");
  int pumps = 0;
  j.host.OnPump = [&] {
    if (++pumps != 50) return;
    j.core.BitBtn2Click();  // the second click aborts
    j.core.BitBtn2Click();  // the third, while the job unwinds, changes nothing
  };
  j.Run(j.dir + "in.bmp", j.dir + "out.bmp");
  EXPECT_EQ(j.host.Entries("BitBtn2: "),
            (std::vector<std::string>{"BitBtn2: Cancel!", "BitBtn2: Canceling...", "BitBtn2: Canceling...",
                                      "BitBtn2: Start!"}));
  j.ExpectIdle();
}

TEST(JobControl, DispatchByExtension) {
  const struct {
    std::string input, output;
    std::string message;
  } cases[] = {
      {"clip.jpe", "out.avi", "Unable to open file"},
      {"", "out.avi", "Unable to open file"},
      {"my.folder/clip", "out.avi", "Unable to open file"},
      {"missing.bmp", "out.bmp", "missing.bmp"},  // the reader's message names the file
      {"missing.JPG", "out.bmp", "missing.JPG"},
      {"missing.jpeg", "out.bmp", "missing.jpeg"},  // .jpeg is a JPEG too
      {"missing.JPEG", "out.bmp", "missing.JPEG"},
      // A video never lands under a picture's name.
      {"clip.avi", "out.bmp", "out.bmp says it is a picture"},
      {"clip.avi", "out.jpeg", "says it is a picture"},
  };
  for (const auto& c : cases) {
    Job j;
    const std::string input = c.input.empty() ? "" : j.dir + c.input;
    j.Run(input, j.dir + c.output);
    ASSERT_EQ(j.host.Messages.size(), 1u) << c.input;
    EXPECT_NE(j.host.Messages[0].find(c.message), std::string::npos) << j.host.Messages[0];
    EXPECT_EQ(j.core.Outcome().End, TJobEnd::Failed) << c.input;
    EXPECT_FALSE(fs::exists(j.dir + c.output));
    j.ExpectIdle();
  }
}

// The window's road: a mask that cannot be read is a message naming it,
// and the job is refused before anything is written.
TEST(JobControl, AnEyeMaskThatCannotBeReadRefusesTheJob) {
  Job j;
  WriteBmpFile(TestPicture(128, 128), j.dir + "in.bmp");
  j.host.Masks = j.dir + "masks/";
  fs::create_directories(j.host.Masks);
  for (const char* junk : {"", "BM not a bitmap"}) {
    if (*junk != '\0') WriteBytes(j.host.Masks + "orvalo.eye", junk);
    j.Run(j.dir + "in.bmp", j.dir + "out.bmp");
    ASSERT_EQ(j.host.Messages.size(), 1u) << junk;
    EXPECT_NE(j.host.Messages[0].find("Cannot use the eye mask"), std::string::npos) << j.host.Messages[0];
    EXPECT_NE(j.host.Messages[0].find(j.host.Masks + "orvalo.eye"), std::string::npos) << j.host.Messages[0];
    EXPECT_EQ(j.core.Outcome().End, TJobEnd::Failed);
    EXPECT_FALSE(fs::exists(j.dir + "out.bmp"));
    j.ExpectIdle();
    j.host.Messages.clear();
  }
}

TEST(JobControl, UnwritableOutputIsAMessageAndTheJobEnds) {
  Job j;
  WriteBmpFile(TestPicture(128, 128), j.dir + "in.bmp");
  j.host.Settings.cb3 = false;
  j.Run(j.dir + "in.bmp", j.dir + "no/such/folder/out.bmp");
  ASSERT_EQ(j.host.Messages.size(), 1u);
  j.ExpectIdle();
}

// The output is checked before the first tile: a folder or name that
// cannot take the file, and an output that is the input itself (by any
// name), end the job with one message before any work, and the input
// stays as it was.
TEST(JobControl, OutputIsCheckedBeforeTheFirstTile) {
  Job j;
  WriteBmpFile(TestPicture(128, 128), j.dir + "in.bmp");
  const std::string input = FileBytes(j.dir + "in.bmp");
  fs::create_symlink(j.dir + "in.bmp", j.dir + "link.bmp");
  const struct {
    std::string output, reason;
  } cases[] = {
      {"no/such/folder/out.bmp", "No such file or directory"},
      {std::string(300, 'n') + ".jpg", "File name too long"},
      {"in.bmp", "it is the input file"},
      {"link.bmp", "it is the input file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    j.host.Messages.clear();
    j.host.Paints = 0;
    j.Run(j.dir + "in.bmp", j.dir + c.output);
    ASSERT_EQ(j.host.Messages.size(), 1u);
    EXPECT_NE(j.host.Messages[0].find(j.dir + c.output), std::string::npos) << j.host.Messages[0];
    EXPECT_NE(j.host.Messages[0].find(c.reason), std::string::npos) << j.host.Messages[0];
    EXPECT_EQ(j.host.Paints, 0);
    EXPECT_EQ(j.core.Outcome().End, TJobEnd::Failed);
    EXPECT_EQ(FileBytes(j.dir + "in.bmp"), input);
    j.ExpectIdle();
  }
}

TEST(JobControl, SecondJobUsesItsOwnEyeAndTileSize) {
  Job j;
  WriteBmpFile(TestPicture(300, 260), j.dir + "big.bmp");
  WriteBmpFile(TestPicture(130, 140), j.dir + "small.bmp");
  j.host.Settings.cb3 = false;
  j.Run(j.dir + "big.bmp", j.dir + "a.bmp");
  EXPECT_EQ(j.core.FTileSize, 128);
  j.host.Settings.ComboBox1 = 9;
  j.Run(j.dir + "small.bmp", j.dir + "b.bmp");
  EXPECT_EQ(j.core.FTileSize, 64);
  EXPECT_EQ(
      FirstDifference(ReadBmpFile(j.dir + "b.bmp"), ByTiles(TestPicture(130, 140), 9, {true, false, 1})), "");
}

// How a job ended, as the job control records it: completed, aborted,
// failed with its message. The command line's exit status follows it.
TEST(JobOutcome, RecordsHowThePictureJobEnded) {
  Job j;
  EXPECT_EQ(j.core.Outcome().End, TJobEnd::None);
  WriteBmpFile(TestPicture(200, 200), j.dir + "in.bmp");
  j.host.Settings.cb3 = false;
  j.Run(j.dir + "in.bmp", j.dir + "out.bmp");
  EXPECT_EQ(j.core.Outcome().End, TJobEnd::Completed);
  EXPECT_EQ(j.core.Outcome().Message, "");

  int pumps = 0;
  j.host.OnPump = [&] {
    if (++pumps == 20) j.core.BitBtn2Click();
  };
  j.host.Settings.cb3 = true;
  j.Run(j.dir + "in.bmp", j.dir + "out.bmp");
  EXPECT_EQ(j.core.Outcome().End, TJobEnd::Aborted);
  j.host.OnPump = nullptr;

  j.Run(j.dir + "missing.bmp", j.dir + "out.bmp");
  EXPECT_EQ(j.core.Outcome().End, TJobEnd::Failed);
  ASSERT_EQ(j.host.Messages.size(), 1u);
  EXPECT_EQ(j.core.Outcome().Message, j.host.Messages[0]);
  EXPECT_STREQ(JobEndName(j.core.Outcome().End), "failed");
}

// Memory running out while the engine allocates: "Alocate Memory Error!",
// the program asked to end, nothing written, no "Complete" shown. The
// address space is capped so the picture loads but the colour planes
// cannot be had.
TEST(JobOutcome, MemoryExhaustionWritesNothingAndShowsNoCompletion) {
#ifdef ORVALO_SANITIZED
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the cap";
#endif
  Job j;
  WriteBmpFile(TestPicture(2000, 1500), j.dir + "in.bmp");
  j.host.Settings.cb2 = false;
  j.host.Settings.cb3 = false;
  j.host.Settings.Edit1 = j.dir + "in.bmp";
  j.host.Settings.Edit2 = j.dir + "out.bmp";
  j.core.FThreads = 1;
  const int status = RunInChild(
      [&] {
        j.core.BitBtn2Click();
        if (j.core.Outcome().End != TJobEnd::OutOfMemory) return 1;
        if (j.host.Messages != std::vector<std::string>{"Alocate Memory Error!"}) return 2;
        if (!j.host.Terminated) return 3;
        if (!j.host.Entries("Label1: Complete").empty() || !j.host.Entries("panel1: Complete").empty())
          return 4;
        return 0;
      },
      40 << 20);  // the picture and both bitmaps (9 MB each) fit, six 12 MB planes do not
  EXPECT_EQ(status, 0) << "1: another outcome, 2: other messages, 3: no end asked, 4: Complete shown";
  EXPECT_FALSE(fs::exists(j.dir + "out.bmp"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(j.dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"in.bmp"});
}

// A disk that fills up half-way through the output picture: one clear
// message, the old file kept, no temporary file left, a failed job.
TEST(JobOutcome, AWriteFailingHalfWayKeepsTheOldFileAndShowsOneMessage) {
  for (const std::string name : {"out.bmp", "out.jpg"}) {
    SCOPED_TRACE(name);
    Job j;
    WriteBmpFile(TestPicture(1000, 800), j.dir + "in.bmp");
    WriteBytes(j.dir + name, "old contents");
    j.host.Settings.cb3 = false;
    j.host.Settings.Edit1 = j.dir + "in.bmp";
    j.host.Settings.Edit2 = j.dir + name;
    const int limit = 100 * 1024;  // either output is several times larger
    const int status = RunInChild(
        [&] {
          j.core.BitBtn2Click();
          if (j.host.Messages.size() != 1) return 1;
          if (j.host.Messages[0].rfind("Cannot write " + j.dir + name + ": ", 0) != 0) return 2;
          if (j.core.Outcome().End != TJobEnd::Failed) return 3;
          return 0;
        },
        0, limit);
    EXPECT_EQ(status, 0) << "1: not one message, 2: another message, 3: another outcome";
    EXPECT_TRUE(FileBytes(j.dir + name) == "old contents");
    int temporaries = 0;
    for (const auto& e : fs::directory_iterator(j.dir)) temporaries += e.path().filename().string()[0] == '.';
    EXPECT_EQ(temporaries, 0);
  }
}

TEST(TimeText, DurationsShowAsATimeOfDayWithoutDays) {
  EXPECT_EQ(FormatTimeOfDay(65.0 / 86400), "00:01:05");
  EXPECT_EQ(FormatTimeOfDay(3.0 + 3725.0 / 86400), "01:02:05");
  EXPECT_EQ(FormatTimeOfDay(0.0), "00:00:00");
}

}  // namespace
