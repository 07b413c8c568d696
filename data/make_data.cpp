// Draws Orvalo's bundled data: the twelve eye mask pictures (six shapes,
// each plain and inverted) and a sample picture for trying the program.
//
//   make_data OUTPUT_FOLDER
#include <cmath>
#include <cstdio>
#include <string>

#include "Bitmap24.h"
#include "EyeEngine.h"
#include "EyeMasks.h"
#include "PictureFiles.h"

namespace {

// A 640 x 480 landscape: sky gradient, sun, rolling hills, a striped
// field and a lake with ripples — plenty of edges and colours.
Bitmap24 DrawSample() {
  const int W = 640, H = 480;
  Bitmap24 b(W, H);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const double fx = double(x) / W, fy = double(y) / H;
      double r = 40 + 120 * fy, g = 90 + 110 * fy, bl = 200 + 40 * fy;
      if (std::hypot(x - 470.0, y - 110.0) < 55) r = 255, g = 220, bl = 90;
      const double hill1 = 260 + 40 * std::sin(fx * 7.0) + 15 * std::sin(fx * 23.0);
      const double hill2 = 320 + 30 * std::sin(fx * 5.0 + 1.3);
      if (y > hill1) r = 60 + 40 * fy, g = 120 + 50 * std::sin(fx * 40), bl = 50;
      if (y > hill2) {
        const bool stripe = (static_cast<int>((x + 0.6 * (y - 320)) / 18) % 2) == 0;
        r = stripe ? 200 : 150, g = stripe ? 170 : 110, bl = 40;
      }
      if (y > 400) {
        const double ripple = 0.5 + 0.5 * std::sin(fx * 90 + fy * 25);
        r = 30 + 40 * ripple, g = 70 + 50 * ripple, bl = 150 + 60 * ripple;
      }
      b.SetPixel(x, y, uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(bl) << 16));
    }
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_data OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string out = std::string(argv[1]) + "/";
  try {
    for (int i = 0; i < 12; ++i) WriteBmpFile(DrawEyeMask(i), out + EyeFileName(i));
    const Bitmap24 sample = DrawSample();
    WriteJpegFile(sample, out + "sample.jpg", 90);
    WriteBmpFile(sample, out + "sample.bmp");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
