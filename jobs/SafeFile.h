#pragma once
// Replacing a file safely. The new contents go to a temporary file in the
// target's folder and take the target's name only when complete, so the
// old file stays whole whatever happens to the writer.
//
// Where the file system allows it the temporary file has no name at all
// (O_TMPFILE): a process killed while writing leaves nothing behind, and
// the file is linked into the folder at commit. Elsewhere it is a hidden
// file ".<name>.orvalo-<pid>-XXXXXX"; such files whose process is gone are
// removed the next time a safe file is made in that folder.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

// A stdio stream that closes with its owner.
using TFilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

class TSafeFile {
 public:
  // Creates the temporary file next to `target` (clearing stale temporary
  // files of dead processes from that folder first, once per folder and
  // run). Throws std::runtime_error with a clear message when the folder
  // cannot take it.
  explicit TSafeFile(std::string target);
  // Drops the temporary file unless Commit succeeded.
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  // The temporary file's path; "" while it has no name (O_TMPFILE).
  const std::string& TempPath() const { return FTempPath; }
  // Descriptor of the temporary file, open for reading and writing. Data
  // written here and through Stream() meet in one file; mix them only
  // with a flush of the stream in between.
  int Fd() const;
  // Stream open for writing on the temporary file (closed by Commit).
  std::FILE* Stream() { return FStream; }
  // Flushes the data to the disk, gives the file the target's name
  // (replacing any old file at once) and syncs the folder. Throws
  // std::runtime_error on failure; the temporary file is then dropped and
  // the target left as it was.
  void Commit();

  // Makes every later safe file use a named temporary file, as on a file
  // system without O_TMPFILE (for tests of that path).
  static void ForceNamedTemporaries(bool force);
  // Where the note about removed stale files goes (one line per folder and
  // run); by default standard error. An empty function silences it.
  static void SetNoticeSink(std::function<void(const std::string&)> sink);
  // Removes the stale temporary files of this program in `folder` ("" for
  // the current one): those named as above whose process no longer runs.
  // Returns how many were removed. Never throws.
  static int RemoveStaleTemporaries(const std::string& folder);

 private:
  void LinkIntoPlace();
  void Drop() noexcept;

  std::string FTarget;
  std::string FTempPath;
  std::FILE* FStream = nullptr;
  bool FCommitted = false;
};
