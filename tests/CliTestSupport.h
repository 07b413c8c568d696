#pragma once
// orvalo-cli as the tests run it: the program built with them, and a fresh
// folder for each test's files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

// Runs orvalo-cli with `args` (a shell command line's arguments).
inline TCommandResult RunCli(const std::string& args) {
  return RunCommand(std::string(ORVALO_CLI) + " " + args);
}

// A test with its own empty folder `dir` (ending in '/'), removed after it.
class TCliTest : public ::testing::Test {
 protected:
  std::string dir = MakeTempDir();
  void TearDown() override { std::filesystem::remove_all(dir); }
};

// How an interrupted orvalo-cli ended: `Stopped` false when it had to be
// killed (it never showed progress, or did not end after Ctrl-C).
struct TInterrupted {
  bool Stopped = false;
  int Status = -1;  // the exit status, -1 when it did not exit normally
  std::string Why;  // what went wrong when not Stopped
};

// Runs orvalo-cli with `args` and --json, stderr going to `errFile`, and
// presses Ctrl-C on its first JSON line whose event is `event` ("progress",
// or "frame" for a frame done). A watchdog kills it (-9) when that line or
// the exit does not come within `timeout`.
inline TInterrupted InterruptCli(std::vector<std::string> args, const std::string& errFile = "/dev/null",
                                 const std::string& event = "progress",
                                 std::chrono::seconds timeout = std::chrono::seconds(120)) {
  TInterrupted result;
  args.insert(args.begin(), {ORVALO_CLI, "--json"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {false, -1, "no pipe"};
  const pid_t pid = fork();
  if (pid < 0) return {false, -1, "no fork"};
  if (pid == 0) {
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out[1], STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    close(out[0]);
    execv(ORVALO_CLI, argv.data());
    _exit(127);
  }
  close(out[1]);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
        .count();
  };
  const std::string mark = "\"event\":\"" + event + "\"";
  std::string lines;
  bool sent = false, reading = true;
  // Reads stdout to its end (the child never blocks on a full pipe),
  // pressing Ctrl-C once the line is seen.
  while (reading && left() > 0) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, int(std::min<long long>(left(), 100))) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) {
      reading = false;
      break;
    }
    lines.append(buffer, size_t(n));
    if (!sent && lines.find(mark) != std::string::npos) {
      kill(pid, SIGINT);
      sent = true;
    }
  }
  close(out[0]);
  int raw = 0;
  while (waitpid(pid, &raw, WNOHANG) == 0) {
    if (left() <= 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      return {false, -1,
              sent ? "orvalo-cli did not stop on Ctrl-C" : "orvalo-cli showed no " + event + " line"};
    }
    usleep(20000);
  }
  if (!sent) return {false, -1, "orvalo-cli ended before any " + event + " line"};
  result.Stopped = true;
  if (WIFEXITED(raw)) result.Status = WEXITSTATUS(raw);
  return result;
}
