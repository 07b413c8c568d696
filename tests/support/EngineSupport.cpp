/*
 * Test helpers around the engine: a mask reader that draws the bundled eye masks in memory, and
 * runners that feed a picture through the engine's tile-by-tile path with given settings. Also a
 * fork-based runner that caps a child's address space and file sizes, and picture printing and
 * comparison.
 */
#include "EngineSupport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>

#include "EyeMasks.h"

bool ReadDrawnMask(const std::string& path, Bitmap24& out) {
  // Only paths starting with kDrawnMaskFolder qualify; the name is what follows the last '/', or
  // the whole path when there is none.
  if (path.rfind(kDrawnMaskFolder, 0) != 0) return false;
  const std::string name = path.substr(path.find_last_of('/') + 1);
  for (int i = 0; i < 12; ++i)
    if (name == EyeFileName(i)) {
      out = DrawEyeMask(i);
      return true;
    }
  return false;
}

Bitmap24 TTestEngine::Process(const Bitmap24& picture, bool byTiles) {
  // Both bitmaps start as copies of the picture, replacing any earlier pair.
  FSrcBitmap = std::make_unique<Bitmap24>(picture);
  FDstBitmap = std::make_unique<Bitmap24>(picture);
  if (byTiles)
    ProcessImageByTiles(FSrcBitmap.get());
  else
    ProcessImage(FSrcBitmap.get());
  return *FDstBitmap;
}

Bitmap24 ByTiles(const Bitmap24& picture, int eye, const TTileSettings& settings) {
  TEngineRecordingHost host;
  host.FRecord = false;
  host.Settings.ComboBox1 = eye < 0 ? 0 : eye;
  host.Settings.cb2 = settings.gray;
  host.Settings.cb3 = settings.cross;
  host.Settings.TrackBar2 = settings.level;
  // A white-mask run still stores eye type 0 but passes a default-constructed reader instead of
  // ReadDrawnMask.
  TTestEngine engine(host, eye < 0 ? TMaskReader() : TMaskReader(ReadDrawnMask));
  return engine.Process(picture, true);
}

namespace {

// Bytes of address space the process maps now.
long long MappedBytes() {
  long long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    // The first field of statm is the total size in pages; on a read failure the count is 0 and
    // the cap is the headroom alone.
    if (std::fscanf(f, "%lld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * sysconf(_SC_PAGESIZE);
}

}  // namespace

int RunInChild(const std::function<int()>& body, long long addressHeadroom, long long fileSizeLimit) {
  // Flushing first keeps buffered output from being written twice, once by each process.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (fileSizeLimit > 0) {
      // With SIGXFSZ ignored, an oversized write fails with an error instead of killing the child.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (addressHeadroom > 0) {
      const rlim_t cap = rlim_t(MappedBytes() + addressHeadroom);
      const rlimit limit{cap, cap};
      setrlimit(RLIMIT_AS, &limit);
    }
    // _exit skips the exit handlers and static destructors copied from the parent.
    _exit(body());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void PrintTo(const Bitmap24& b, std::ostream* os) { *os << b.Width() << "x" << b.Height() << " picture"; }

std::string FirstDifference(const Bitmap24& a, const Bitmap24& b) {
  char buf[96];
  if (a.Width() != b.Width() || a.Height() != b.Height()) {
    std::snprintf(buf, sizeof buf, "size %dx%d vs %dx%d", a.Width(), a.Height(), b.Width(), b.Height());
    return buf;
  }
  static const char* kNames[3] = {"blue", "green", "red"};
  for (int y = 0; y < a.Height(); ++y) {
    const uint8_t* p = a.ScanLine(y);
    const uint8_t* q = b.ScanLine(y);
    // Rows are scanned in order, and byte i is pixel i/3, channel i%3: i=11 reports pixel 3, byte
    // 2, red.
    for (int i = 0; i < 3 * a.Width(); ++i)
      if (p[i] != q[i]) {
        std::snprintf(buf, sizeof buf, "pixel (%d, %d) byte %d (%s): %02x vs %02x", i / 3, y, i % 3,
                      kNames[i % 3], p[i], q[i]);
        return buf;
      }
  }
  return "";
}
