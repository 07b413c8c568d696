// The split-run recipes of docs/distributed.md (docs/recipes/) run as a user
// runs them: a Slurm job array on a private one-node cluster of this machine
// (scripts/local-slurm.sh), GNU parallel over a private OpenSSH server on
// 127.0.0.1 (scripts/local-sshd.sh), and the Kubernetes Indexed Job's YAML
// read and its pods' command run as processes. Each joined output must be
// the run over the whole video, frame for frame and packet for packet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "CliTestSupport.h"
#include "TestSupport.h"
#include "test_video_fixtures.h"

namespace fs = std::filesystem;

namespace {

// `s` quoted for the shell.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Source(const std::string& path) { return std::string(ORVALO_SOURCE_DIR) + path; }

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::size_t Lines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Whether the process of pid file `pidFile` still runs with `mark` in its
// command line (a zombie has none).
bool StillRuns(const std::string& pidFile, const std::string& mark) {
  const int pid = std::atoi(ReadText(pidFile).c_str());
  return pid > 0 && ReadText("/proc/" + std::to_string(pid) + "/cmdline").find(mark) != std::string::npos;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A recipe's input, "my clip.avi" in a folder with a space, the run of
// orvalo-cli over the whole of it, and the check of a joined output against
// that run.
class TRecipeTest : public TCliTest {
 protected:
  std::string in = dir + "in put/my clip.avi", out = dir + "out put/joined clip.avi";
  std::string whole = dir + "whole.avi";

  void SetUp() override {
    fs::create_directories(dir + "in put");
    fs::create_directories(dir + "out put");
  }

  // The environment of a recipe: orvalo-cli of this build first in PATH.
  static std::string Path() {
    const char* path = std::getenv("PATH");
    return "PATH=" +
           Quote(fs::path(ORVALO_CLI).parent_path().string() + ":" + (path ? path : "/usr/bin:/bin"));
  }

  // Writes `frames` frames into `in` and runs orvalo-cli with `options` over
  // all of them into `whole`; returns the seconds that run took.
  double MakeInputAndWholeRun(int frames, const std::string& options) {
    WriteTestVideo(in, {TTestStream{.width = 48, .height = 32, .frames = frames}});
    const auto start = std::chrono::steady_clock::now();
    const TCommandResult r = RunCli("--quiet " + options + " " + Quote(in) + " " + Quote(whole));
    EXPECT_EQ(r.status, 0) << r.output;
    return SecondsSince(start);
  }

  // `joined` holds the frames of `whole`: the same count, key frames and
  // rate; with a lossless compressor the same packets and pixels as well.
  static void ExpectTheWholeRun(const std::string& joined, const std::string& whole, std::size_t frames,
                                bool lossless) {
    const TReadBack w = ReadBackVideo(whole), j = ReadBackVideo(joined);
    ASSERT_EQ(w.frames.size(), frames);
    ASSERT_EQ(j.frames.size(), frames) << joined;
    EXPECT_EQ(j.keys, w.keys);
    EXPECT_EQ(av_cmp_q(j.timeBase, w.timeBase), 0);
    if (!lossless) return;
    EXPECT_TRUE(VideoPackets(joined) == VideoPackets(whole)) << "the packets differ";
    for (std::size_t i = 0; i < frames; ++i) ASSERT_TRUE(j.frames[i] == w.frames[i]) << "frame " << i;
  }

  // The folders orvalo-parts.* that a recipe left beside its output.
  std::vector<std::string> PartsFolders() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(fs::path(out).parent_path()))
      if (e.path().filename().string().rfind("orvalo-parts.", 0) == 0) found.push_back(e.path().string());
    return found;
  }
};

// A private one-node Slurm cluster for each test, stopped after it.
class SlurmRecipe : public TRecipeTest {
 protected:
  std::string cluster = dir + "cluster";
  bool started = false;

  void SetUp() override {
    TRecipeTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "a one-node Slurm needs root: slurmd starts jobs as their users";
    const TCommandResult r =
        RunCommand("bash " + Quote(Source("scripts/local-slurm.sh")) + " start " + Quote(cluster));
    ASSERT_EQ(r.status, 0) << r.output;
    started = true;
  }

  void TearDown() override {
    if (started) {
      const TCommandResult r =
          RunCommand("bash " + Quote(Source("scripts/local-slurm.sh")) + " stop " + Quote(cluster));
      EXPECT_EQ(r.status, 0) << r.output;
      for (const char* daemon : {"munged", "slurmctld", "slurmd"})
        EXPECT_FALSE(StillRuns(cluster + "/run/" + daemon + ".pid", cluster)) << daemon << " still runs";
    }
    TRecipeTest::TearDown();
  }

  // Runs `command` as a client of this cluster.
  TCommandResult Slurm(const std::string& command) {
    return RunCommand("SLURM_CONF=" + Quote(cluster + "/slurm.conf") + " " + command);
  }

