// The twelve eye mask pictures, drawn. Shapes are drawn as gray coverage
// 0..1 with 4 x 4 supersampling for soft edges; a mask pixel is white
// where the shape is.
#include "EyeMasks.h"

#include <cmath>
#include <cstdint>
#include <functional>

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
          sum += level((px + (sx + 0.5) / 4) / kMaskSide * 2 - 1, (py + (sy + 0.5) / 4) / kMaskSide * 2 - 1);
      double v = sum / 16;
      if (inverted) v = 1 - v;
      const uint32_t g = static_cast<uint32_t>(std::lround(v * 255));
      b.SetPixel(px, py, g | (g << 8) | (g << 16));
    }
  }
  return b;
}

}  // namespace

Bitmap24 DrawEyeMask(int index) {
  static const std::function<double(double, double)> levels[6] = {
      OrvaloLevel,
      [](double x, double y) { return Cross(x, y) ? 1.0 : 0.0; },
      [](double x, double y) { return Diagonal(x, y) ? 1.0 : 0.0; },
      [](double x, double y) { return Flower(x, y) ? 1.0 : 0.0; },
      [](double x, double y) { return Heart(x, y) ? 1.0 : 0.0; },
      [](double x, double y) { return Quads(x, y) ? 1.0 : 0.0; },
  };
  const int i = index >= 0 && index < 12 ? index : 0;
  return DrawMask(levels[i / 2], i % 2 == 1);
}
