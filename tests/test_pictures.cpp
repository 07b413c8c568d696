// Picture files: the BMP reader on fixtures written here byte by byte, the
// BMP and JPEG writers (through the real libjpeg), the choice of format by
// extension and the safe replacement of files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// jpeglib.h wants FILE and size_t declared before it.
#include <jpeglib.h>

#include "FileBytes.h"
#include "PictureFiles.h"
#include "SafeFile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// This host's name, as the safe file puts it into temporary names.
std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// ---- Fixture helpers ----

// Little-endian byte writer for hand-made files.
struct TBytes {
  Bytes data;
  TBytes& U8(unsigned v) {
    data.push_back(uint8_t(v));
    return *this;
  }
  TBytes& U16(unsigned v) { return U8(v & 0xFF).U8(v >> 8 & 0xFF); }
  TBytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  TBytes& Raw(const Bytes& b) {
    data.insert(data.end(), b.begin(), b.end());
    return *this;
  }
  void PatchU32(std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = uint8_t(v >> (8 * i));
  }
};

// What goes into a fixture BMP. Colours are 0xRRGGBB.
struct TBmpLayout {
  uint32_t headerSize = 40;
  int32_t width = 0, height = 0;
  uint16_t bits = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;
  std::vector<uint32_t> masks;  // R, G, B[, A]: after a 40-byte header, else inside it
  uint32_t colorsUsed = 0;
  Bytes pixels;  // pixel data as stored
};

TBmpLayout Layout(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0,
                  uint32_t headerSize = 40) {
  TBmpLayout s;
  s.headerSize = headerSize;
  s.width = width;
  s.height = height;
  s.bits = bits;
  s.compression = compression;
  return s;
}

Bytes MakeBmp(const TBmpLayout& s) {
  TBytes b;
  b.U8('B').U8('M').U32(0).U32(0).U32(0).U32(s.headerSize);
  if (s.headerSize == 12) {
    b.U16(uint16_t(s.width)).U16(uint16_t(s.height)).U16(1).U16(s.bits);
  } else {
    b.U32(uint32_t(s.width)).U32(uint32_t(s.height)).U16(1).U16(s.bits).U32(s.compression);
    b.U32(uint32_t(s.pixels.size())).U32(2835).U32(2835).U32(s.colorsUsed).U32(0);
    if (s.headerSize == 40) {
      for (uint32_t m : s.masks) b.U32(m);
    } else {
      for (std::size_t i = 0; i < 4; ++i) b.U32(i < s.masks.size() ? s.masks[i] : 0);
      while (b.data.size() < 14 + s.headerSize) b.U8(0);
    }
  }
  for (uint32_t c : s.palette) {
    b.U8(c & 0xFF).U8(c >> 8 & 0xFF).U8(c >> 16 & 0xFF);
    if (s.headerSize != 12) b.U8(0);
  }
  b.PatchU32(10, uint32_t(b.data.size()));
  b.Raw(s.pixels);
  b.PatchU32(2, uint32_t(b.data.size()));
  return b.data;
}

// Rows of values (in file order) packed as BMP pixel data: 1-8 bits from
// the high bits down, 16 and 32 bits little-endian, 24 bits as B, G, R of
// 0xRRGGBB; every row padded to 4 bytes.
Bytes PackRows(int bits, const std::vector<std::vector<uint32_t>>& rows) {
  Bytes out;
  for (const auto& row : rows) {
    Bytes r((row.size() * bits + 31) / 32 * 4, 0);
    for (std::size_t x = 0; x < row.size(); ++x) {
      const uint32_t v = row[x];
      if (bits <= 8) r[x * bits / 8] |= uint8_t(v << (8 - bits - x * bits % 8));
      for (int i = 0; bits > 8 && i < bits / 8; ++i) r[x * (bits / 8) + i] = uint8_t(v >> (8 * i));
    }
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

uint32_t PaletteColor(unsigned i) {
  return ((i * 53 + 7) & 0xFF) << 16 | ((i * 97 + 31) & 0xFF) << 8 | ((i * 23 + 200) & 0xFF);
}

// The picture as rows of 0xRRGGBB, for readable failure messages.
std::string Describe(const Bitmap24& p) {
  std::string s = std::to_string(p.Width()) + "x" + std::to_string(p.Height()) + "\n";
  char hex[8];
  for (int y = 0; y < p.Height(); ++y, s += '\n')
    for (int x = 0; x < p.Width(); ++x) {
      const uint32_t v = p.Pixel(x, y);
      std::snprintf(hex, sizeof hex, "%06X ", (v & 0xFF) << 16 | (v & 0xFF00) | v >> 16);
      s += hex;
    }
  return s;
}

// A picture from rows of 0xRRGGBB, top row first.
Bitmap24 Picture(const std::vector<std::vector<uint32_t>>& rows) {
  Bitmap24 p(int(rows[0].size()), int(rows.size()));
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) {
      const uint32_t c = rows[y][x];
      p.SetPixel(x, y, (c >> 16) | (c & 0xFF00) | (c & 0xFF) << 16);
    }
  return p;
}

Bitmap24 ReadBmp(const Bytes& b) { return ReadBmpMemory(b.data(), b.size()); }

// The message of the PictureError that `read` throws, or a note that none came.
template <class F>
std::string ErrorOf(F read) {
  try {
    read();
  } catch (const PictureError& e) {
    return e.what();
  }
  return "(no PictureError)";
}

// A fresh folder under the test temp folder, removed by the fixture.
class PictureFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "orvalo-pictures-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern + "/";
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename());
    return names;
  }
  std::string Dir;
};

