// orvalo-cli on videos: options, exit codes, outputs, and Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "CliTestSupport.h"
#include "TestSupport.h"
#include "test_video_fixtures.h"

namespace fs = std::filesystem;

namespace {

using VideoCli = TCliTest;

// The listing must exit with 0 and name all three of the compressors that the job tests rely on.
// Every bad option set, including a bare --codec with no value, must exit with 2 and point the
// user at --help.
TEST_F(VideoCli, ListsTheCompressorsAndRejectsBadVideoOptions) {
  const TCommandResult list = RunCli("--list-codecs");
  EXPECT_EQ(list.status, 0);
  for (const char* name : {"mpeg4", "mjpeg", "ffv1"})
    EXPECT_NE(list.output.find(name), std::string::npos) << name;
  // The quality range is probed on both sides: 10001 and -1 fail here, while 10000 passes in the
  // next test. Likewise --keyint 0 and a non-numeric --bitrate are refused.
  for (const std::string args :
       {"--codec nosuch a.avi b.avi", "--quality 10001 a.avi b.avi", "--quality -1 a.avi b.avi",
        "--keyint 0 a.avi b.avi", "--bitrate fast a.avi b.avi", "--codec"}) {
    const TCommandResult r = RunCli(args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.output;
    EXPECT_NE(r.output.find("--help"), std::string::npos) << args;
  }
}

TEST_F(VideoCli, WritesTheVideoWithTheChosenCompressor) {
  WriteTestVideo(dir + "in.mkv", {TTestStream{.width = 32, .height = 24, .frames = 4}});
  const struct {
    std::string options, codec;
  } cases[] = {{"--codec ffv1", "ffv1"},
               {"--codec mjpeg --quality 10000", "mjpeg"},
               {"--bitrate 200 --keyint 2", "mpeg4"}};
  // Every case writes the same out.avi, so each run replaces the last. The key-frame check after
  // the loop therefore reads the output of the final case, --bitrate 200 --keyint 2.
  for (const auto& c : cases) {
    const TCommandResult r = RunCli(c.options + " --quiet " + dir + "in.mkv " + dir + "out.avi");
    ASSERT_EQ(r.status, 0) << c.options << "\n" << r.output;
    const TReadBack out = ReadBackVideo(dir + "out.avi");
    EXPECT_EQ(out.codec, c.codec);
    EXPECT_EQ(out.frames.size(), 4u);
  }
  // --keyint 2 adds key frames between the every-15th ones.
  EXPECT_EQ(ReadBackVideo(dir + "out.avi").keys, (std::vector<bool>{true, false, true, false}));
}

// Both inputs fail with 1, not 2, so a usable command line with an unusable input exits
// differently from a bad option. Each prints its own message and creates no output.
TEST_F(VideoCli, InputsWithoutVideoExitWithOne) {
  WriteTestVideo(dir + "audio.avi", {TTestStream{.audio = true, .frames = 3}});
  WriteBytes(dir + "junk.avi", "not a video");
  const struct {
    std::string input, message;
  } cases[] = {{"audio.avi", "has no video stream"}, {"junk.avi", "Unable to open file"}};
  for (const auto& c : cases) {
    const TCommandResult r = RunCli(dir + c.input + " " + dir + "out.avi");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir + "out.avi"));
  }
}

// 200 frames of 160 x 128 give the run time to be interrupted part-way through. The expected 130
// is the shell convention of 128 plus SIGINT's number, 2.
TEST_F(VideoCli, CtrlCLeavesAValidPartialVideoAndExitsWith130) {
  WriteTestVideo(dir + "in.avi", {TTestStream{.width = 160, .height = 128, .frames = 200}});
  const std::string input = dir + "in.avi", output = dir + "out.avi";
  const TInterrupted r =
      InterruptCli({"--level", "0", "--codec", "ffv1", input, output}, "/dev/null", "frame");
  // Stopped reports whether the interrupt was delivered, and Why explains when it was not.
  ASSERT_TRUE(r.Stopped) << r.Why;
  EXPECT_EQ(r.Status, 130);
  const TReadBack out = ReadBackVideo(output);
  EXPECT_EQ(out.streams, 1);
  // Fewer than 200 frames proves the run was cut short, yet the file still opens with exactly one
  // stream.
  EXPECT_LT(out.frames.size(), 200u);
  int temporaries = 0;
  // A leading dot marks a temporary file, the same test VideoJob::TempFiles uses.
  for (const auto& e : fs::directory_iterator(dir)) temporaries += e.path().filename().string()[0] == '.';
  EXPECT_EQ(temporaries, 0);
}

}  // namespace
