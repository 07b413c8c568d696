#include "SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Longest part of the target's name that goes into the temporary name, so
// that ".<name>.orvalo-<host>-<pid>-XXXXXX" stays within the usual
// 255-byte limit with a host name of up to kMaxHostInTemp bytes.
constexpr std::size_t kMaxNameInTemp = 160;
constexpr std::size_t kMaxHostInTemp = 64;
constexpr int kNameAttempts = 100;
constexpr std::string_view kTag = ".orvalo-";
constexpr std::size_t kSuffixLength = 6;
// A temporary file made on another host is removed only after this long
// without a change (see Abandoned).
constexpr time_t kForeignAge = 7 * 24 * 3600;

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

std::string FolderOf(const std::string& path) {
  const std::string folder = SplitPath(path).first;
  return folder.empty() ? "." : folder;
}

bool IsSuffixChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// This host's name as it goes into temporary names: letters, digits, '.',
// '_' and '-' kept, anything else '_', at most kMaxHostInTemp bytes.
const std::string& HostTag() {
  static const std::string tag = [] {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') std::strcpy(name, "localhost");
    std::string t(name);
    if (t.size() > kMaxHostInTemp) t.resize(kMaxHostInTemp);
    for (char& c : t)
      if (!IsSuffixChar(c) && c != '.' && c != '_' && c != '-') c = '_';
    return t;
  }();
  return tag;
}

// A fresh temporary name beside `target`:
// "<folder>.<name>.orvalo-<host>-<pid>-XXXXXX".
std::string TempNameFor(const std::string& target, std::mt19937_64& rng) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  auto [folder, name] = SplitPath(target);
  if (name.size() > kMaxNameInTemp) name.resize(kMaxNameInTemp);
  std::string suffix(kSuffixLength, 'X');
  for (char& c : suffix) c = kChars[rng() % (sizeof kChars - 1)];
  return folder + "." + name + std::string(kTag) + HostTag() + "-" + std::to_string(::getpid()) + "-" +
         suffix;
}

std::mt19937_64 NewRng() { return std::mt19937_64(std::random_device{}() ^ (uint64_t(::getpid()) << 32)); }

// Whether `name` is a temporary name of this program; `host` receives the
// host it was made on ("" for names without one).
bool ParseTempName(std::string_view name, std::string& host) {
  if (name.size() < 2 || name[0] != '.') return false;
  const std::size_t tag = name.rfind(kTag);
  if (tag == std::string_view::npos || tag == 0) return false;
  const std::string_view rest = name.substr(tag + kTag.size());
  const std::size_t dash = rest.rfind('-');
  if (dash == std::string_view::npos || rest.size() - dash - 1 != kSuffixLength) return false;
  for (char c : rest.substr(dash + 1))
    if (!IsSuffixChar(c)) return false;
  const std::size_t before = dash == 0 ? std::string_view::npos : rest.rfind('-', dash - 1);
  const std::size_t pidAt = before == std::string_view::npos ? 0 : before + 1;
  int pid = 0;
  const auto [end, ec] = std::from_chars(rest.data() + pidAt, rest.data() + dash, pid);
  if (ec != std::errc() || end != rest.data() + dash || pid <= 0) return false;
  host = before == std::string_view::npos ? std::string() : std::string(rest.substr(0, before));
  return true;
}

// Locks the whole file `fd` with an open-file-description lock: F_WRLCK
// for its writer, F_RDLCK for a run asking whether anyone writes it.
// Returns 0 when locked, EAGAIN when another open file holds a
// conflicting lock, another errno code when the file system offers no
// locks.
//
// Why this proves that no process anywhere still writes the file:
// - on a local file system, and on a FUSE one (the kernel keeps the locks
//   of a FUSE file system that has none of its own), every process of this
//   host meets the lock, whatever PID namespace or container it runs in;
// - on NFS the client hands the lock to the server (the lock manager NLM
//   for NFSv3, the protocol's own locks for NFSv4), so processes on every
//   client meet it; a client that dies loses its locks only when the
//   server has noticed (NLM: the client's reboot notice; NFSv4: its lease
//   running out), so a live writer's lock is never lost;
// - on SMB the client maps it to the server's byte-range locks.
// A file system mounted without shared locks (NFS with "nolock", SMB with
// "nobrl") keeps them on this host alone: for files made on another host
// the sweep therefore also waits for a week of quiet (kForeignAge).
// Open-file-description locks rather than classic POSIX ones: these belong
// to the open file, not the process, so they conflict within one process
// too and survive the closing of other descriptors of the same file.
int LockWhole(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  return errno == EACCES ? EAGAIN : errno;
}

// Creates a new named temporary file with O_EXCL and mode 0666, so the
// umask (and any default ACL) applies as it would to a plain fopen, and
// locks it. A name that a sweeping run holds, or removed between the
// creation and the lock, is given up for another. Returns the descriptor
// and fills `tempPath`; throws when no file can be made.
int OpenNamed(const std::string& path, const std::string& target, std::string& tempPath) {
  std::mt19937_64 rng = NewRng();
  int error = 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate = TempNameFor(path, rng);
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = errno;
      if (error != EEXIST) break;
      continue;
    }
    // Without locks on this file system nothing can be proved about the
    // file, so no sweep removes it either.
    const int locked = LockWhole(fd, F_WRLCK);
    struct stat mine {
    }, named{};
    const bool ours = ::fstat(fd, &mine) == 0 && ::stat(candidate.c_str(), &named) == 0 &&
                      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
    if (locked != EAGAIN && ours) {
      tempPath = std::move(candidate);
      return fd;
    }
    ::close(fd);  // the sweeping run removes the name
    error = EEXIST;
  }
  throw std::runtime_error("Cannot create a temporary file in the folder of " + target + ": " +
                           ErrnoText(error));
}