// A 5x3 picture with distinct colours and some noise.
Bitmap24 Sample(int width = 5, int height = 3) {
  Bitmap24 p(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.SetPixel(x, y, PaletteColor(unsigned(x * 7 + y * 13)));
  return p;
}

}  // namespace

// ---- BMP reader: variants ----

TEST(BmpReader, ReadsPaletteVariants) {
  struct Case {
    const char* name;
    uint32_t header;
    uint16_t bits;
    bool topDown;
  };
  const Case cases[] = {{"1-bit", 40, 1, false},
                        {"2-bit", 40, 2, false},
                        {"4-bit", 40, 4, false},
                        {"8-bit", 40, 8, false},
                        {"8-bit top-down", 40, 8, true},
                        {"4-bit core header", 12, 4, false},
                        {"8-bit core header", 12, 8, false},
                        {"8-bit V5 header", 124, 8, false},
                        {"1-bit V4 header", 108, 1, false}};
  const int w = 11, h = 3;  // odd width: partial bytes and row padding
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned colours = 1u << c.bits;
    TBmpLayout s = Layout(w, c.topDown ? -h : h, c.bits, 0, c.header);
    for (unsigned i = 0; i < colours; ++i) s.palette.push_back(PaletteColor(i));
    std::vector<std::vector<uint32_t>> indexes(h), colors(h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned index = (x * 3 + y * 5) % colours;
        indexes[c.topDown ? y : h - 1 - y].push_back(index);
        colors[y].push_back(PaletteColor(index));
      }
    s.pixels = PackRows(c.bits, indexes);
    EXPECT_EQ(Describe(ReadBmp(MakeBmp(s))), Describe(Picture(colors)));
  }
}

TEST(BmpReader, PaletteIndexBeyondColourTableIsBlack) {
  TBmpLayout s = Layout(3, 1, 8);
  s.palette = {0xFF0000, 0x00FF00};
  s.colorsUsed = 2;
  s.pixels = PackRows(8, {{1, 2, 255}});
  EXPECT_EQ(Describe(ReadBmp(MakeBmp(s))), Describe(Picture({{0x00FF00, 0, 0}})));
}

// Direct colour: six stored values (a 3x2 picture, top row first) and the
// colours they must give. n-bit fields scale by (v * 255 + max / 2) / max.
TEST(BmpReader, ReadsDirectColourVariants) {
  struct Case {
    const char* name;
    TBmpLayout layout;
    std::vector<uint32_t> raw, want;
  };
  const auto masked = [](TBmpLayout s, std::vector<uint32_t> masks) {
    s.masks = std::move(masks);
    return s;
  };
  const std::vector<uint32_t> plain = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0, 0xFFFFFF};
  const Case cases[] = {
      {"24-bit", Layout(3, 2, 24), plain, plain},
      {"24-bit top-down", Layout(3, -2, 24), plain, plain},
      {"16-bit default 5-5-5",
       Layout(3, 2, 16),
       {0x7C00, 0x03E0, 0x001F, 0x4210, 0x8000, 0x0421},
       {0xFF0000, 0x00FF00, 0x0000FF, 0x848484, 0, 0x080808}},
      {"16-bit 5-6-5 bit fields",
       masked(Layout(3, 2, 16, 3), {0xF800, 0x07E0, 0x001F}),
       {0xF800, 0x07E0, 0x001F, 0x8410, 0x0020, 0xFFFF},
       {0xFF0000, 0x00FF00, 0x0000FF, 0x848284, 0x000400, 0xFFFFFF}},
      {"16-bit 4-4-4 V4 header with alpha",
       masked(Layout(3, 2, 16, 3, 108), {0x0F00, 0x00F0, 0x000F, 0xF000}),
       {0x0F00, 0xF0F0, 0x000F, 0x0123, 0xFFFF, 0},
       {0xFF0000, 0x00FF00, 0x0000FF, 0x112233, 0xFFFFFF, 0}},
      {"32-bit default", Layout(3, 2, 32), {0xFF0000, 0xAB00FF00, 0xFF, 0x123456, 0, 0xFFFFFF}, plain},
      {"32-bit bit fields, red low, V5 header",
       masked(Layout(3, 2, 32, 3, 124), {0xFF, 0xFF00, 0xFF0000, 0xFF000000}),
       {0xFF, 0xFF00, 0xFF0000, 0x563412, 0xFF000000, 0xFFFFFF},
       plain},
      {"32-bit 10-10-10 alpha bit fields",
       masked(Layout(3, 2, 32, 6), {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}),
       {0x3FF00000, 0xFFC00, 0x3FF, 0x20080200, 0xC0000000, 0x3FFFFFFF},
       {0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0, 0xFFFFFF}},
      {"32-bit bit fields in V3 header", masked(Layout(3, 2, 32, 3, 56), {0xFF0000, 0xFF00, 0xFF}), plain,
       plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBmpLayout s = c.layout;
    const std::vector<uint32_t> top(&c.raw[0], &c.raw[3]), bottom(&c.raw[3], &c.raw[6]);
    s.pixels = PackRows(s.bits, s.height < 0 ? std::vector{top, bottom} : std::vector{bottom, top});
    const Bitmap24 want = Picture({{c.want[0], c.want[1], c.want[2]}, {c.want[3], c.want[4], c.want[5]}});
    EXPECT_EQ(Describe(ReadBmp(MakeBmp(s))), Describe(want));
  }
}

