/*
 * Draws a deterministic test picture: one pseudo-random step per pixel in row order, so the same
 * size and seed always give the same pixels.
 */
#include "TestPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

Bitmap24 TestPicture(int width, int height, unsigned seed) {
  Bitmap24 b(width, height);
  uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = int(state >> 27);  // 0..31
      const double d = std::hypot(x - width * 0.6, y - height * 0.4);
      // Channels wrap with & 255: at x = width - 1 red is 255 plus noise, so noise 3 gives 2. A
      // width of 1 divides by 1 rather than 0.
      const int r = (x * 255 / (width > 1 ? width - 1 : 1) + noise) & 255;
      const int g = (y * 255 / (height > 1 ? height - 1 : 1) + 2 * noise) & 255;
      const int bl = d < std::min(width, height) / 4.0 ? 230 : (x ^ y) & 255;
      b.SetPixel(x, y, uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(bl) << 16));
    }
  return b;
}
