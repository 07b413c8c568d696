#include "SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Longest part of the target's name that goes into the temporary name, so
// that ".<name>.orvalo-<pid>-XXXXXX" stays within the usual 255-byte limit.
constexpr std::size_t kMaxNameInTemp = 200;
constexpr int kNameAttempts = 100;
constexpr std::string_view kTag = ".orvalo-";
constexpr std::size_t kSuffixLength = 6;

std::atomic<bool> gForceNamed{false};
std::mutex gMutex;             // guards the two below
std::set<std::string> gSwept;  // folders already cleared this run
std::function<void(const std::string&)> gSink = [](const std::string& text) {
  std::fprintf(stderr, "orvalo: %s\n", text.c_str());
};

std::string ErrnoText(int code) { return std::strerror(code); }

std::runtime_error WriteError(const std::string& target, int code) {
  return std::runtime_error("Cannot write " + target + ": " + ErrnoText(code));
}

// The folder part of `path` ("" for the current folder) and its file name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool IsSuffixChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A fresh temporary name beside `target`: "<folder>.<name>.orvalo-<pid>-XXXXXX".
std::string TempNameFor(const std::string& target, std::mt19937_64& rng) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  auto [folder, name] = SplitPath(target);
  if (name.size() > kMaxNameInTemp) name.resize(kMaxNameInTemp);
  std::string suffix(kSuffixLength, 'X');
  for (char& c : suffix) c = kChars[rng() % (sizeof kChars - 1)];
  return folder + "." + name + std::string(kTag) + std::to_string(::getpid()) + "-" + suffix;
}

std::mt19937_64 NewRng() { return std::mt19937_64(std::random_device{}() ^ (uint64_t(::getpid()) << 32)); }

// The process id in a temporary name of this program; 0 for any other name.
pid_t OwnerOf(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  const std::size_t tag = name.rfind(kTag);
  if (tag == std::string_view::npos || tag == 0) return 0;
  const std::string_view rest = name.substr(tag + kTag.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || rest.size() - dash - 1 != kSuffixLength) return 0;
  for (char c : rest.substr(dash + 1))
    if (!IsSuffixChar(c)) return 0;
  int pid = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
  if (ec != std::errc() || end != rest.data() + dash || pid <= 0) return 0;
  return pid;
}

bool ProcessLives(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

// Creates a new named temporary file with O_EXCL and mode 0666, so the
// umask (and any default ACL) applies as it would to a plain fopen.
// Returns the descriptor and fills `tempPath`; throws when no file can be
// made.
int OpenNamed(const std::string& target, std::string& tempPath) {
  std::mt19937_64 rng = NewRng();
  int error = 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate = TempNameFor(target, rng);
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      tempPath = std::move(candidate);
      return fd;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  throw std::runtime_error("Cannot create a temporary file in the folder of " + target + ": " +
                           ErrnoText(error));
}

// Opens an unnamed file in the folder of `target`. Returns the descriptor,
// or -1 when the file system does not offer unnamed files; throws for any
// other failure.
int OpenUnnamed(const std::string& target) {
  if (gForceNamed) return -1;
  const std::string folder = SplitPath(target).first;
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) return fd;
  const int error = errno;
  if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) return -1;
  throw std::runtime_error("Cannot create a temporary file in the folder of " + target + ": " +
                           ErrnoText(error));
}

// Gives the unnamed file `fd` the name `path`. Returns 0 or an errno code
// (EEXIST when the name is taken).
int LinkUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (error == EEXIST) return error;
  // Without /proc: linking the descriptor itself (needs CAP_DAC_READ_SEARCH).
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return error;
}