// RLE8, bottom row first: encoded runs, an odd absolute run with its pad
// byte, end of line, a delta that skips a row, a run past the right edge,
// and data that stops without end-of-bitmap. Undrawn pixels are black,
// not palette entry 0, and a clipped run never wraps into another row.
TEST(BmpReader, DecodesRle8) {
  const Bytes rle = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0,  // row 0: 1 1 1 | 2 3 4 | EOL
                     0, 2, 2, 1,                    // delta (+2, +1): row 1 stays undrawn
                     2, 0, 5, 4, 0, 0,              // row 2 from x 2: 0 0, then 4 4 clipped
                     0, 2, 5, 0, 8, 3};             // delta to (5, 3), 3 clipped; no EOB
  TBmpLayout s = Layout(6, 4, 8, 1);
  s.pixels = rle;
  for (unsigned i = 0; i < 256; ++i) s.palette.push_back(PaletteColor(i));
  const uint32_t p0 = PaletteColor(0), p1 = PaletteColor(1), p2 = PaletteColor(2), p3 = PaletteColor(3),
                 p4 = PaletteColor(4);
  const Bitmap24 want =
      Picture({{0, 0, 0, 0, 0, p3}, {0, 0, p0, p0, p4, p4}, {0, 0, 0, 0, 0, 0}, {p1, p1, p1, p2, p3, p4}});
  EXPECT_EQ(Describe(ReadBmp(MakeBmp(s))), Describe(want));
}

// RLE4: an encoded run alternates its two indexes; an absolute run of five
// takes three bytes and a pad byte.
TEST(BmpReader, DecodesRle4) {
  const Bytes rle = {5, 0x12, 0,    0,              // row 0: 1 2 1 2 1, EOL
                     0, 5,    0x34, 0x56, 0x70, 0,  // row 1: 3 4 5 6 7 + pad
                     0, 1};                         // end of bitmap
  TBmpLayout s = Layout(5, 2, 4, 2);
  s.pixels = rle;
  for (unsigned i = 0; i < 16; ++i) s.palette.push_back(PaletteColor(i));
  const auto c = PaletteColor;
  const Bitmap24 want = Picture({{c(3), c(4), c(5), c(6), c(7)}, {c(1), c(2), c(1), c(2), c(1)}});
  EXPECT_EQ(Describe(ReadBmp(MakeBmp(s))), Describe(want));
}

// ---- BMP reader: refusals ----

