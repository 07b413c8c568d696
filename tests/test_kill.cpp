// Killed at any moment: a picture job, a video job and the settings save
// run in a child process that is traced (ptrace) and killed with SIGKILL
// on entering its k-th file-changing system call, for many k spread over
// the whole write. After every kill the output's folder must hold the old
// file byte for byte or the complete new one, and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "PictureFiles.h"
#include "TestSupport.h"
#include "test_video_fixtures.h"

namespace fs = std::filesystem;

namespace {

// System calls that change files or names: every point between two of
// them is a distinct state of the folder and the files in it.
bool ChangesFiles(const __ptrace_syscall_info& info) {
  static const std::set<unsigned long long> kCalls = {SYS_write,    SYS_pwrite64,  SYS_writev, SYS_pwritev,
                                                      SYS_pwritev2, SYS_linkat,    SYS_link,   SYS_rename,
                                                      SYS_renameat, SYS_renameat2, SYS_unlink, SYS_unlinkat,
                                                      SYS_fsync,    SYS_fdatasync, SYS_fchmod, SYS_ftruncate};
  if (info.op != PTRACE_SYSCALL_INFO_ENTRY) return false;
  const unsigned long long nr = info.entry.nr;
  if (nr == SYS_openat) return (info.entry.args[2] & (O_CREAT | O_TMPFILE)) != 0;
  return kCalls.count(nr) > 0;
}

struct TTraced {
  int Counted = 0;      // file-changing calls entered (up to the kill)
  bool Killed = false;  // killed by the tracer
  int Status = -1;      // exit status when not killed
  pid_t Pid = 0;
};

// Runs `args` with stderr to `errPath`, traced with all its threads;
// kills it on entering file-changing call number `killAt` (0: never).
TTraced RunTraced(const std::vector<std::string>& args, int killAt, const std::string& errPath) {
  TTraced r;
  r.Pid = fork();
  if (r.Pid == 0) {
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // LeakSanitizer traces the process at its exit, which a traced process
    // cannot allow: leaks are looked for in the untraced runs instead.
    const char* asan = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(r.Pid, &status, 0);
  ptrace(PTRACE_SETOPTIONS, r.Pid, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  ptrace(PTRACE_SYSCALL, r.Pid, nullptr, nullptr);
  for (;;) {
    const pid_t t = waitpid(-1, &status, __WALL);
    if (t < 0) break;  // no tracee left
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (t == r.Pid && WIFEXITED(status)) r.Status = WEXITSTATUS(status);
      continue;
    }
    int deliver = 0;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      ptrace(PTRACE_GET_SYSCALL_INFO, t, sizeof info, &info);
      if (ChangesFiles(info) && ++r.Counted == killAt) {
        kill(r.Pid, SIGKILL);
        r.Killed = true;
      }
    } else if (WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP) {
      deliver = WSTOPSIG(status);
    }
    ptrace(PTRACE_SYSCALL, t, nullptr, deliver);
  }
  return r;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Kill points: every one when there are few, else an even spread plus
// the last calls (sync, link, rename), where the names change.
std::vector<int> KillPoints(int total) {
  std::vector<int> points;
  constexpr int kSpread = 40, kTail = 8;
  if (total <= kSpread + kTail) {
    for (int k = 1; k <= total; ++k) points.push_back(k);
    return points;
  }
  for (int i = 0; i < kSpread; ++i) points.push_back(1 + i * (total - kTail) / kSpread);
  for (int k = total - kTail + 1; k <= total; ++k) points.push_back(k);
  return points;
}

struct TKillCase {
  std::string Name;
  std::string Mode;    // the helper's mode
  std::string Input;   // in the case's folder; empty for the settings
  std::string Output;  // the file written
  std::string Old;     // the old file's bytes
};

class KillTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    Dir = MakeTempDir();
    Bitmap24 picture(256, 160);
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x)
        picture.SetPixel(x, y, uint32_t(x * 7 + y * 13 + (x ^ y) * 101));
    WriteBmpFile(picture, Dir + "in.bmp");
    WriteTestVideo(Dir + "in.avi", {TTestStream{.width = 160, .height = 128, .frames = 16}});
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::vector<std::string> Args(const TKillCase& c, const std::string& folder) const {
    std::vector<std::string> args = {ORVALO_KILL_HELPER};
    if (GetParam()) args.push_back("--named");
    args.push_back(c.Mode);
    if (!c.Input.empty()) args.push_back(Dir + c.Input);
    args.push_back(folder + c.Output);
    return args;
  }
  // A folder holding only the old file.
  std::string FreshFolder(const TKillCase& c, const std::string& name) const {
    const std::string folder = Dir + name + "/";
    fs::remove_all(folder);
    fs::create_directory(folder);
    WriteBytes(folder + c.Output, c.Old);
    return folder;
  }
  void Run(const TKillCase& c);
  std::string Dir;
};

