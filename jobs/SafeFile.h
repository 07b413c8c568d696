#pragma once
// Replacing a file safely: write under a temporary name in the target's
// folder, then rename over the target. A failed or abandoned write removes
// the temporary file and leaves any existing target untouched.
#include <cstdio>
#include <memory>
#include <string>

// A stdio stream that closes with its owner.
using TFilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

class TSafeFile {
 public:
  // Creates the temporary file next to `target`. Throws std::runtime_error
  // with a clear message when the folder cannot take it.
  explicit TSafeFile(std::string target);
  // Removes the temporary file unless Commit succeeded.
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  // The temporary file's path (for libraries that open files by name).
  const std::string& TempPath() const { return FTempPath; }
  // Stream open for writing on the temporary file (closed by Commit).
  std::FILE* Stream() { return FStream; }
  // Closes the stream, flushes the data and renames the temporary file to
  // the target. Throws std::runtime_error on failure (temporary removed).
  void Commit();

 private:
  std::string FTarget;
  std::string FTempPath;
  std::FILE* FStream = nullptr;
  bool FCommitted = false;
};