TEST(BmpReader, RefusesMalformedFilesWithAMessage) {
  TBmpLayout good = Layout(4, 2, 24);
  good.pixels = Bytes(24, 0x40);
  const Bytes valid = MakeBmp(good);
  const auto sized = [&](int32_t width, int32_t height, uint16_t bits = 24, uint32_t comp = 0) {
    TBmpLayout s = Layout(width, height, bits, comp);
    s.pixels = good.pixels;
    return MakeBmp(s);
  };
  const auto masked = [&](uint16_t bits, std::vector<uint32_t> masks) {
    TBmpLayout s = Layout(4, 2, bits, 3);
    s.masks = std::move(masks);
    s.pixels = Bytes(32, 0);
    return MakeBmp(s);
  };
  const auto patched = [&](std::size_t at, uint32_t v) {
    TBytes b{valid};
    b.PatchU32(at, v);
    return b.data;
  };
  TBmpLayout cutPalette = Layout(4, 2, 8);
  cutPalette.colorsUsed = 256;
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  const Case cases[] = {
      {"empty", {}, "Not a BMP file"},
      {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "Not a BMP file"},
      {"header cut off", Bytes(valid.begin(), valid.begin() + 30), "BMP file is truncated"},
      {"pixels one byte short", Bytes(valid.begin(), valid.end() - 1), "BMP file is truncated"},
      {"bfOffBits beyond the end", patched(10, 5000), "BMP file is truncated"},
      {"bfOffBits inside the headers", patched(10, 20), "invalid pixel data offset 20"},
      {"70000 x 70000", sized(70000, 70000),
       "Picture too large: 70000 x 70000 pixels (limit 128 megapixels)"},
      {"70000 x 70000 RLE8", sized(70000, 70000, 8, 1), "Picture too large"},
      {"10000 x 10000 in 78 bytes", sized(10000, 10000), "BMP file is truncated"},
      {"width 0", sized(0, 2), "invalid width 0"},
      {"negative width", sized(-4, 2), "invalid width -4"},
      {"height 0", sized(4, 0), "invalid height 0"},
      {"7 bits a pixel", sized(4, 2, 7), "unsupported bit count 7"},
      {"planes 2", patched(26, 0x00180002), "invalid plane count 2"},
      {"header size 20", patched(14, 20), "Unsupported BMP header size 20"},
      {"compression 9", sized(4, 2, 24, 9), "unknown compression 9"},
      {"JPEG inside", sized(4, 2, 24, 4), "JPEG or PNG"},
      {"RLE8 at 24 bits", sized(4, 2, 24, 1), "compression 1 with 24 bits"},
      {"RLE top-down", sized(4, -2, 8, 1), "RLE-compressed and top-down"},
      {"gapped bit field", masked(16, {0xF0F, 0xF0, 0}), "invalid colour bit fields"},
      {"overlapping bit fields", masked(32, {0xFF, 0xFF, 0xFF00}), "invalid colour bit fields"},
      {"bit field beyond 16 bits", masked(16, {0x1F0000, 0x7E0, 0x1F}), "invalid colour bit fields"},
      {"colour table cut off", MakeBmp(cutPalette), "BMP file is truncated"},
  };
  for (const Case& c : cases) {
    const std::string message = ErrorOf([&] { ReadBmp(c.file); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
  }
}

// Every single-byte change to the headers and start of the data of a few
// fixtures ends as a picture or a PictureError (the sanitizer build checks
// that no read strays). The size fields are left alone: the refusal table
// covers them, and a large RLE picture only costs time here.
TEST(BmpReader, SurvivesEveryHeaderByteChange) {
  std::vector<Bytes> fixtures;
  TBmpLayout rle = Layout(6, 4, 8, 1);
  rle.palette = {1, 2, 3};
  rle.colorsUsed = 3;
  rle.pixels = {3, 1, 0, 3, 2, 3, 4, 0, 0, 2, 2, 1, 8, 3, 0, 1};
  TBmpLayout core = Layout(5, 2, 4, 0, 12);
  core.palette = std::vector<uint32_t>(16, 0x102030);
  core.pixels = Bytes(8, 0x5A);
  TBmpLayout v5 = Layout(3, 2, 16, 3, 124);
  v5.masks = {0xF800, 0x7E0, 0x1F};
  v5.pixels = Bytes(16, 0xA5);
  for (const TBmpLayout& s : {rle, core, v5}) fixtures.push_back(MakeBmp(s));
  for (const Bytes& original : fixtures)
    for (std::size_t at = 0; at < std::min<std::size_t>(original.size(), 200); ++at) {
      if (at >= 18 && at < 26) continue;
      for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        Bytes b = original;
        b[at] = value;
        try {
          const Bitmap24 p = ReadBmp(b);
          EXPECT_LE(static_cast<long long>(p.Width()) * p.Height(), kMaxPicturePixels);
        } catch (const PictureError&) {
        }
      }
    }
}

TEST_F(PictureFiles, ReadBmpFileNamesThePathInItsMessages) {
  const std::string missing = Dir + "missing.bmp";
  EXPECT_EQ(ErrorOf([&] { ReadBmpFile(missing); }), "Cannot open " + missing + ": No such file or directory");
  EXPECT_EQ(ErrorOf([&] { ReadBmpFile(Dir); }), "Not a file: " + Dir);
  WriteBytes<Bytes>(Dir + "short.bmp", {'B', 'M', 1, 2});
  EXPECT_EQ(ErrorOf([&] { ReadBmpFile(Dir + "short.bmp"); }), "BMP file is truncated: " + Dir + "short.bmp");
}

// ---- BMP writer ----

TEST_F(PictureFiles, WriteBmpFileLaysOutHeadersAndRows) {
  const Bitmap24 picture = Picture({{0x010203, 0x040506, 0x070809}, {0x0A0B0C, 0x0D0E0F, 0x101112}});
  WriteBmpFile(picture, Dir + "a.bmp");
  const Bytes b = FileBytes<Bytes>(Dir + "a.bmp");
  ASSERT_EQ(b.size(), 54u + 2 * 12);  // 3 pixels take 9 bytes, padded to 12
  TBytes headers;
  headers.U8('B').U8('M').U32(78).U32(0).U32(54);  // file size, reserved, offset of the rows
  headers.U32(40).U32(3).U32(2).U16(1).U16(24);    // info header: positive height = bottom-up
  headers.U32(0).U32(24).U32(0).U32(0);            // BI_RGB, stride x height, no resolution
  headers.U32(0).U32(0);                           // no colour table
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 54), headers.data);
  const Bytes bottomRow = {0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0x12, 0x11, 0x10, 0, 0, 0};
  EXPECT_EQ(Bytes(b.begin() + 54, b.begin() + 66), bottomRow);
  EXPECT_EQ(b[66], 0x03);  // top row second, blue first
  EXPECT_EQ(Describe(ReadBmpFile(Dir + "a.bmp")), Describe(picture));
}

