// orvalo-cli batches and its JSON progress lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "CliTestSupport.h"
#include "PictureFiles.h"
#include "TestSupport.h"
#include "test_video_fixtures.h"

namespace fs = std::filesystem;

namespace {

class CliBatch : public TCliTest {
 protected:
  // A picture, two videos (one of them not AVI) and a file that is no video.
  void WriteInputs() {
    WriteBmpFile(TestPicture(160, 130, 3), dir + "pic.bmp");
    WriteJpegFile(TestPicture(160, 130, 4), dir + "photo.jpg");
    WriteTestVideo(dir + "clip.mkv", {TTestStream{.width = 32, .height = 24, .frames = 3}});
    WriteTestVideo(dir + "walk.avi", {TTestStream{.width = 32, .height = 24, .frames = 2}});
    WriteBytes(dir + "junk.avi", "not a video");
  }
};

TEST_F(CliBatch, NamesOutputsAsTheWindowProposesAndGoesOnAfterAFailure) {
  WriteInputs();
  const std::string inputs =
      dir + "pic.bmp " + dir + "junk.avi " + dir + "clip.mkv " + dir + "photo.jpg " + dir + "walk.avi";
  const TCommandResult r = RunCli("--quiet --level 5 --codec ffv1 " + inputs + " --out-dir " + dir + "out");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Unable to open file"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("4 of 5 files done, 1 failed"), std::string::npos) << r.output;
  // The picture keeps its kind; every video becomes an AVI file.
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(dir + "out")) made.push_back(e.path().filename().string());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"Orvalo_clip.avi", "Orvalo_photo.jpg", "Orvalo_pic.bmp",
                                            "Orvalo_walk.avi"}));
  EXPECT_EQ(ReadBmpFile(dir + "out/Orvalo_pic.bmp").Width(), 160);
  EXPECT_EQ(ReadBackVideo(dir + "out/Orvalo_clip.avi").frames.size(), 3u);

  const TCommandResult good =
      RunCli("--quiet --level 5 " + dir + "pic.bmp " + dir + "photo.jpg --out-dir " + dir);
  EXPECT_EQ(good.status, 0) << good.output;
  EXPECT_NE(good.output.find("2 of 2 files done"), std::string::npos) << good.output;
  EXPECT_TRUE(fs::exists(dir + "Orvalo_photo.jpg"));
}

