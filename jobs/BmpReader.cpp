// Our BMP reader. Every header field is checked before it is used: offsets
// and sizes against the data length in 64-bit arithmetic, the picture size
// against kMaxPicturePixels before the picture is allocated, and
// uncompressed pixel data against the bytes actually present. RLE data is
// decoded with bounds on both the input and the picture.
//
// Bit field channels wider or narrower than 8 bits are scaled to 0..255 by
// rounding: (v * 255 + max / 2) / max with max = 2^n - 1. Palette indexes
// beyond the colour table give black, as do pixels RLE data never draws.
// Alpha channels are ignored.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AlignedAlloc.h"
#include "InputFile.h"
#include "PictureFiles.h"

namespace {

// Largest file ReadBmpFile loads: a 128-megapixel picture at 32 bits is
// 512 MB, so no acceptable BMP comes near this.
constexpr uint64_t kMaxFileBytes = 1024ULL * 1024 * 1024;
constexpr uint64_t kFileHeaderSize = 14;

enum : uint32_t {
  kBiRgb = 0,
  kBiRle8 = 1,
  kBiRle4 = 2,
  kBiBitFields = 3,
  kBiJpeg = 4,
  kBiPng = 5,
  kBiAlphaBitFields = 6
};

struct TBgr {
  uint8_t b = 0, g = 0, r = 0;
};

// One bit field channel and its scaling to 8 bits, through a table for
// fields of up to 16 bits.
struct TChannel {
  uint32_t mask = 0;
  unsigned shift = 0;
  uint32_t max = 0;  // 2^n - 1 for an n-bit field; 0 for no field
  std::vector<uint8_t> table;

  static uint8_t Round(uint64_t v, uint64_t max) { return uint8_t((v * 255 + max / 2) / max); }
  void MakeTable() {
    if (max == 0 || max > 0xFFFF) return;
    table.resize(std::size_t(max) + 1);
    for (uint32_t v = 0; v <= max; ++v) table[v] = Round(v, max);
  }
  uint8_t Scale(uint32_t pixel) const {
    if (max == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    return table.empty() ? Round(v, max) : table[v];
  }
};

// The picture's layout, gathered from the headers and checked.
struct TBmpLayout {
  uint32_t headerSize = 0;
  int width = 0;
  int height = 0;  // rows, always positive
  bool topDown = false;
  unsigned bitCount = 0;
  uint32_t compression = kBiRgb;
  uint32_t colorsUsed = 0;
  uint64_t dataOffset = 0;
  std::array<TChannel, 3> channels;  // red, green, blue
  std::array<TBgr, 256> palette{};   // unused entries stay black
};

// The bytes being read and the name that goes into every message.
struct TSource {
  const uint8_t* data;
  uint64_t size;
  const std::string& name;

