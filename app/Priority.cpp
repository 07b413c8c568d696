#include "Priority.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Nice values spread over the range as the levels are spread over the
// scheduler's priorities: "Normal" is the default 0, "Realtime" the
// strongest nice value (never a real-time scheduling class, which would let
// a busy job starve the desktop).
constexpr TPriorityLevel kLevels[kPriorityLevels] = {
    {"Idle", 19}, {"Below Normal", 10}, {"Normal", 0}, {"Above Normal", -5}, {"High", -10}, {"Realtime", -20},
};

// Sets `nice` on thread `tid`; a thread that has already ended counts as done.
bool SetThreadNice(id_t tid, int nice) {
  if (::setpriority(PRIO_PROCESS, tid, nice) == 0) return true;
  return errno == ESRCH;
}

bool ParseTid(const char* name, id_t& tid) {
  const char* end = name + std::strlen(name);
  const auto [ptr, error] = std::from_chars(name, end, tid);
  return error == std::errc() && ptr == end && ptr != name;
}

}  // namespace

const TPriorityLevel& PriorityLevel(int position) {
  return kLevels[std::clamp(position, 0, kPriorityLevels - 1)];
}

std::string PriorityLabel(int position) { return PriorityLevel(position).Label; }

bool ApplyPriority(int position) {
  const int nice = PriorityLevel(position).Nice;
  const std::unique_ptr<DIR, int (*)(DIR*)> tasks(::opendir("/proc/self/task"), ::closedir);
  // Without /proc only the calling thread (PRIO_PROCESS 0) can be reached.
  if (!tasks) return ::setpriority(PRIO_PROCESS, 0, nice) == 0;
  bool all = true;
  while (const dirent* entry = ::readdir(tasks.get())) {
    id_t tid = 0;
    if (ParseTid(entry->d_name, tid) && !SetThreadNice(tid, nice)) all = false;
  }
  return all;
}