TEST_F(CliBatch, RefusesBeforeStartingWhenTwoInputsShareAnOutputName) {
  const struct {
    std::string args, message;
  } cases[] = {
      {"a/x.avi b/x.mp4 --out-dir o", "would both be written to"},
      {"--out-dir o", "at least one INPUT"},
      {"a.avi --out-dir o --plan 2", "exclude each other"},
      {"--join out.avi", "at least one SEGMENT"},
  };
  for (const auto& c : cases) {
    const TCommandResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_FALSE(fs::exists("o"));
}

// A batch whose output would be one of its inputs is refused before any
// file is touched: by name (re-running a batch in its own folder) and by
// device and inode (a hard link under another name).
TEST_F(CliBatch, RefusesABatchThatWouldWriteOverOneOfItsInputs) {
  WriteJpegFile(TestPicture(128, 128, 1), dir + "a.jpg");
  WriteBytes(dir + "Orvalo_a.jpg", "the user's own");
  fs::create_directory(dir + "o");
  WriteBytes(dir + "o/Orvalo_b.jpg", "kept too");
  fs::create_hard_link(dir + "o/Orvalo_b.jpg", dir + "h.jpg");
  WriteJpegFile(TestPicture(128, 128, 2), dir + "b.jpg");
  const struct {
    std::string args, message;
  } cases[] = {
      {"a.jpg Orvalo_a.jpg --out-dir .", "the output of a.jpg, ./Orvalo_a.jpg, is the input Orvalo_a.jpg"},
      {"b.jpg h.jpg --out-dir o", "the output of b.jpg, o/Orvalo_b.jpg, is the input h.jpg"},
  };
  for (const auto& c : cases) {
    const TCommandResult r = RunCommand("cd " + dir + " && " + ORVALO_CLI + " --quiet " + c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_EQ(FileBytes(dir + "Orvalo_a.jpg"), "the user's own");
  EXPECT_EQ(FileBytes(dir + "o/Orvalo_b.jpg"), "kept too");
  EXPECT_FALSE(fs::exists(dir + "Orvalo_Orvalo_a.jpg"));
  EXPECT_FALSE(fs::exists(dir + "o/Orvalo_h.jpg"));
}

// Every stdout line of a --json batch is one JSON object; per file a start
// line, frame lines for a video, and an end line with the outcome.
TEST_F(CliBatch, JsonLinesAloneOnStdout) {
  WriteInputs();
  const std::string inputs = dir + "pic.bmp " + dir + "clip.mkv " + dir + "junk.avi";
  // Standard error to a file of its own: stdout alone comes back.
  std::string command = ORVALO_CLI;
  command += " --json --level 5 --codec ffv1 " + inputs + " --out-dir " + dir + "out 2>" + dir + "err.txt";
  const TCommandResult r = RunCommand("(" + command + ")");
  EXPECT_EQ(r.status, 1);
  std::map<std::string, std::vector<nlohmann::json>> byFile;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(j.is_object()) << "not a JSON object: " << line;
    ASSERT_TRUE(j.contains("event") && j.contains("file")) << line;
    byFile[j["file"]].push_back(j);
  }
  const struct {
    std::string input, outcome;
    int frames;
  } expected[] = {{"pic.bmp", "completed", 1}, {"clip.mkv", "completed", 3}, {"junk.avi", "failed", 0}};
  for (const auto& e : expected) {
    const std::vector<nlohmann::json>& got = byFile[dir + e.input];
    ASSERT_GE(got.size(), 2u) << e.input;
    EXPECT_EQ(got.front()["event"], "start");
    EXPECT_EQ(got.back()["event"], "end");
    EXPECT_EQ(got.back()["outcome"], e.outcome) << e.input;
    std::vector<int> frames;
    for (const nlohmann::json& j : got) {
      if (j["event"] == "progress") {
        EXPECT_LE(j["tiles_done"].get<long long>(), j["tiles_total"].get<long long>());
      }
      if (j["event"] != "frame") continue;
      frames.push_back(j["frame"]);
      EXPECT_EQ(j["frames"], e.frames);
      EXPECT_TRUE(j["seconds_left"].is_number());
    }
    if (e.input == "clip.mkv") {
      EXPECT_EQ(frames, (std::vector<int>{1, 2, 3}));
    }
  }
  EXPECT_EQ(byFile[dir + "junk.avi"].back()["message"], "Unable to open file");
  const std::string err = FileBytes(dir + "err.txt");
  EXPECT_NE(err.find("2 of 3 files done, 1 failed"), std::string::npos) << err;
}

// Ctrl-C ends the file in work (kept with the frames done, as a single job
// does) and starts no further one.
TEST_F(CliBatch, CtrlCEndsTheCurrentFileAndStopsTheBatch) {
  for (const char* name : {"one.avi", "two.avi"})
    WriteTestVideo(dir + name, {TTestStream{.width = 160, .height = 128, .frames = 200}});
  const std::string one = dir + "one.avi", two = dir + "two.avi", out = dir + "out";
  const TInterrupted r =
      InterruptCli({"--level", "0", "--codec", "ffv1", one, two, "--out-dir", out}, dir + "err.txt", "frame");
  ASSERT_TRUE(r.Stopped) << r.Why;
  EXPECT_EQ(r.Status, 130);
  EXPECT_LT(ReadBackVideo(out + "/Orvalo_one.avi").frames.size(), 200u);
  EXPECT_FALSE(fs::exists(out + "/Orvalo_two.avi"));
  const std::string err = FileBytes(dir + "err.txt");
  EXPECT_NE(err.find("0 of 2 files done, 1 interrupted, 1 not started"), std::string::npos) << err;
}

}  // namespace
