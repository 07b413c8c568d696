// orvalo-cli as a user runs it: exit codes, messages and outputs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "CliTestSupport.h"
#include "PictureFiles.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using Cli = TCliTest;

TEST_F(Cli, UsageErrorsExitWithTwo) {
  for (const std::string args : {"", "only-one.bmp", "--level 6 a.bmp b.bmp", "--eye nosuch a.bmp b.bmp",
                                 "--frobnicate a.bmp b.bmp", "--level"}) {
    const TCommandResult r = RunCli(args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.output;
    EXPECT_NE(r.output.find("--help"), std::string::npos) << args;
  }
}

TEST_F(Cli, HelpAndVersion) {
  const TCommandResult help = RunCli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Usage: orvalo-cli"), std::string::npos);
  const TCommandResult version = RunCli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.output.find("orvalo-cli "), std::string::npos);
}

TEST_F(Cli, ProcessesAPictureWithTheChosenSettings) {
  const Bitmap24 picture = TestPicture(160, 130);
  WriteBmpFile(picture, dir + "in.bmp");
  const TCommandResult r =
      RunCli("--eye heart --color --no-cross --quiet " + dir + "in.bmp " + dir + "out.bmp");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(r.output.empty()) << r.output;
  // Same settings through the job code directly give the same bytes.
  const TCommandResult again = RunCli("--eye 8 --color --no-cross " + dir + "in.bmp " + dir + "out2.bmp");
  ASSERT_EQ(again.status, 0);
  EXPECT_NE(again.output.find("Wrote " + dir + "out2.bmp"), std::string::npos);
  EXPECT_EQ(FileBytes(dir + "out.bmp"), FileBytes(dir + "out2.bmp"));
}

// --masks points at another folder: its mask (here a white picture) is
// the one used.
TEST_F(Cli, MaskFolderOption) {
  const Bitmap24 picture = TestPicture(140, 130);
  WriteBmpFile(picture, dir + "in.bmp");
  Bitmap24 white(8, 8);
  WriteBmpFile(white, dir + "orvalo.eye");
  const TCommandResult r =
      RunCli("--quiet --no-cross --masks " + dir + " " + dir + "in.bmp " + dir + "out.bmp");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(FirstDifference(ReadBmpFile(dir + "out.bmp"), ByTiles(picture, -1, {true, false, 1})), "");
}

TEST_F(Cli, FailuresAndRefusalsExitWithOne) {
  WriteBmpFile(TestPicture(100, 200), dir + "small.bmp");
  std::FILE* f = std::fopen((dir + "junk.jpg").c_str(), "wb");
  std::fputs("not a picture at all", f);
  std::fclose(f);
  const struct {
    std::string input, message;
  } cases[] = {{dir + "small.bmp", "Image too small for Orvalo! Please select another image."},
               {dir + "missing.bmp", "missing.bmp"},
               {dir + "junk.jpg", "junk.jpg"}};
  for (const auto& c : cases) {
    const TCommandResult r = RunCli(c.input + " " + dir + "out.bmp");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir + "out.bmp"));
  }
}

// Ctrl-C is the Abort button: the picture job stops and still writes what
// it has, and the tool says it was interrupted.
TEST_F(Cli, InterruptAbortsTheJobAndKeepsThePartialResult) {
  WriteBmpFile(TestPicture(600, 600), dir + "in.bmp");
  const TInterrupted r = InterruptCli({"--level", "0", "--quiet", dir + "in.bmp", dir + "out.bmp"});
  ASSERT_TRUE(r.Stopped) << r.Why;
  EXPECT_EQ(r.Status, 130);
  const std::string out = dir + "out.bmp";
  const Bitmap24 partial = ReadBmpFile(out);
  EXPECT_EQ(partial.Width(), 600);
  EXPECT_EQ(partial.Height(), 600);
}

// Memory running out in the engine is the one failure that ends the
// program: the message, no output, a failing exit status. The address
// space is capped so the picture loads but the colour planes cannot be had
// (the job needs about 500 MB; it fails from there down to below 200 MB).
TEST_F(Cli, MemoryExhaustionEndsTheProgramWithItsMessage) {
#ifdef ORVALO_SANITIZED
  GTEST_SKIP() << "AddressSanitizer needs far more address space than the cap";
#endif
  WriteBmpFile(TestPicture(4000, 3000), dir + "big.bmp");
  const std::string cmd = "ulimit -v 400000; MALLOC_ARENA_MAX=1 " + std::string(ORVALO_CLI) +
                          " --color --no-cross --threads 1 " + dir + "big.bmp " + dir + "capped.bmp";
  const TCommandResult r = RunCommand("bash -c '" + cmd + "'");
  const std::string& out = r.output;
  EXPECT_EQ(r.status, 1) << out;
  EXPECT_NE(out.find("Alocate Memory Error!"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir + "capped.bmp"));
}

}  // namespace
