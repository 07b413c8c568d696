#pragma once
// Opening a picture file for reading: a regular file, its size known.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "PictureFiles.h"
#include "SafeFile.h"

// Opens `path` for binary reading and gives its size. Throws PictureError
// when it cannot be opened or is not a regular file (a folder, a device).
inline TFilePtr OpenInputFile(const std::string& path, uint64_t& size) {
  TFilePtr file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw PictureError("Cannot open " + path + ": " + std::strerror(errno));
  struct stat info {};
  if (fstat(fileno(file.get()), &info) != 0)
    throw PictureError("Cannot read " + path + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw PictureError("Not a file: " + path);
  size = static_cast<uint64_t>(info.st_size);
  return file;
}
