#pragma once
// A Qt-free 24-bit picture: three bytes a pixel in memory order blue, green,
// red; rows top-down; every row padded to a multiple of 4 bytes, so a window
// can wrap the buffer as a QImage (Format_BGR888) without a copy.
//
// Pixels read or written as one 32-bit RGB value carry red in the low byte,
// then green, then blue (the engine's colour convention).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AlignedAlloc.h"

class Bitmap24 {
 public:
  Bitmap24() = default;
  // A white picture of the given size. Throws std::bad_alloc when the
  // buffer cannot be had; callers check sizes against their limits first.
  Bitmap24(int width, int height);
  // A picture of the given size whose pixels the caller writes, every one
  // of them, before any is read (the rows' padding is white, as in a
  // white picture): a decoder of every pixel clears nothing first.
  // Throws std::bad_alloc as the constructor.
  static Bitmap24 Unfilled(int width, int height);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  std::size_t Stride() const { return FStride; }

  uint8_t* ScanLine(int y) { return FData.data() + static_cast<std::size_t>(y) * FStride; }
  const uint8_t* ScanLine(int y) const { return FData.data() + static_cast<std::size_t>(y) * FStride; }
  uint8_t* Bits() { return FData.data(); }
  const uint8_t* Bits() const { return FData.data(); }

  // Pixel (x, y) as red + 256 * green + 65536 * blue. No range check.
  uint32_t Pixel(int x, int y) const {
    const uint8_t* p = ScanLine(y) + 3 * static_cast<std::size_t>(x);
    return p[2] | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16);
  }
  void SetPixel(int x, int y, uint32_t rgb) {
    uint8_t* p = ScanLine(y) + 3 * static_cast<std::size_t>(x);
    p[2] = uint8_t(rgb);
    p[1] = uint8_t(rgb >> 8);
    p[0] = uint8_t(rgb >> 16);
  }

  // Copies `src` into this picture with its top-left corner at (0, 0),
  // clipped to this picture's size (a canvas Draw at the origin).
  void Draw(const Bitmap24& src);

  bool operator==(const Bitmap24& o) const;

  // Row bytes for a width, padded to a multiple of 4.
  static std::size_t StrideFor(int width) { return (3 * std::size_t(width) + 3) & ~std::size_t(3); }

 private:
  int FWidth = 0;
  int FHeight = 0;
  std::size_t FStride = 0;
  // Large pictures on huge pages (TAlignedAllocator): a page fault costs
  // microseconds, and a 6 MiB picture takes 1,536 of them in small pages.
  std::vector<uint8_t, TUnfilledAllocator<uint8_t>> FData;
};