// Makes a finished rename durable by syncing the folder; a folder that
// cannot be opened or synced is no reason to fail a write already done.
void SyncFolderOf(const std::string& target) {
  const std::string folder = SplitPath(target).first;
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Clears the stale temporary files of the folder of `target`, once per
// folder and run, and tells the notice sink when any were removed.
void SweepFolderOnce(const std::string& target) {
  const std::string folder = SplitPath(target).first;
  char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  const std::string key = real != nullptr ? real : folder;
  std::free(real);
  {
    std::lock_guard lock(gMutex);
    if (!gSwept.insert(key).second) return;
  }
  const int removed = TSafeFile::RemoveStaleTemporaries(folder);
  if (removed == 0) return;
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard lock(gMutex);
    sink = gSink;
  }
  if (sink)
    sink("removed " + std::to_string(removed) + " temporary file" + (removed == 1 ? "" : "s") +
         " left by an interrupted run in " + (folder.empty() ? "." : folder));
}

}  // namespace

TSafeFile::TSafeFile(std::string target) : FTarget(std::move(target)) {
  SweepFolderOnce(FTarget);
  int fd = OpenUnnamed(FTarget);
  if (fd < 0) fd = OpenNamed(FTarget, FTempPath);
  FStream = ::fdopen(fd, "w+b");
  if (FStream == nullptr) {
    const int error = errno;
    ::close(fd);
    if (!FTempPath.empty()) ::unlink(FTempPath.c_str());
    throw WriteError(FTarget, error);
  }
}

TSafeFile::~TSafeFile() {
  if (!FCommitted) Drop();
}

int TSafeFile::Fd() const { return FStream != nullptr ? ::fileno(FStream) : -1; }

// Closes the stream and removes a named temporary file; an unnamed one
// vanishes with its descriptor.
void TSafeFile::Drop() noexcept {
  if (FStream != nullptr) std::fclose(FStream);
  FStream = nullptr;
  if (!FTempPath.empty()) ::unlink(FTempPath.c_str());
  FTempPath.clear();
}

// Names the synced temporary file as the target. A named one is renamed.
// An unnamed one is linked as the target when that name is free, else
// linked under a fresh temporary name that is then renamed over the
// target. Throws on failure (any name made here removed again).
void TSafeFile::LinkIntoPlace() {
  if (!FTempPath.empty()) {
    if (std::rename(FTempPath.c_str(), FTarget.c_str()) != 0) throw WriteError(FTarget, errno);
    return;
  }
  int error = LinkUnnamed(Fd(), FTarget);
  if (error == 0) return;
  std::mt19937_64 rng = NewRng();
  for (int attempt = 0; error == EEXIST && attempt < kNameAttempts; ++attempt) {
    const std::string fresh = TempNameFor(FTarget, rng);
    error = LinkUnnamed(Fd(), fresh);
    if (error != 0) continue;
    if (std::rename(fresh.c_str(), FTarget.c_str()) == 0) return;
    error = errno;
    ::unlink(fresh.c_str());
    break;
  }
  throw WriteError(FTarget, error);
}

// Flushes the stream to the disk, names the file as the target and syncs
// the folder. Any failure drops the temporary file (the target keeps its
// old contents) and throws std::runtime_error with the path and cause.
void TSafeFile::Commit() {
  if (FCommitted) return;
  if (FStream == nullptr) throw std::runtime_error("Cannot write " + FTarget + ": file closed");
  int error = 0;
  errno = 0;
  if (std::fflush(FStream) != 0 || std::ferror(FStream)) error = errno ? errno : EIO;
  if (error == 0 && ::fsync(Fd()) != 0) error = errno;
  if (error != 0) {
    Drop();
    throw WriteError(FTarget, error);
  }
  try {
    LinkIntoPlace();
  } catch (...) {
    Drop();
    throw;
  }
  FCommitted = true;
  std::fclose(FStream);  // the data are synced: nothing left to fail
  FStream = nullptr;
  SyncFolderOf(FTarget);
}

void TSafeFile::ForceNamedTemporaries(bool force) { gForceNamed = force; }

void TSafeFile::SetNoticeSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(gMutex);
  gSink = std::move(sink);
}

int TSafeFile::RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = OwnerOf(entry->d_name);
    if (owner == 0 || ProcessLives(owner)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
      continue;
    removed += ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0;
  }
  ::closedir(dir);
  return removed;
}
