// Draws Orvalo's bundled data: the twelve eye mask pictures (six shapes,
// each plain and inverted) and a sample picture for trying the program.
//
//   make_data OUTPUT_FOLDER
//
// Shapes are drawn as gray coverage 0..1 with 4 x 4 supersampling for soft
// edges; a mask pixel is white where the shape is.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "Bitmap24.h"
#include "EyeEngine.h"
#include "PictureFiles.h"

namespace {

constexpr int kMaskSide = 256;
using Shape = std::function<bool(double x, double y)>;  // x, y in -1 .. 1

bool Almond(double x, double y) {
  // Two circles of radius 1.25 centred 0.8 above and below the middle.
  const double r2 = 1.25 * 1.25;
  return x * x + (y - 0.8) * (y - 0.8) < r2 && x * x + (y + 0.8) * (y + 0.8) < r2;
}

// An eye: white almond, gray iris, dark pupil with a highlight.
double OrvaloLevel(double x, double y) {
  if (!Almond(x * 1.05, y * 1.6)) return 0.0;
  const double d = std::hypot(x, y);
  if (std::hypot(x + 0.1, y + 0.1) < 0.07) return 1.0;
  if (d < 0.18) return 0.05;
  if (d < 0.45) return 0.45 + 0.15 * std::cos(12 * std::atan2(y, x));
  return 1.0;
}

bool Cross(double x, double y) { return std::fabs(x) < 0.18 || std::fabs(y) < 0.18; }
bool Diagonal(double x, double y) { return std::fabs(x - y) < 0.25 || std::fabs(x + y) < 0.25; }
bool Flower(double x, double y) {
  const double r = std::hypot(x, y), a = std::atan2(y, x);
  return r < 0.15 || r < 0.5 + 0.4 * std::cos(6 * a);
}
bool Heart(double x, double y) {
  const double u = x * 1.25, v = -y * 1.25 + 0.15;
  const double k = u * u + v * v - 1;
  return k * k * k - u * u * v * v * v <= 0;
}
bool Quads(double x, double y) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  return ax > 0.1 && ax < 0.9 && ay > 0.1 && ay < 0.9;
}

Bitmap24 DrawMask(const std::function<double(double, double)>& level, bool inverted) {
  Bitmap24 b(kMaskSide, kMaskSide);
  for (int py = 0; py < kMaskSide; ++py) {
    for (int px = 0; px < kMaskSide; ++px) {
      double sum = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          sum += level((px + (sx + 0.5) / 4) / kMaskSide * 2 - 1,
                       (py + (sy + 0.5) / 4) / kMaskSide * 2 - 1);
      double v = sum / 16;
      if (inverted) v = 1 - v;
      const uint32_t g = static_cast<uint32_t>(std::lround(v * 255));
      b.SetPixel(px, py, g | (g << 8) | (g << 16));
    }
  }
  return b;
}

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
  const std::function<double(double, double)> levels[6] = {
      OrvaloLevel,
      [](double x, double y) { return Cross(x, y) ? 1.0 : 0.0; },
      [](double x, double y) { return Diagonal(x, y) ? 1.0 : 0.0; },
      [](double x, double y) { return Flower(x, y) ? 1.0 : 0.0; },
      [](double x, double y) { return Heart(x, y) ? 1.0 : 0.0; },
      [](double x, double y) { return Quads(x, y) ? 1.0 : 0.0; },
  };
  try {
    for (int i = 0; i < 12; ++i) WriteBmpFile(DrawMask(levels[i / 2], i % 2 == 1), out + EyeFileName(i));
    const Bitmap24 sample = DrawSample();
    WriteJpegFile(sample, out + "sample.jpg", 90);
    WriteBmpFile(sample, out + "sample.bmp");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
