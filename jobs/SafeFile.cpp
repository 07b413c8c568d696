#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Longest part of the target's name that goes into the temporary name, so
// that ".<name>.XXXXXX" stays within the usual 255-byte name limit.
constexpr std::size_t kMaxNameInTemp = 200;
constexpr int kNameAttempts = 100;

std::string ErrnoText(int code) { return std::strerror(code); }

// The folder part of `path` ("" for the current folder) and its file name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Six random characters from a mkstemp-like alphabet.
std::string RandomSuffix(std::mt19937_64& rng) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(6, 'X');
  for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
  return s;
}

// Creates a new file "<folder>.<name>.XXXXXX" with O_EXCL and mode 0666, so
// the process umask (and any default ACL) applies exactly as it would to a
// plain fopen. Returns the descriptor and fills `tempPath`; throws
// std::runtime_error naming the target when no file can be made.
int CreateUniqueFile(const std::string& target, std::string& tempPath) {
  auto [folder, name] = SplitPath(target);
  if (name.size() > kMaxNameInTemp) name.resize(kMaxNameInTemp);
  std::mt19937_64 rng(std::random_device{}() ^ (uint64_t(getpid()) << 32));
  int error = 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate = folder + "." + name + "." + RandomSuffix(rng);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

// Makes a finished rename durable by syncing the folder; a folder that
// cannot be opened or synced is no reason to fail a write already done.
void SyncFolderOf(const std::string& target) {
  const std::string folder = SplitPath(target).first;
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

TSafeFile::TSafeFile(std::string target) : FTarget(std::move(target)) {
  const int fd = CreateUniqueFile(FTarget, FTempPath);
  FStream = ::fdopen(fd, "wb");
  if (FStream == nullptr) {
    const int error = errno;
    ::close(fd);
    ::unlink(FTempPath.c_str());
    throw std::runtime_error("Cannot write " + FTarget + ": " + ErrnoText(error));
  }
}

TSafeFile::~TSafeFile() {
  if (FStream != nullptr) std::fclose(FStream);
  if (!FCommitted) ::unlink(FTempPath.c_str());
}

// Flushes the stream to the disk, closes it and renames the temporary file
// over the target. Any failure removes the temporary file (the target keeps
// its old contents) and throws std::runtime_error with the path and cause.
void TSafeFile::Commit() {
  if (FCommitted) return;
  if (FStream == nullptr) throw std::runtime_error("Cannot write " + FTarget + ": file closed");
  int error = 0;
  errno = 0;
  if (std::fflush(FStream) != 0 || std::ferror(FStream)) error = errno ? errno : EIO;
  if (error == 0 && ::fsync(::fileno(FStream)) != 0) error = errno;
  if (std::fclose(FStream) != 0 && error == 0) error = errno;
  FStream = nullptr;
  if (error == 0 && std::rename(FTempPath.c_str(), FTarget.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(FTempPath.c_str());
    throw std::runtime_error("Cannot write " + FTarget + ": " + ErrnoText(error));
  }
  FCommitted = true;
  SyncFolderOf(FTarget);
}
