#pragma once
// Opening a picture file for reading: a regular file, its size known.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "PictureFiles.h"
#include "SafeFile.h"

// Opens `path` for binary reading and gives its size. Throws PictureError
// when it cannot be opened or is not a regular file (a folder, a device, a
// named pipe). The file is opened without waiting, so a named pipe with no
// writer is refused instead of blocking the open, and looked at before the
// first byte is read.
inline TFilePtr OpenInputFile(const std::string& path, uint64_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw PictureError("Cannot open " + path + ": " + std::strerror(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    throw PictureError("Cannot read " + path + ": " + std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    throw PictureError("Not a file: " + path);
  }
  TFilePtr file(::fdopen(fd, "rb"), std::fclose);
  if (!file) {
    const int error = errno;
    ::close(fd);
    throw PictureError("Cannot open " + path + ": " + std::strerror(error));
  }
  size = static_cast<uint64_t>(info.st_size);
  return file;
}