  // The recipe as its header shows it: OPTS, input, output, 3 ranges, 1 CPU each.
  std::string Recipe(const std::string& options) const {
    return Path() + " OPTS=" + Quote(options) + " " + Quote(Source("docs/recipes/slurm-array.sh")) + " " +
           Quote(in) + " " + Quote(out) + " 3 1";
  }
};

TEST_F(SlurmRecipe, ArrayJobJoinsIntoTheWholeRun) {
  const std::string options = "--color --level 4 --codec ffv1";
  const double single = MakeInputAndWholeRun(45, options);
  const auto start = std::chrono::steady_clock::now();
  const TCommandResult r = Slurm(Recipe(options));
  const double split = SecondsSince(start);
  ASSERT_EQ(r.status, 0) << r.output;
  ExpectTheWholeRun(out, whole, 45, true);
  EXPECT_TRUE(PartsFolders().empty()) << "the plan and segments are left";
  std::printf("whole run %.1f s, Slurm array of 3 tasks with --join %.1f s\n", single, split);
}

// A task that ends without its segment (here cancelled with scancel while
// the array waits for the partition) fails the recipe, which names its
// range and joins nothing; --join refuses the segments the others made.
TEST_F(SlurmRecipe, AFailedTaskIsNamedAndNothingIsJoined) {
  MakeInputAndWholeRun(45, "--level 4");
  ASSERT_EQ(Slurm("scontrol update PartitionName=local State=DOWN").status, 0);
  TCommandResult recipe;
  std::thread run([&] { recipe = Slurm(Recipe("--level 4")); });
  std::string tasks;
  for (int i = 0; i < 1200 && Lines(tasks) < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tasks = Slurm("squeue --noheader --array --name=orvalo --format=%i").output;
  }
  std::string second;
  std::istringstream lines(tasks);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 2 && line.compare(line.size() - 2, 2, "_1") == 0) second = line;
  TCommandResult cancel{1, "no task 1 in the queue:\n" + tasks};
  if (!second.empty()) cancel = Slurm("scancel " + second);
  const TCommandResult up = Slurm("scontrol update PartitionName=local State=UP");
  run.join();
  ASSERT_EQ(cancel.status, 0) << cancel.output;
  ASSERT_EQ(up.status, 0) << up.output;

  EXPECT_EQ(recipe.status, 1) << recipe.output;
  EXPECT_NE(recipe.output.find("range 15-29 (task 1) failed (killed, or never ran)"), std::string::npos)
      << recipe.output;
  EXPECT_EQ(recipe.output.find("range 0-14"), std::string::npos) << recipe.output;
  EXPECT_EQ(recipe.output.find("range 30-44"), std::string::npos) << recipe.output;
  EXPECT_FALSE(fs::exists(out));
  const std::vector<std::string> parts = PartsFolders();
  ASSERT_EQ(parts.size(), 1u);
  const TCommandResult join =
      RunCli("--join " + Quote(dir + "joined.avi") + " " + Quote(parts[0]) + "/seg-*.avi");
  EXPECT_EQ(join.status, 1) << join.output;
  EXPECT_NE(join.output.find("Frames 15-29 are missing"), std::string::npos) << join.output;
  EXPECT_FALSE(fs::exists(dir + "joined.avi"));
}

// A private sshd on 127.0.0.1 standing in for remote hosts, stopped after
// each test.
class SshRecipe : public TRecipeTest {
 protected:
  std::string server = dir + "server";
  bool started = false;

  void SetUp() override {
    TRecipeTest::SetUp();
    const std::string bin = fs::path(ORVALO_CLI).parent_path().string();
    const TCommandResult r = RunCommand("bash " + Quote(Source("scripts/local-sshd.sh")) + " start " +
                                        Quote(server) + " " + Quote(bin));
    ASSERT_EQ(r.status, 0) << r.output;
    started = true;
  }

  void TearDown() override {
    if (started) {
      const TCommandResult r =
          RunCommand("bash " + Quote(Source("scripts/local-sshd.sh")) + " stop " + Quote(server));
      EXPECT_EQ(r.status, 0) << r.output;
      EXPECT_FALSE(StillRuns(server + "/sshd.pid", server)) << "sshd still runs";
    }
    TRecipeTest::TearDown();
  }

  // The recipe over the hosts `logins` of the server's ssh_config.
  TCommandResult Recipe(const std::string& logins, const std::string& options) {
    return RunCommand(Path() + " PARALLEL_SSH=" + Quote("ssh -F " + Quote(server + "/ssh_config")) +
                      " OPTS=" + Quote(options) + " " + Quote(Source("docs/recipes/parallel-ssh.sh")) + " " +
                      Quote(logins) + " " + Quote(in) + " " + Quote(out) + " 4");
  }

