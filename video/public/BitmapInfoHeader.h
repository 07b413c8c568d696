#pragma once
// The frame formats of the video job, as the published BITMAPINFOHEADER
// lays them out. Plain data; no library types.
#include <cstdint>

// The published BITMAPINFOHEADER's fields, as plain members.
struct TBitmapInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;  // four-character code, or BI_RGB (0)
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

// The format of the frames handed to the compressor: `stream` with 1
// plane, 24 bits, BI_RGB and 3 x width x height bytes (no row padding).
TBitmapInfoHeader MakeOutFormat(const TBitmapInfoHeader& stream);