TEST_F(PictureFiles, WriteBmpFileRoundTripsEveryRowPadding) {
  for (int width : {1, 2, 3, 4, 7}) {
    const Bitmap24 picture = Sample(width, 3);
    WriteBmpFile(picture, Dir + "p.bmp");
    EXPECT_EQ(Describe(ReadBmpFile(Dir + "p.bmp")), Describe(picture)) << width;
  }
}

// ---- JPEG ----

namespace {

// Compresses width x height samples of `components` in `space` with
// libjpeg's defaults at quality 90.
Bytes EncodeJpeg(int width, int height, int components, J_COLOR_SPACE space,
                 uint8_t (*sample)(int x, int y, int c)) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  Bytes row(std::size_t(width) * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) row[std::size_t(x) * components + c] = sample(x, y, c);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes result(out, out + size);
  std::free(out);
  return result;
}

Bitmap24 ReadJpeg(const Bytes& b) { return ReadJpegMemory(b.data(), b.size()); }

// Largest difference of any channel of any pixel.
int MaxDifference(const Bitmap24& a, const Bitmap24& b) {
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < 3 * a.Width(); ++x)
      worst = std::max(worst, std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]));
  return worst;
}

// Sets the size in the first SOF0 marker.
Bytes WithJpegSize(Bytes b, unsigned width, unsigned height) {
  for (std::size_t i = 0; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      b[i + 5] = uint8_t(height >> 8), b[i + 6] = uint8_t(height);
      b[i + 7] = uint8_t(width >> 8), b[i + 8] = uint8_t(width);
      break;
    }
  return b;
}

}  // namespace

// Quality 70 scales the example tables of the JPEG standard (Annex K) by
// 60%, rounded and clamped to 1..255; the file is baseline, not progressive.
TEST_F(PictureFiles, WriteJpegFileIsBaselineWithQuality70Tables) {
  // clang-format off
  static const unsigned kLuma[64] = {
      16, 11, 10, 16,  24,  40,  51,  61,
      12, 12, 14, 19,  26,  58,  60,  55,
      14, 13, 16, 24,  40,  57,  69,  56,
      14, 17, 22, 29,  51,  87,  80,  62,
      18, 22, 37, 56,  68, 109, 103,  77,
      24, 35, 55, 64,  81, 104, 113,  92,
      49, 64, 78, 87, 103, 121, 120, 101,
      72, 92, 95, 98, 112, 100, 103,  99};
  static const unsigned kChroma[64] = {
      17, 18, 24, 47, 99, 99, 99, 99,
      18, 21, 26, 66, 99, 99, 99, 99,
      24, 26, 56, 99, 99, 99, 99, 99,
      47, 66, 99, 99, 99, 99, 99, 99,
      99, 99, 99, 99, 99, 99, 99, 99,
      99, 99, 99, 99, 99, 99, 99, 99,
      99, 99, 99, 99, 99, 99, 99, 99,
      99, 99, 99, 99, 99, 99, 99, 99};
  // clang-format on
  WriteJpegFile(Sample(40, 24), Dir + "q.jpg");
  const Bytes b = FileBytes<Bytes>(Dir + "q.jpg");
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, b.data(), b.size());
  ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
  EXPECT_FALSE(cinfo.progressive_mode);
  EXPECT_FALSE(cinfo.arith_code);
  EXPECT_TRUE(cinfo.saw_JFIF_marker);
  EXPECT_EQ(cinfo.image_width, 40u);
  EXPECT_EQ(cinfo.num_components, 3);
  const unsigned* tables[2] = {kLuma, kChroma};
  for (int t = 0; t < 2; ++t) {
    ASSERT_NE(cinfo.quant_tbl_ptrs[t], nullptr);
    for (int i = 0; i < 64; ++i) {
      const unsigned want = std::clamp((tables[t][i] * 60 + 50) / 100, 1u, 255u);
      EXPECT_EQ(cinfo.quant_tbl_ptrs[t]->quantval[i], want) << "table " << t << " entry " << i;
    }
  }
  jpeg_destroy_decompress(&cinfo);
}

TEST_F(PictureFiles, JpegRoundTripKeepsSizeAndFlatColours) {
  const Bitmap24 flat = Picture(std::vector(16, std::vector<uint32_t>(24, 0x3366CC)));
  WriteJpegFile(flat, Dir + "f.jpg");
  const Bitmap24 back = ReadJpegFile(Dir + "f.jpg");
  ASSERT_EQ(back.Width(), 24);
  ASSERT_EQ(back.Height(), 16);
  EXPECT_LE(MaxDifference(back, flat), 3);
}

