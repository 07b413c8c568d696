/*
 * Builds, copies and compares 24-bit pictures whose rows are padded to the stride; only pixel
 * bytes, never padding, take part in copying and comparison.
 */
#include "Bitmap24.h"

#include <algorithm>
#include <cstring>

Bitmap24::Bitmap24(int width, int height)
    : FWidth(width < 0 ? 0 : width),
      FHeight(height < 0 ? 0 : height),
      FStride(StrideFor(FWidth)),
      FData(FStride * std::size_t(FHeight), 0xFF) {}

Bitmap24 Bitmap24::Unfilled(int width, int height) {
  Bitmap24 b;
  b.FWidth = width < 0 ? 0 : width;
  b.FHeight = height < 0 ? 0 : height;
  b.FStride = StrideFor(b.FWidth);
  b.FData.resize(b.FStride * std::size_t(b.FHeight));
  const std::size_t row = 3 * std::size_t(b.FWidth);
  // Only the padding bytes are set white; e.g. width 5 gives 15 row bytes and stride 16, so one
  // byte per row.
  if (b.FStride > row)
    for (int y = 0; y < b.FHeight; ++y) std::memset(b.ScanLine(y) + row, 0xFF, b.FStride - row);
  return b;
}

void Bitmap24::Draw(const Bitmap24& src) {
  const int w = std::min(FWidth, src.FWidth);
  const int h = std::min(FHeight, src.FHeight);
  for (int y = 0; y < h; ++y) std::memcpy(ScanLine(y), src.ScanLine(y), 3 * std::size_t(w));
}

bool Bitmap24::operator==(const Bitmap24& o) const {
  if (FWidth != o.FWidth || FHeight != o.FHeight) return false;
  for (int y = 0; y < FHeight; ++y)
    if (std::memcmp(ScanLine(y), o.ScanLine(y), 3 * std::size_t(FWidth)) != 0) return false;
  return true;
}