  [[noreturn]] void Fail(const std::string& message) const {
    throw PictureError(name.empty() ? message : message + ": " + name);
  }
  // Throws "truncated" unless `count` bytes from `offset` lie in the data.
  void Need(uint64_t offset, uint64_t count) const {
    if (offset > size || count > size - offset) Fail("BMP file is truncated");
  }
  uint16_t U16(uint64_t at) const { return uint16_t(data[at] | data[at + 1] << 8); }
  uint32_t U32(uint64_t at) const { return U16(at) | uint32_t(U16(at + 2)) << 16; }
};

bool KnownHeaderSize(uint32_t size) {
  // Core (OS/2 1.x), OS/2 2.x short and full, info, V2, V3, V4, V5.
  for (uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
    if (size == known) return true;
  return false;
}

// Reads the file header and the size, bit count, compression and colour
// count of the info header (any of its versions). Throws PictureError.
TBmpLayout ReadHeaders(const TSource& src) {
  if (src.size < 2 || src.data[0] != 'B' || src.data[1] != 'M') src.Fail("Not a BMP file");
  src.Need(0, kFileHeaderSize + 4);
  TBmpLayout l;
  l.dataOffset = src.U32(10);
  l.headerSize = src.U32(kFileHeaderSize);
  if (!KnownHeaderSize(l.headerSize)) src.Fail("Unsupported BMP header size " + std::to_string(l.headerSize));
  src.Need(kFileHeaderSize, l.headerSize);
  const uint64_t h = kFileHeaderSize;
  int64_t height = 0;
  unsigned planes = 0;
  if (l.headerSize == 12) {
    l.width = src.U16(h + 4);
    height = src.U16(h + 6);
    planes = src.U16(h + 8);
    l.bitCount = src.U16(h + 10);
  } else {
    l.width = int32_t(src.U32(h + 4));
    height = int32_t(src.U32(h + 8));
    planes = src.U16(h + 12);
    l.bitCount = src.U16(h + 14);
    if (l.headerSize >= 40) {
      l.compression = src.U32(h + 16);
      l.colorsUsed = src.U32(h + 32);
    }
  }
  if (planes != 1) src.Fail("BMP file has an invalid plane count " + std::to_string(planes));
  if (l.width <= 0) src.Fail("BMP picture has an invalid width " + std::to_string(l.width));
  if (height == 0 || height == INT32_MIN)
    src.Fail("BMP picture has an invalid height " + std::to_string(height));
  l.topDown = height < 0;
  l.height = int(l.topDown ? -height : height);
  return l;
}

// Checks that bit count and compression go together. Throws PictureError.
void CheckFormat(const TSource& src, const TBmpLayout& l) {
  const unsigned bits = l.bitCount;
  const uint32_t c = l.compression;
  if (l.headerSize == 64 && (c == 3 || c == 4))
    src.Fail("OS/2 Huffman and RLE24 compressed BMP files are not supported");
  if (c == kBiJpeg || c == kBiPng) src.Fail("BMP files holding a JPEG or PNG picture are not supported");
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    src.Fail("BMP file has an unsupported bit count " + std::to_string(bits));
  if (c > kBiAlphaBitFields) src.Fail("BMP file has an unknown compression " + std::to_string(c));
  const bool fits = c == kBiRgb || (c == kBiRle8 && bits == 8) || (c == kBiRle4 && bits == 4) ||
                    ((c == kBiBitFields || c == kBiAlphaBitFields) && (bits == 16 || bits == 32));
  if (!fits)
    src.Fail("BMP file has compression " + std::to_string(c) + " with " + std::to_string(bits) +
             " bits a pixel");
  if ((c == kBiRle8 || c == kBiRle4) && l.topDown)
    src.Fail("BMP file is RLE-compressed and top-down, which is invalid");
  const long long pixels = static_cast<long long>(l.width) * l.height;
  if (pixels > kMaxPicturePixels)
    src.Fail("Picture too large: " + std::to_string(l.width) + " x " + std::to_string(l.height) +
             " pixels (limit 128 megapixels)");
}

// A channel from its mask; false when the mask is not one run of bits.
bool MakeChannel(uint32_t mask, TChannel& channel) {
  channel = TChannel();
  if (mask == 0) return true;
  unsigned shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const uint32_t field = mask >> shift;
  if ((field & (field + 1)) != 0) return false;
  channel.mask = mask;
  channel.shift = shift;
  channel.max = field;
  channel.MakeTable();
  return true;
}

// Sets the red, green and blue channels of 16 and 32-bit pictures: the
// masks after an info header or inside a V2-V5 header for bit fields, the
// 5-5-5 and 8-8-8 defaults otherwise. Throws PictureError on masks that are
// not contiguous, overlap or exceed the pixel size.
void ReadMasks(const TSource& src, TBmpLayout& l) {
  std::array<uint32_t, 3> masks = l.bitCount == 16 ? std::array<uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                                   : std::array<uint32_t, 3>{0xFF0000, 0xFF00, 0xFF};
  if (l.compression == kBiBitFields || l.compression == kBiAlphaBitFields) {
    const uint64_t at = kFileHeaderSize + 40;  // after or inside the header
    src.Need(at, 12);
    for (int i = 0; i < 3; ++i) masks[i] = src.U32(at + 4 * i);
  }
  const uint64_t limit = l.bitCount == 16 ? 0xFFFF : 0xFFFFFFFF;
  bool valid = (masks[0] & masks[1]) == 0 && (masks[0] & masks[2]) == 0 && (masks[1] & masks[2]) == 0;
  for (int i = 0; i < 3; ++i) valid = valid && masks[i] <= limit && MakeChannel(masks[i], l.channels[i]);
  if (!valid) src.Fail("BMP file has invalid colour bit fields");
}

// Reads the colour table of a 1 to 8-bit picture: clrUsed entries (all
// 2^bits when 0, at most 2^bits), 3 bytes each after a core header and 4
// otherwise. A core header has no count; its table ends at the pixel data
// when that comes earlier. Throws PictureError when the table is cut off.
void ReadPalette(const TSource& src, TBmpLayout& l) {
  const bool core = l.headerSize == 12;
  const uint64_t entrySize = core ? 3 : 4;
  const uint64_t start = kFileHeaderSize + l.headerSize;
  const uint64_t full = uint64_t(1) << l.bitCount;
  uint64_t count = (l.colorsUsed == 0 || l.colorsUsed > full) ? full : l.colorsUsed;
  if (core && l.dataOffset >= start) count = std::min(count, (l.dataOffset - start) / entrySize);
  src.Need(start, count * entrySize);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = src.data + start + i * entrySize;
    l.palette[i] = TBgr{e[0], e[1], e[2]};
  }
}

void Put(uint8_t* p, TBgr c) {
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
}

// One uncompressed row of `l.width` pixels from `in` to the BGR row `out`.
void DecodeRow(const TBmpLayout& l, const uint8_t* in, uint8_t* out) {
  const int w = l.width;
  switch (l.bitCount) {
    case 24:
      std::memcpy(out, in, 3 * std::size_t(w));
      return;
    case 16:
      for (int x = 0; x < w; ++x, out += 3) {
        const uint32_t v = in[2 * x] | uint32_t(in[2 * x + 1]) << 8;
        Put(out, TBgr{l.channels[2].Scale(v), l.channels[1].Scale(v), l.channels[0].Scale(v)});
      }
      return;
    case 32:
      for (int x = 0; x < w; ++x, out += 3, in += 4) {
        const uint32_t v = in[0] | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
        Put(out, TBgr{l.channels[2].Scale(v), l.channels[1].Scale(v), l.channels[0].Scale(v)});
      }
      return;
    default: {  // 1, 2, 4 or 8 bits: palette indexes, leftmost pixel in the high bits
      const unsigned bits = l.bitCount, mask = (1u << bits) - 1;
      for (int x = 0; x < w; ++x, out += 3) {
        const std::size_t bit = std::size_t(x) * bits;
        const unsigned index = (in[bit / 8] >> (8 - bits - bit % 8)) & mask;
        Put(out, l.palette[index]);
      }
    }
  }
}

// Bytes in one uncompressed row: whole 32-bit words.
uint64_t RowBytes(const TBmpLayout& l) { return (uint64_t(l.width) * l.bitCount + 31) / 32 * 4; }

// Decodes uncompressed rows, which ReadBmp has found to lie in the data.
void DecodeRows(const TSource& src, const TBmpLayout& l, Bitmap24& picture) {
  const uint64_t rowBytes = RowBytes(l);
  for (int r = 0; r < l.height; ++r) {
    const int y = l.topDown ? r : l.height - 1 - r;
    DecodeRow(l, src.data + l.dataOffset + uint64_t(r) * rowBytes, picture.ScanLine(y));
  }
}

// Draws RLE8 or RLE4 data, bottom row first, onto a black picture. Runs
// are clipped to the picture; decoding ends at end-of-bitmap, at the end of
// the data (the rest stays black), or when a move leaves the picture.
// Every step consumes input, so the work is bounded by the data length.
void DecodeRle(const TSource& src, const TBmpLayout& l, Bitmap24& picture) {
  std::memset(picture.Bits(), 0, picture.Stride() * std::size_t(picture.Height()));
  const bool rle4 = l.compression == kBiRle4;
  const uint8_t* p = src.data + l.dataOffset;
  const uint8_t* const end = src.data + src.size;
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  const auto put = [&](unsigned index) {
    if (x < l.width && y < l.height) Put(picture.ScanLine(int(l.height - 1 - y)) + 3 * x, l.palette[index]);
    ++x;
  };
  while (end - p >= 2 && y < l.height) {
    const unsigned count = p[0], value = p[1];
    p += 2;
    if (count > 0) {  // a run of one index (RLE4: two alternating indexes)
      for (unsigned i = 0; i < count && x < l.width; ++i)
        put(rle4 ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta: move right and up
      if (end - p < 2) break;
      x += p[0];
      y += p[1];
      p += 2;
    } else {  // absolute run of `value` indexes, padded to a 16-bit boundary
      const std::size_t bytes = rle4 ? (value + 1) / 2 : value;
      const std::size_t available = std::min<std::size_t>(bytes, std::size_t(end - p));
      for (unsigned i = 0; i < value && (rle4 ? i / 2 : i) < available && x < l.width; ++i)
        put(rle4 ? (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15) : p[i]);
      p += std::min<std::size_t>((bytes + 1) & ~std::size_t(1), std::size_t(end - p));
    }
  }
}

// Reads a whole regular file of at most kMaxFileBytes. Throws PictureError.
// The bytes of a file, not cleared before they are read into (a large
// file's on huge pages, TAlignedAllocator).
struct TFileBytes {
  TAlignedBuffer<uint8_t> data;
  std::size_t size = 0;
};

TFileBytes LoadFile(const std::string& path) {
  uint64_t fileSize = 0;
  TFilePtr file = OpenInputFile(path, fileSize);
  if (fileSize > kMaxFileBytes) throw PictureError("File too large: " + path);
  TFileBytes bytes;
  try {
    bytes.data = TAlignedBuffer<uint8_t>(std::max<std::size_t>(1, std::size_t(fileSize)));
  } catch (const std::bad_alloc&) {
    throw PictureError("Not enough memory to read " + path);
  }
  errno = 0;
  const std::size_t got = std::fread(bytes.data.data(), 1, std::size_t(fileSize), file.get());
  if (got != fileSize && std::ferror(file.get()))
    throw PictureError("Cannot read " + path + ": " + std::strerror(errno ? errno : EIO));
  bytes.size = got;  // a file that shrank meanwhile reads as truncated
  return bytes;
}

// Reads a BMP from memory; `name` ("" for none) goes into the messages.
Bitmap24 ReadBmp(const uint8_t* data, std::size_t size, const std::string& name) {
  const TSource src{data, size, name};
  TBmpLayout l = ReadHeaders(src);
  CheckFormat(src, l);
  if (l.bitCount == 16 || l.bitCount == 32) ReadMasks(src, l);
  if (l.bitCount <= 8) ReadPalette(src, l);
  if (l.dataOffset > src.size) src.Fail("BMP file is truncated");
  if (l.dataOffset < kFileHeaderSize + l.headerSize)
    src.Fail("BMP file has an invalid pixel data offset " + std::to_string(l.dataOffset));
  // CheckFormat has bounded width x height, so this product cannot overflow.
  if (l.compression == kBiRgb || l.compression == kBiBitFields || l.compression == kBiAlphaBitFields) {
    if (RowBytes(l) * uint64_t(l.height) > src.size - l.dataOffset) src.Fail("BMP file is truncated");
  }
  const bool rle = l.compression == kBiRle8 || l.compression == kBiRle4;
  Bitmap24 picture;
  try {
    // Uncompressed rows give every pixel; RLE data clears its picture.
    picture = Bitmap24::Unfilled(l.width, l.height);
  } catch (const std::bad_alloc&) {
    src.Fail("Not enough memory for a picture of " + std::to_string(l.width) + " x " +
             std::to_string(l.height) + " pixels");
  }
  if (rle)
    DecodeRle(src, l, picture);
  else
    DecodeRows(src, l, picture);
  return picture;
}

}  // namespace

Bitmap24 ReadBmpMemory(const uint8_t* data, std::size_t size) { return ReadBmp(data, size, ""); }

Bitmap24 ReadBmpFile(const std::string& path) {
  const TFileBytes bytes = LoadFile(path);
  return ReadBmp(bytes.data.data(), bytes.size, path);
}