TEST(JpegReader, GrayJpegGivesThreeEqualChannels) {
  const Bytes gray = EncodeJpeg(32, 8, 1, JCS_GRAYSCALE, [](int x, int, int) { return uint8_t(x * 8); });
  const Bitmap24 p = ReadJpeg(gray);
  ASSERT_EQ(p.Width(), 32);
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) {
      const uint8_t* px = p.ScanLine(y) + 3 * x;
      ASSERT_TRUE(px[0] == px[1] && px[1] == px[2]) << x << "," << y;
      EXPECT_NEAR(px[0], x * 8, 3) << x << "," << y;
    }
}

// libjpeg marks CMYK files with an Adobe marker, and Adobe's convention
// stores inverted inks: 255 is no ink. Left block: no ink (white); right
// block: full cyan ink only.
TEST(JpegReader, CmykJpegConvertsWithAdobeInversion) {
  const Bytes cmyk =
      EncodeJpeg(16, 8, 4, JCS_CMYK, [](int x, int, int c) { return uint8_t(x >= 8 && c == 0 ? 0 : 255); });
  std::vector<uint32_t> row(8, 0xFFFFFF);
  row.resize(16, 0x00FFFF);
  const Bitmap24 want = Picture(std::vector(8, row));
  EXPECT_LE(MaxDifference(ReadJpeg(cmyk), want), 3);
}

TEST_F(PictureFiles, TruncatedJpegStillGivesAPicture) {
  WriteJpegFile(Sample(64, 64), Dir + "t.jpg");
  const Bytes whole = FileBytes<Bytes>(Dir + "t.jpg");
  const Bytes half(whole.begin(), whole.begin() + whole.size() / 2);
  const Bitmap24 p = ReadJpeg(half);
  EXPECT_EQ(p.Width(), 64);
  EXPECT_EQ(p.Height(), 64);
}

