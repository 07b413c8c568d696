// The priority levels on real threads: each case runs in a child process
// with a few extra threads, so the test process keeps its own nice value.
#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Priority.h"

namespace {

constexpr int kExtraThreads = 3;

// The nice value of every thread of this process, read back from the system.
std::vector<int> ThreadNiceValues() {
  std::vector<int> result;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return result;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(std::atoi(entry->d_name)));
    if (errno == 0) result.push_back(nice);
  }
  ::closedir(tasks);
  return result;
}

// "" when every thread has `nice`, else what was found.
std::string AllThreadsAt(int nice) {
  const std::vector<int> values = ThreadNiceValues();
  if (values.size() != kExtraThreads + 1) return "threads seen: " + std::to_string(values.size());
  std::string found;
  for (int v : values) found += std::to_string(v) + " ";
  for (int v : values)
    if (v != nice) return "expected " + std::to_string(nice) + " on every thread, found " + found;
  return "";
}

// Runs `body` in a child process that holds kExtraThreads idle threads
// besides its main one. Returns body's result ("" for success) or a note
// that the child did not finish normally.
std::string RunWithThreads(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < kExtraThreads; ++i)
      threads.emplace_back([&] {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return done; });
      });
    const std::string result = body();
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) t.join();
    const ssize_t written = ::write(pipeFds[1], result.data(), result.size());
    ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::string result;
  char buffer[256];
  ssize_t got = 0;
  while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.append(buffer, got);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + result;
  return result;
}

TEST(Priority, LevelsKeepTheirTextsAndOrder) {
  const char* const labels[] = {"Idle", "Below Normal", "Normal", "Above Normal", "High", "Realtime"};
  int previousNice = 20;
  for (int position = 0; position < kPriorityLevels; ++position) {
    EXPECT_EQ(PriorityLabel(position), labels[position]);
    EXPECT_LT(PriorityLevel(position).Nice, previousNice) << position;  // each level above the last
    previousNice = PriorityLevel(position).Nice;
  }
  EXPECT_EQ(PriorityLevel(2).Nice, 0);
  EXPECT_EQ(PriorityLabel(-4), "Idle");
  EXPECT_EQ(PriorityLabel(9), "Realtime");
}

TEST(Priority, LoweringReachesEveryThread) {
  const std::string result = RunWithThreads([] {
    for (int position : {1, 0}) {
      if (!ApplyPriority(position)) return "lowering to " + PriorityLabel(position) + " refused";
      const std::string check = AllThreadsAt(PriorityLevel(position).Nice);
      if (!check.empty()) return check;
    }
    return std::string();
  });
  EXPECT_EQ(result, "");
}

// A job's threads are started after the level was set (from the GUI
// thread, or from a thread of a job already under way): they take it from
// their creator, with no second call at the job's start.
TEST(Priority, ThreadsStartedLaterTakeTheLevel) {
  const std::string result = RunWithThreads([] {
    if (!ApplyPriority(1)) return std::string("lowering refused");
    const auto ownNice = [] {
      errno = 0;
      return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    };
    int direct = 0, nested = 0;
    std::thread([&] {
      direct = ownNice();
      std::thread([&] { nested = ownNice(); }).join();
    }).join();
    if (direct != PriorityLevel(1).Nice || nested != PriorityLevel(1).Nice)
      return "later threads at " + std::to_string(direct) + " and " + std::to_string(nested);
    return std::string();
  });
  EXPECT_EQ(result, "");
}

TEST(Priority, ARaiseIsRefusedToAnOrdinaryUserAndChangesNothing) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NICE, &limit);
  // RLIMIT_NICE lets an ordinary user reach nice 20 - limit without privilege.
  if (limit.rlim_cur == RLIM_INFINITY || 20 - static_cast<long>(limit.rlim_cur) <= PriorityLevel(4).Nice)
    GTEST_SKIP() << "RLIMIT_NICE lets every user raise the priority here";
  const std::string result = RunWithThreads([] {
    // As root, become an ordinary user first (all ids non-zero drops every capability).
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      return std::string("could not drop privileges");
    errno = 0;
    const int before = ::getpriority(PRIO_PROCESS, 0);
    if (ApplyPriority(4)) return std::string("raise to High reported as accepted");
    if (PriorityLabel(4) != "High") return std::string("label changed");
    return AllThreadsAt(before);
  });
  EXPECT_EQ(result, "");
}

TEST(Priority, TheResultTellsWhetherEveryThreadTookTheLevel) {
  for (int position : {3, 5}) {
    const std::string result = RunWithThreads([position] {
      const bool accepted = ApplyPriority(position);
      const std::string check = AllThreadsAt(PriorityLevel(position).Nice);
      if (accepted && !check.empty()) return "accepted but " + check;
      if (!accepted && check.empty()) return std::string("refused but every thread took it");
      return std::string();
    });
    EXPECT_EQ(result, "") << PriorityLabel(position);
  }
}

}  // namespace