// Opens an unnamed file in the folder of `path` and locks it (it may get a
// temporary name at commit). Returns the descriptor, or -1 when the file
// system does not offer unnamed files; throws for any other failure.
int OpenUnnamed(const std::string& path, const std::string& target) {
  if (gForceNamed) return -1;
  const int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) {
    LockWhole(fd, F_WRLCK);
    return fd;
  }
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
void SyncFolderOf(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Clears the stale temporary files of the folder of `path`, once per
// folder and run, and tells the notice sink when any were removed.
void SweepFolderOnce(const std::string& path) {
  const std::string folder = SplitPath(path).first;
  char* real = ::realpath(FolderOf(path).c_str(), nullptr);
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

// Removes the temporary file `name` of `dir` when it is abandoned: a
// regular file that no process holds locked (LockWhole), made on this host
// or untouched for kForeignAge. The lock is held until the name is gone,
// so a writer that has just created the name cannot take it meanwhile
// (OpenNamed then gives the name up).
bool RemoveIfAbandoned(int dir, const char* name, const std::string& host) {
  const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool removed = false;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && LockWhole(fd, F_RDLCK) == 0) {
    const bool quiet = ::time(nullptr) - info.st_mtime > kForeignAge;
    if (host == HostTag() || quiet) removed = ::unlinkat(dir, name, 0) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace

TSafeFile::TSafeFile(std::string target) : FTarget(std::move(target)), FPath(FTarget) {
  CheckTarget();
  SweepFolderOnce(FPath);
  int fd = OpenUnnamed(FPath, FTarget);
  if (fd < 0) fd = OpenNamed(FPath, FTarget, FTempPath);
  FStream = ::fdopen(fd, "w+b");
  if (FStream == nullptr) {
    const int error = errno;
    ::close(fd);
    if (!FTempPath.empty()) ::unlink(FTempPath.c_str());
    throw WriteError(FTarget, error);
  }
  KeepOldAttributes();
}

// Follows a symbolic link to the file it names, and refuses what must not
// be replaced: a folder, a device, a pipe or a socket, a file the user may
// not write, a name too long for its folder.
void TSafeFile::CheckTarget() {
  if (FTarget.empty()) throw ESafeFileRefused(WriteError("\"\"", ENOENT).what());
  struct stat info {};
  if (::lstat(FTarget.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char* real = ::realpath(FTarget.c_str(), nullptr);
    if (real == nullptr) {
      // Writing through a link that points nowhere would make a file in
      // a place the user did not name.
      if (errno == ENOENT)
        throw ESafeFileRefused("Cannot write " + FTarget + ": it is a symbolic link to a missing file");
      throw WriteError(FTarget, errno);
    }
    FPath = real;
    std::free(real);
  }
  if (::stat(FPath.c_str(), &info) != 0) {
    if (errno != ENOENT) throw WriteError(FTarget, errno);
    // A new file: its name must fit the folder (a temporary file without
    // a name, or with a shortened one, would not find out).
    const long most = ::pathconf(FolderOf(FPath).c_str(), _PC_NAME_MAX);
    if (most > 0 && SplitPath(FPath).second.size() > std::size_t(most))
      throw ESafeFileRefused(WriteError(FTarget, ENAMETOOLONG).what());
    return;
  }
  if (S_ISDIR(info.st_mode)) throw ESafeFileRefused(WriteError(FTarget, EISDIR).what());
  if (!S_ISREG(info.st_mode)) throw ESafeFileRefused("Cannot write " + FTarget + ": not a regular file");
  if (::access(FPath.c_str(), W_OK) != 0) throw ESafeFileRefused(WriteError(FTarget, errno).what());
  // Root may write anything, so the access check passes; a file without
  // any write permission was still marked read-only on purpose.
  if (::geteuid() == 0 && (info.st_mode & 0222) == 0)
    throw ESafeFileRefused("Cannot write " + FTarget + ": the file is read-only");
  FExists = true;
  FOldMode = info.st_mode & 07777;
  FOldUid = info.st_uid;
  FOldGid = info.st_gid;
}

// Gives the temporary file the replaced file's owner (root only) and
// permission bits, before any data, so contents that were private never
// become readable to others. A file system that keeps no owners or modes
// (SMB, some FUSE folders) refuses; the file then has what the folder
// gives.
void TSafeFile::KeepOldAttributes() {
  if (!FExists) return;
  const int fd = Fd();
  if (::geteuid() == 0) (void)!::fchown(fd, FOldUid, FOldGid);
  (void)!::fchmod(fd, FOldMode);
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
    if (std::rename(FTempPath.c_str(), FPath.c_str()) != 0) throw WriteError(FTarget, errno);
    return;
  }
  int error = LinkUnnamed(Fd(), FPath);
  if (error == 0) return;
  std::mt19937_64 rng = NewRng();
  for (int attempt = 0; error == EEXIST && attempt < kNameAttempts; ++attempt) {
    const std::string fresh = TempNameFor(FPath, rng);
    error = LinkUnnamed(Fd(), fresh);
    if (error != 0) continue;
    if (std::rename(fresh.c_str(), FPath.c_str()) == 0) return;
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
  SyncFolderOf(FPath);
}

bool TSafeFile::SameFile(const std::string& a, const std::string& b) {
  struct stat x {
  }, y{};
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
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
  std::string host;
  while (const dirent* entry = ::readdir(dir))
    if (ParseTempName(entry->d_name, host)) removed += RemoveIfAbandoned(::dirfd(dir), entry->d_name, host);
  ::closedir(dir);
  return removed;
}