void KillTest::Run(const TKillCase& c) {
  const std::string ref = FreshFolder(c, "ref");
  const TTraced whole = RunTraced(Args(c, ref), 0, Dir + "err");
  ASSERT_EQ(whole.Status, 0) << c.Name << ": " << FileBytes(Dir + "err");
  const std::string fresh = FileBytes(ref + c.Output);
  ASSERT_NE(fresh, c.Old);
  ASSERT_EQ(Names(ref), std::vector<std::string>{c.Output});
  int olds = 0, news = 0, leftovers = 0;
  for (const int k : KillPoints(whole.Counted)) {
    const std::string folder = FreshFolder(c, std::string("k").append(std::to_string(k)));
    const TTraced run = RunTraced(Args(c, folder), k, Dir + "err");
    ASSERT_TRUE(run.Killed) << c.Name << " call " << k << " of " << whole.Counted;
    const std::string now = FileBytes(folder + c.Output);
    EXPECT_TRUE(now == c.Old || now == fresh)
        << c.Name << ": killed at call " << k << " of " << whole.Counted;
    olds += now == c.Old;
    news += now == fresh;
    const std::vector<std::string> names = Names(folder);
    // Only the brief step between linking the finished file under a
    // temporary name and renaming it over the old one may leave that name
    // (and, with named temporary files, any step may): a later run
    // removes it, saying so once.
    if (names != std::vector<std::string>{c.Output}) {
      // ".<output>.orvalo-<host>-<pid>-XXXXXX"
      const std::string pid = std::string("-").append(std::to_string(run.Pid)).append("-");
      for (const std::string& n : names) {
        EXPECT_TRUE(n == c.Output ||
                    (n.find(".orvalo-") != std::string::npos && n.find(pid) != std::string::npos))
            << n;
      }
      EXPECT_EQ(names.size(), 2u) << c.Name << ": killed at call " << k;
      ++leftovers;
      ASSERT_EQ(RunTraced(Args(c, folder), 0, Dir + "err").Status, 0);
      const std::string err = FileBytes(Dir + "err");
      EXPECT_EQ(err, "orvalo: removed 1 temporary file left by an interrupted run in " + folder + "\n");
      EXPECT_EQ(Names(folder), std::vector<std::string>{c.Output});
      EXPECT_EQ(FileBytes(folder + c.Output), fresh);
    }
    fs::remove_all(folder);
  }
  std::printf(
      "%s, %s temporary: %d file-changing calls, %zu kills: old file %d, new file %d, %d left a name\n",
      c.Name.c_str(), GetParam() ? "named" : "unnamed", whole.Counted, KillPoints(whole.Counted).size(), olds,
      news, leftovers);
  // Unnamed temporary files leave a name at one kill point at most.
  if (!GetParam()) {
    EXPECT_LE(leftovers, 1) << c.Name;
  }
  // The kills fell both before and after the new file took the name.
  EXPECT_GT(olds, 0) << c.Name;
  EXPECT_GT(news, 0) << c.Name;
}

TEST_P(KillTest, PictureJobs) {
  Run({"bmp", "picture", "in.bmp", "out.bmp", "old picture"});
  Run({"jpeg", "picture", "in.bmp", "out.jpg", "old picture"});
}

TEST_P(KillTest, VideoJob) { Run({"avi", "video", "in.avi", "out.avi", "old video"}); }

TEST_P(KillTest, SettingsSave) {
  Run({"ini", "settings", "", "Orvalo.ini", "; kept\r\n[Conf]\r\nEyeType=2\r\n[Other]\r\nKey=Value\r\n"});
}

INSTANTIATE_TEST_SUITE_P(Temporaries, KillTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Named" : "Unnamed"; });

// Jobs in other PID namespaces (containers, other hosts) cannot see each
// other's processes: a live job's temporary file must survive another
// job's start there, and a dead one's must still be cleared. Run on a
// FUSE folder (bindfs), where unnamed temporary files are refused, in a
// mount namespace of this test's own.
class OtherNamespaces : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root (a mount namespace and a FUSE mount): not run";
    if (system("command -v bindfs >/dev/null && command -v unshare >/dev/null") != 0)
      GTEST_SKIP() << "needs bindfs and unshare: not run";
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      GTEST_SKIP() << "no private mount namespace here: not run";
    if (system("unshare -p -f --mount-proc --kill-child true") != 0)
      GTEST_SKIP() << "no PID namespaces here: not run";
    Dir = MakeTempDir();
    fs::create_directory(Dir + "back");
    fs::create_directory(Dir + "fuse");
    Bitmap24 picture(160, 160);
    WriteBmpFile(picture, Dir + "in.bmp");
    Fuse = fork();
    if (Fuse == 0) {
      execlp("bindfs", "bindfs", "-f", (Dir + "back").c_str(), (Dir + "fuse").c_str(), nullptr);
      _exit(127);
    }
    for (int i = 0; i < 500 && !Mounted(); ++i) usleep(10000);
    if (!Mounted()) GTEST_SKIP() << "bindfs could not mount (no /dev/fuse?): not run";
  }
  void TearDown() override {
    if (Fuse > 0) {
      umount2((Dir + "fuse").c_str(), MNT_DETACH);
      kill(Fuse, SIGTERM);
      waitpid(Fuse, nullptr, 0);
    }
    if (!Dir.empty()) fs::remove_all(Dir);
  }
  bool Mounted() const {
    struct statfs info {};
    return statfs((Dir + "fuse").c_str(), &info) == 0 && info.f_type == 0x65735546;  // FUSE_SUPER_MAGIC
  }
  std::string Dir;
  pid_t Fuse = 0;
};