TEST_F(PictureFiles, JpegReaderRefusesWithAMessage) {
  WriteJpegFile(Sample(16, 16), Dir + "s.jpg");
  const Bytes small = FileBytes<Bytes>(Dir + "s.jpg");
  WriteBmpFile(Sample(), Dir + "s.bmp");
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  const Case cases[] = {
      {"empty", {}, "Empty input file"},
      {"garbage", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "Not a JPEG file"},
      {"a BMP", FileBytes<Bytes>(Dir + "s.bmp"), "Not a JPEG file"},
      {"headers cut off", Bytes(small.begin(), small.begin() + 100), "Cannot read JPEG picture"},
      {"65000 x 65000", WithJpegSize(small, 65000, 65000),
       "Picture too large: 65000 x 65000 pixels (limit 128 megapixels)"},
      {"10000 x 10000 in a few hundred bytes", WithJpegSize(small, 10000, 10000),
       "JPEG file is damaged: it declares 10000 x 10000 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = ErrorOf([&] { ReadJpeg(c.file); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  const std::string missing = Dir + "missing.jpg";
  EXPECT_EQ(ErrorOf([&] { ReadJpegFile(missing); }),
            "Cannot open " + missing + ": No such file or directory");
  WriteBytes<Bytes>(Dir + "bad.jpg", {'x', 'y', 'z'});
  EXPECT_NE(ErrorOf([&] { ReadJpegFile(Dir + "bad.jpg"); }).find(": " + Dir + "bad.jpg"), std::string::npos);
}

// ---- Choice of format ----

TEST(UpperExtension, TakesTheLastDotAfterTheLastSeparator) {
  // clang-format off
  const std::pair<const char*, const char*> cases[] = {
      {".bmp", ".BMP"},         {"a.Bmp", ".BMP"},       {"x.jpeg", ".JPEG"},
      {"a.b/c", ""},            {"my.folder/clip", ""},  {"C:x", ""},
      {"C:x.jpg", ".JPG"},      {"a.b\\c", ""},          {"dir\\pic.Avi", ".AVI"},
      {"name.", "."},           {"", ""},                {"noext", ""},
      {"archive.tar.gz", ".GZ"}, {"/a.b/c.d/e.f", ".F"}, {"a.b:c", ""}};
  // clang-format on
  for (const auto& [name, want] : cases) EXPECT_EQ(UpperExtension(name), want) << name;
}

TEST_F(PictureFiles, WritePictureChoosesByExtension) {
  const std::pair<const char*, bool> cases[] = {
      {"a.bmp", true},  {"b.Bmp", true},  {"c.BMP", true}, {"d.jpg", false},     {"e.jpeg", false},
      {"f.avi", false}, {"g.mpg", false}, {"h", false},    {"i.bmp.jpg", false}, {"j.jpg.bmp", true}};
  for (const auto& [name, bmp] : cases) {
    WritePicture(Sample(), Dir + name);
    const Bytes b = FileBytes<Bytes>(Dir + name);
    ASSERT_GE(b.size(), 3u) << name;
    if (bmp)
      EXPECT_TRUE(b[0] == 'B' && b[1] == 'M') << name;
    else
      EXPECT_TRUE(b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) << name;
  }
}

// ---- Safe replacement ----

namespace {

// Lowers the file size limit for its lifetime, so that writes beyond it
// fail with EFBIG as on a full disk (SIGXFSZ ignored meanwhile).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = FOld;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

 private:
  rlimit FOld{};
  void (*FOldHandler)(int);
};

}  // namespace

TEST_F(PictureFiles, WriteIntoAMissingFolderThrowsAndCreatesNothing) {
  const std::string target = Dir + "absent/out";
  for (const std::string ext : {".bmp", ".jpg"}) {
    const std::string message = ErrorOf([&] { WritePicture(Sample(), target + ext); });
    EXPECT_NE(message.find(target + ext), std::string::npos) << message;
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(PictureFiles, FailedWritesLeaveTheTargetAndNoTemporaryFile) {
  const Bytes old = {'o', 'l', 'd'};
  fs::create_directory(Dir + "folder.bmp");
  for (const std::string name : {"keep.bmp", "keep.jpg"}) {
    SCOPED_TRACE(name);
    WriteBytes(Dir + name, old);
    std::string message;
    {
      TFileSizeLimit limit(1000);  // the picture below takes about 30 KB
      message = ErrorOf([&] { WritePicture(Sample(100, 100), Dir + name); });
    }
    EXPECT_NE(message.find("Cannot write " + Dir + name), std::string::npos) << message;
    EXPECT_EQ(FileBytes<Bytes>(Dir + name), old);
  }
  // A target that is a folder is refused before anything is written.
  EXPECT_NE(ErrorOf([&] { WriteBmpFile(Sample(), Dir + "folder.bmp"); }).find("Is a directory"),
            std::string::npos);
  EXPECT_NE(ErrorOf([&] { WriteJpegFile(Sample(), Dir + "folder.bmp"); }).find("Is a directory"),
            std::string::npos);
  EXPECT_TRUE(fs::is_directory(Dir + "folder.bmp"));
  std::vector<std::string> names = Entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder.bmp", "keep.bmp", "keep.jpg"}));
}

// A new file gets the permissions the umask leaves; a replaced one keeps
// its own, and its owner and group when root writes.
TEST_F(PictureFiles, ReplacedFileKeepsItsPermissionsAndOwner) {
  const mode_t mask = umask(0);
  umask(mask);
  struct stat info {};
  WriteBmpFile(Sample(), Dir + "new.bmp");
  ASSERT_EQ(stat((Dir + "new.bmp").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
  for (const mode_t mode : {0600, 0640, 0755}) {
    WriteBytes<Bytes>(Dir + "r.bmp", {'o', 'l', 'd'});
    ASSERT_EQ(chmod((Dir + "r.bmp").c_str(), mode), 0);
    const bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown((Dir + "r.bmp").c_str(), 4321, 8765), 0);
    }
    WritePicture(Sample(), Dir + "r.bmp");
    ASSERT_EQ(stat((Dir + "r.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(info.st_uid, 4321u);
      EXPECT_EQ(info.st_gid, 8765u);
    }
    EXPECT_EQ(Describe(ReadBmpFile(Dir + "r.bmp")), Describe(Sample()));
  }
  if (geteuid() != 0) GTEST_SKIP() << "owners kept by root: not run as root";
}

// What must not be replaced is refused before anything is written, and a
// symbolic link is written through: the file it names is replaced and the
// link stays.
TEST_F(PictureFiles, TargetsThatAreNoPlainWritableFileAreRefusedOrFollowed) {
  const Bytes old = {'o', 'l', 'd'};
  WriteBytes(Dir + "locked.bmp", old);
  ASSERT_EQ(chmod((Dir + "locked.bmp").c_str(), 0444), 0);
  ASSERT_EQ(mkfifo((Dir + "pipe.bmp").c_str(), 0644), 0);
  ASSERT_EQ(symlink("absent.bmp", (Dir + "dangling.bmp").c_str()), 0);
  // A device node like /dev/null; making one needs root.
  const bool device = mknod((Dir + "null.bmp").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  struct TCase {
    std::string Name, Reason;
  };
  std::vector<TCase> cases = {
      {"locked.bmp", geteuid() == 0 ? "the file is read-only" : "Permission denied"},
      {"pipe.bmp", "not a regular file"},
      {"dangling.bmp", "it is a symbolic link to a missing file"},
  };
  if (device) cases.push_back({"null.bmp", "not a regular file"});
  const std::string tooLong(300, 'n');
  cases.push_back({tooLong + ".bmp", "File name too long"});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string message;
    try {
      TSafeFile file(Dir + c.Name);
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
    EXPECT_EQ(message, "Cannot write " + Dir + c.Name + ": " + c.Reason);
    EXPECT_NE(ErrorOf([&] { WritePicture(Sample(), Dir + c.Name); }), "");
  }
  EXPECT_EQ(FileBytes<Bytes>(Dir + "locked.bmp"), old);
  struct stat info {};
  ASSERT_EQ(lstat((Dir + "pipe.bmp").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  if (device) {
    ASSERT_EQ(lstat((Dir + "null.bmp").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
  // Through a link into another folder: that folder's file is replaced.
  fs::create_directory(Dir + "real");
  WriteBytes(Dir + "real/pic.bmp", old);
  ASSERT_EQ(chmod((Dir + "real/pic.bmp").c_str(), 0600), 0);
  ASSERT_EQ(symlink("real/pic.bmp", (Dir + "link.bmp").c_str()), 0);
  WritePicture(Sample(), Dir + "link.bmp");
  EXPECT_TRUE(fs::is_symlink(Dir + "link.bmp"));
  EXPECT_EQ(fs::read_symlink(Dir + "link.bmp"), "real/pic.bmp");
  EXPECT_EQ(Describe(ReadBmpFile(Dir + "real/pic.bmp")), Describe(Sample()));
  ASSERT_EQ(stat((Dir + "real/pic.bmp").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir + "real"), fs::directory_iterator()), 1);
  if (!device) GTEST_SKIP() << "device nodes need root to be made: that case was not run";
}

TEST_F(PictureFiles, SafeFileRemovesItsTemporaryUnlessCommitted) {
  // Both ways of holding the new contents: an unnamed file (nothing in the
  // folder until the commit) and a named one (hidden, carrying the pid).
  for (const bool named : {false, true}) {
    TSafeFile::ForceNamedTemporaries(named);
    {
      TSafeFile file(Dir + "out.bmp");
      std::fputs("data", file.Stream());
      if (named) {
        EXPECT_EQ(fs::path(file.TempPath()).parent_path(), fs::path(Dir + "out.bmp").parent_path());
        // ".out.bmp.orvalo-<host>-<pid>-XXXXXX"
        const std::string name = fs::path(file.TempPath()).filename().string();
        const std::string start = std::string(".out.bmp.orvalo-").append(HostName()).append("-");
        const std::string pid = std::string("-").append(std::to_string(getpid())).append("-");
        EXPECT_EQ(name.rfind(start, 0), 0u) << name;
        EXPECT_NE(name.find(pid), std::string::npos) << name;
        EXPECT_EQ(Entries().size(), 1u);
      } else {
        EXPECT_EQ(file.TempPath(), "");
        EXPECT_TRUE(Entries().empty());
      }
    }
    EXPECT_TRUE(Entries().empty()) << named;
    for (const char* contents : {"data", "newer"}) {  // a new name, then a replacement
      TSafeFile file(Dir + "out.bmp");
      std::fputs(contents, file.Stream());
      file.Commit();
      EXPECT_EQ(Entries(), std::vector<std::string>{"out.bmp"}) << named;
      EXPECT_EQ(FileBytes<std::string>(Dir + "out.bmp"), contents) << named;
    }
    fs::remove(Dir + "out.bmp");
  }
  TSafeFile::ForceNamedTemporaries(false);
}

// Temporary files of this program that no process holds locked are removed
// the next time a file is made in their folder, with one note: at once
// when made on this host, after a week of quiet when made on another (or
// on an unknown one). A locked file and every other name are left alone.
TEST_F(PictureFiles, AbandonedTemporariesAreSweptOnce) {
  const std::string host = HostName();
  const std::vector<std::string> stale = {".a.avi.orvalo-" + host + "-123-Ab12Cd",
                                          ".b.orvalo-" + host + "-1-zzzzzz", ".c.orvalo-far-away-7-Ab12Cd"};
  const std::string locked = ".d.avi.orvalo-" + host + "-123-Ab12Cd";
  const std::vector<std::string> kept = {locked,
                                         ".e.orvalo-far-away-7-Ab12Cd",
                                         ".f.orvalo-123-Ab12Cd",
                                         ".g.orvalo-" + host + "-123-short",
                                         "h.orvalo-" + host + "-123-Ab12Cd",
                                         ".i.bmp.XXXXXX"};
  for (const auto& n : stale) WriteBytes(Dir + n, "x");
  for (const auto& n : kept) WriteBytes(Dir + n, "x");
  // Another host's file untouched for eight days.
  const timespec old[2] = {{time(nullptr) - 8 * 24 * 3600, 0}, {time(nullptr) - 8 * 24 * 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (Dir + stale[2]).c_str(), old, 0), 0);
  // A writer's lock, held through an open file of its own (such locks
  // belong to the open file, so they hold against this process too).
  const int fd = open((Dir + locked).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  std::vector<std::string> notes;
  TSafeFile::SetNoticeSink([&](const std::string& t) { notes.push_back(t); });
  for (int run = 0; run < 2; ++run) TSafeFile(Dir + "out.bmp").Commit();
  TSafeFile::SetNoticeSink([](const std::string& t) { std::fprintf(stderr, "orvalo: %s\n", t.c_str()); });
  close(fd);
  std::vector<std::string> expected = kept;
  expected.push_back("out.bmp");
  std::vector<std::string> found = Entries();
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  EXPECT_EQ(notes,
            std::vector<std::string>{"removed 3 temporary files left by an interrupted run in " + Dir});
}
