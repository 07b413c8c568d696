#pragma once
// Replacing a file safely. The new contents go to a temporary file in the
// target's folder and take the target's name only when complete, so the
// old file stays whole whatever happens to the writer.
//
// What is checked before any work, when the safe file is made:
// - a symbolic link is followed: the file it points to is replaced and
//   the link stays;
// - an existing target that is not a regular file (a folder, a device, a
//   pipe, a socket) is refused, and so is one the user may not write (as
//   root: one that carries no write permission at all, which root's own
//   access check would not see);
// - a name too long for its folder is refused, and the folder must take a
//   new file (the temporary one is created here).
// A replaced file keeps its permission bits, and its owner and group when
// root writes.
//
// Where the file system allows it the temporary file has no name at all
// (O_TMPFILE): a process killed while writing leaves nothing behind, and
// the file is linked into the folder at commit. Elsewhere (NFS, SMB, FUSE)
// it is a hidden file ".<name>.orvalo-<host>-<pid>-XXXXXX". Its writer
// holds a lock on it for as long as it is open; such a file is removed by
// another run only when that lock can be taken, that is when no process
// writes it any more (see RemoveStaleTemporaries).
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// Thrown by TSafeFile when the target itself is refused (a folder, a
// device, a pipe, a file the user may not write, a link to nothing, a name
// too long); its folder's failures are plain std::runtime_errors.
struct ESafeFileRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A stdio stream that closes with its owner.
using TFilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

class TSafeFile {
 public:
  // Checks `target` (above) and creates the temporary file beside the file
  // it names (clearing abandoned temporary files from that folder first,
  // once per folder and run). Throws std::runtime_error with a clear
  // message naming `target` when the target is refused or the folder
  // cannot take the file.
  explicit TSafeFile(std::string target);
  // Drops the temporary file unless Commit succeeded.
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  // The temporary file's path; "" while it has no name (O_TMPFILE).
  const std::string& TempPath() const { return FTempPath; }
  // The path that Commit replaces: the target, or the file its symbolic
  // link points to.
  const std::string& FinalPath() const { return FPath; }
  // Descriptor of the temporary file, open for reading and writing. Data
  // written here and through Stream() meet in one file; mix them only
  // with a flush of the stream in between.
  int Fd() const;
  // Stream open for writing on the temporary file (closed by Commit).
  std::FILE* Stream() { return FStream; }
  // Flushes the data to the disk, gives the file the final name
  // (replacing any old file at once) and syncs the folder. Throws
  // std::runtime_error on failure; the temporary file is then dropped and
  // the target left as it was.
  void Commit();

  // Whether `a` and `b` name one existing file (same device and inode,
  // symbolic links followed). False when either does not exist.
  static bool SameFile(const std::string& a, const std::string& b);

  // Makes every later safe file use a named temporary file, as on a file
  // system without O_TMPFILE (for tests of that path).
  static void ForceNamedTemporaries(bool force);
  // Where the note about removed stale files goes (one line per folder and
  // run); by default standard error. An empty function silences it.
  static void SetNoticeSink(std::function<void(const std::string&)> sink);
  // Removes the abandoned temporary files of this program in `folder` (""
  // for the current one): those named as above that no process holds
  // locked, and, when made on another host, untouched for a week. Returns
  // how many were removed. Never throws.
  static int RemoveStaleTemporaries(const std::string& folder);

 private:
  void CheckTarget();
  void KeepOldAttributes();
  void LinkIntoPlace();
  void Drop() noexcept;

  std::string FTarget;  // as given, for messages
  std::string FPath;    // the file replaced (symbolic links followed)
  std::string FTempPath;
  std::FILE* FStream = nullptr;
  bool FCommitted = false;
  bool FExists = false;  // FPath existed when the safe file was made
  mode_t FOldMode = 0;
  uid_t FOldUid = 0;
  gid_t FOldGid = 0;
};