// A process in a PID namespace of its own, as a container's job; stdin
// and stdout are pipes to the test, stderr goes to `errPath` when given.
// With `underShell` it runs under a shell there, so its pid is 2, not the
// namespace's first; without, it is pid 1. (Jobs of different pids in
// each namespace: a pid seen from the other namespace tells nothing.)
struct TContained {
  pid_t Pid = 0;
  int In = -1;
  FILE* Out = nullptr;
};

TContained StartContained(const std::vector<std::string>& args, bool underShell,
                          const std::string& errPath = "") {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  TContained c;
  c.Pid = fork();
  if (c.Pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    if (!errPath.empty()) dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), 2);
    std::vector<std::string> all = {"unshare", "-p", "-f", "--mount-proc", "--kill-child", "--"};
    if (underShell) all.insert(all.end(), {"/bin/sh", "-c", "\"$0\" \"$@\"; exit $?"});
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("unshare", argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  c.In = in[1];
  c.Out = fdopen(out[0], "r");
  return c;
}

int WaitContained(TContained& c) {
  if (c.In >= 0) close(c.In);
  if (c.Out) fclose(c.Out);
  int status = 0;
  waitpid(c.Pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadLine(FILE* f) {
  char line[4096] = {};
  if (!fgets(line, sizeof line, f)) return "";
  std::string s = line;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

TEST_F(OtherNamespaces, LiveTemporarySurvivesAnotherJobsStartAndDeadOneIsCleared) {
  const std::string folder = Dir + "fuse/";
  // The premise: no unnamed temporary files in this folder.
  const int tmp = open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (tmp >= 0) close(tmp);
  ASSERT_LT(tmp, 0);
  // A: a video job's output held open in one namespace.
  TContained a = StartContained({ORVALO_KILL_HELPER, "hold", folder + "a.avi"}, true);
  const std::string temp = ReadLine(a.Out);
  ASSERT_NE(temp, "");
  ASSERT_TRUE(fs::exists(temp));
  // B: a picture job in another namespace, in the same folder.
  const std::string errPath = Dir + "err";
  {
    TContained b =
        StartContained({ORVALO_KILL_HELPER, "picture", Dir + "in.bmp", folder + "b.jpg"}, false, errPath);
    EXPECT_EQ(WaitContained(b), 0);
  }
  EXPECT_EQ(FileBytes(errPath), "");
  EXPECT_TRUE(fs::exists(temp)) << "a live job's temporary file was removed";
  ASSERT_EQ(write(a.In, "\n", 1), 1);
  EXPECT_EQ(WaitContained(a), 0);
  EXPECT_EQ(FileBytes(folder + "a.avi"), "held contents\n");
  // A job killed in its namespace leaves its temporary file; the next job
  // elsewhere removes it, saying so.
  TContained dead = StartContained({ORVALO_KILL_HELPER, "hold", folder + "c.avi"}, true);
  const std::string left = ReadLine(dead.Out);
  ASSERT_TRUE(fs::exists(left));
  kill(dead.Pid, SIGKILL);  // --kill-child: the namespace's processes die with it
  waitpid(dead.Pid, nullptr, 0);
  // Its lock goes with its last process. (Its stdin stays open meanwhile:
  // at the end of its input it would finish its write.)
  const int probe = open(left.c_str(), O_RDONLY | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  for (int i = 0; i < 1000 && fcntl(probe, F_OFD_SETLK, &lock) != 0; ++i) usleep(10000);
  close(probe);
  close(dead.In);
  fclose(dead.Out);
  {
    TContained b =
        StartContained({ORVALO_KILL_HELPER, "picture", Dir + "in.bmp", folder + "d.jpg"}, false, errPath);
    EXPECT_EQ(WaitContained(b), 0);
  }
  EXPECT_EQ(FileBytes(errPath),
            "orvalo: removed 1 temporary file left by an interrupted run in " + folder + "\n");
  EXPECT_FALSE(fs::exists(left));
}

}  // namespace
