#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "PictureFiles.h"

Bitmap24 TestPicture(int width, int height, unsigned seed) {
  Bitmap24 b(width, height);
  uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = int(state >> 27);  // 0..31
      const double d = std::hypot(x - width * 0.6, y - height * 0.4);
      const int r = (x * 255 / (width > 1 ? width - 1 : 1) + noise) & 255;
      const int g = (y * 255 / (height > 1 ? height - 1 : 1) + 2 * noise) & 255;
      const int bl = d < std::min(width, height) / 4.0 ? 230 : (x ^ y) & 255;
      b.SetPixel(x, y, uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(bl) << 16));
    }
  return b;
}

std::string MakeTempDir() {
  std::string tmpl = ::testing::TempDir() + "orvalo-XXXXXX";
  char* made = mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  return std::string(made) + "/";
}

std::string TestMaskFolder() { return ORVALO_BIN_DIR; }

Bitmap24 LoadTestMask(int eye) {
  static const char* files[12] = {"orvalo.eye", "orvalo_inv.eye", "cross.eye",  "cross_inv.eye",
                                  "diag.eye",   "diag_inv.eye",   "flower.eye", "flower_inv.eye",
                                  "heart.eye",  "heart_inv.eye",  "quads.eye",  "quads_inv.eye"};
  return ReadBmpFile(TestMaskFolder() + files[eye]);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::string> TRecordingHost::Entries(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& e : Log)
    if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
  return out;
}

void PrintTo(const Bitmap24& b, std::ostream* os) { *os << b.Width() << "x" << b.Height() << " picture"; }

std::string FirstDifference(const Bitmap24& a, const Bitmap24& b) {
  char buf[96];
  if (a.Width() != b.Width() || a.Height() != b.Height()) {
    std::snprintf(buf, sizeof buf, "size %dx%d vs %dx%d", a.Width(), a.Height(), b.Width(), b.Height());
    return buf;
  }
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) {
        std::snprintf(buf, sizeof buf, "pixel (%d, %d): %06x vs %06x", x, y, a.Pixel(x, y), b.Pixel(x, y));
        return buf;
      }
  return "";
}

TCommandResult RunCommand(const std::string& commandLine) {
  FILE* p = popen((commandLine + " 2>&1").c_str(), "r");
  if (!p) return {-1, "popen failed"};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int raw = pclose(p);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}