  // What the runs left in the "remote" home (parallel's own folder aside).
  std::vector<std::string> LeftOnTheHost() const {
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(server + "/home"))
      if (e.is_regular_file() && e.path().string().find("/.parallel/") == std::string::npos)
        left.push_back(e.path().string());
    return left;
  }
};

// Every range through ssh, then ranges shared between the host and this
// machine (":"): the input's name has a space, the segments come back, the
// host keeps nothing.
TEST_F(SshRecipe, ParallelOverSshJoinsIntoTheWholeRun) {
  const std::string options = "--color --level 4 --codec ffv1";
  MakeInputAndWholeRun(60, options);
  for (const std::string logins : {"2/node1", "1/node1,1/:"}) {
    SCOPED_TRACE(logins);
    fs::remove(out);
    const TCommandResult r = Recipe(logins, options);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectTheWholeRun(out, whole, 60, true);
    EXPECT_TRUE(PartsFolders().empty()) << "the plan and segments are left";
    EXPECT_EQ(LeftOnTheHost(), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(in));
  }
}

// Exit statuses come back through ssh: every range fails on the host with
// orvalo-cli's usage status, and each is named with it.
TEST_F(SshRecipe, FailuresOnTheHostAreNamedWithTheirExitStatus) {
  MakeInputAndWholeRun(60, "--level 4");
  const TCommandResult r = Recipe("2/node1", "--level 9");
  EXPECT_EQ(r.status, 1) << r.output;
  for (const char* range : {"0-14", "15-29", "30-44", "45-59"})
    EXPECT_NE(r.output.find(std::string("range ") + range + " failed on node1 (exit status 2, signal 0)"),
              std::string::npos)
        << range << "\n"
        << r.output;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(LeftOnTheHost(), std::vector<std::string>{});
}

class KubernetesRecipe : public TRecipeTest {};

// No cluster here: the Job's YAML is read, and its container's command, the
// Slurm array's task script, runs once per index as its pods would, on
// folders standing in for the volumes; the doc's join then makes the whole
// run.
TEST_F(KubernetesRecipe, JobRunsTheTaskScriptOfTheSlurmArray) {
  const std::string data = dir + "data", yaml = Source("docs/recipes/orvalo-job.yaml");
  fs::create_directories(data + "/work");
  WriteTestVideo(
      data + "/in.mp4",
      {TTestStream{
          .codec = "mpeg4", .pixelFormat = AV_PIX_FMT_YUV420P, .width = 48, .height = 32, .frames = 50}});
  // The doc's plan, on the volume (its note that 16 ranges cannot be had
  // goes to stderr, outside the file).
  const TCommandResult plan =
      RunCommand("{ " + std::string(ORVALO_CLI) + " --plan 16 " + Quote(data + "/in.mp4") + " > " +
                 Quote(data + "/work/ranges.txt") + "; }");
  ASSERT_EQ(plan.status, 0) << plan.output;
  const std::size_t pods = Lines(ReadText(data + "/work/ranges.txt"));
  ASSERT_GT(pods, 1u);
  const TCommandResult job = RunCommand(
      Path() + " python3 " + Quote(Source("tests/run_indexed_job.py")) + " " + Quote(yaml) + " " +
      std::to_string(pods) + " /data=" + Quote(data) + " /recipe=" + Quote(Source("docs/recipes")));
  ASSERT_EQ(job.status, 0) << job.output;
  EXPECT_NE(job.output.find("'sh', '" + Source("docs/recipes/orvalo-range.sh") + "'"), std::string::npos)
      << job.output;
  EXPECT_NE(ReadText(Source("docs/recipes/slurm-array.sh")).find("\"$here/orvalo-range.sh\""),
            std::string::npos);
  const std::size_t at = job.output.find("env OPTS=");
  ASSERT_NE(at, std::string::npos) << job.output;
  const std::string options = job.output.substr(at + 9, job.output.find('\n', at) - at - 9);

  ASSERT_EQ(RunCli("--join " + Quote(data + "/out.avi") + " " + Quote(data) + "/work/seg-*.avi").status, 0);
  ASSERT_EQ(RunCli("--quiet " + options + " " + Quote(data + "/in.mp4") + " " + Quote(whole)).status, 0);
  ExpectTheWholeRun(data + "/out.avi", whole, 50, false);
}

// docs/distributed.md shows every recipe file as it is, so that the two
// cannot drift apart.
TEST(Recipes, TheDocumentShowsEveryRecipeFileAsItIs) {
  const std::string doc = ReadText(Source("docs/distributed.md"));
  for (const char* name : {"orvalo-range.sh", "slurm-array.sh", "parallel-ssh.sh", "orvalo-job.yaml"}) {
    const std::string text = ReadText(Source("docs/recipes/") + name);
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_NE(doc.find(text), std::string::npos) << "docs/distributed.md does not show docs/recipes/" << name;
  }
}

}  // namespace
