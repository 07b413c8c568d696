// Writing pictures: uncompressed 24-bit BMP here, and the choice between
// BMP and JPEG by the output name's extension.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "JobKind.h"
#include "PictureFiles.h"
#include "SafeFile.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
// No physical size is claimed: 0 pixels per metre, like the JFIF density
// of our JPEG output (aspect ratio 1:1, no unit).
constexpr uint32_t kPixelsPerMetre = 0;

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// BITMAPFILEHEADER and BITMAPINFOHEADER for a bottom-up 24-bit picture
// without colour table, little-endian byte by byte.
std::vector<uint8_t> BmpHeaders(int width, int height, uint32_t imageBytes) {
  std::vector<uint8_t> h;
  h.reserve(kFileHeaderSize + kInfoHeaderSize);
  h.push_back('B');
  h.push_back('M');
  PutU32(h, kFileHeaderSize + kInfoHeaderSize + imageBytes);  // bfSize
  PutU32(h, 0);                                               // bfReserved1, 2
  PutU32(h, kFileHeaderSize + kInfoHeaderSize);               // bfOffBits
  PutU32(h, kInfoHeaderSize);                                 // biSize
  PutU32(h, uint32_t(width));
  PutU32(h, uint32_t(height));  // positive: rows bottom-up
  PutU16(h, 1);                 // biPlanes
  PutU16(h, 24);                // biBitCount
  PutU32(h, 0);                 // biCompression = BI_RGB
  PutU32(h, imageBytes);        // biSizeImage
  PutU32(h, kPixelsPerMetre);
  PutU32(h, kPixelsPerMetre);
  PutU32(h, 0);  // biClrUsed
  PutU32(h, 0);  // biClrImportant
  return h;
}

// Writes `size` bytes to the safe file's stream; throws PictureError naming
// `path` when the stream refuses them (disk full, I/O error).
void WriteAll(TSafeFile& file, const void* data, std::size_t size, const std::string& path) {
  errno = 0;
  if (std::fwrite(data, 1, size, file.Stream()) != size) {
    const int error = errno ? errno : EIO;
    throw PictureError("Cannot write " + path + ": " + std::strerror(error));
  }
}

}  // namespace

std::string UpperExtension(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return "";
  const std::size_t sep = name.find_last_of("/\\:");
  if (sep != std::string::npos && sep > dot) return "";
  std::string ext = name.substr(dot);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

// Writes `picture` as a 24-bit BMP through a safe file: the target appears
// complete or not at all. Throws PictureError for an empty picture, one too
// big for the format's 32-bit sizes, or any write failure.
void WriteBmpFile(const Bitmap24& picture, const std::string& path) {
  if (picture.Empty()) throw PictureError("Cannot write an empty picture: " + path);
  WriteBmpFile(picture, OpenPictureFile(path), path);
}

void WriteBmpFile(const Bitmap24& picture, std::unique_ptr<TSafeFile> file, const std::string& path) {
  if (picture.Empty()) throw PictureError("Cannot write an empty picture: " + path);
  const std::size_t stride = Bitmap24::StrideFor(picture.Width());
  const uint64_t imageBytes = uint64_t(stride) * uint64_t(picture.Height());
  if (imageBytes > UINT32_MAX - kFileHeaderSize - kInfoHeaderSize)
    throw PictureError("Picture too large for a BMP file: " + path);
  try {
    const std::vector<uint8_t> headers = BmpHeaders(picture.Width(), picture.Height(), uint32_t(imageBytes));
    WriteAll(*file, headers.data(), headers.size(), path);
    // Bitmap24 rows are padded exactly as BMP rows; the padding bytes are
    // written as zeros so equal pictures give equal files. Rows go out in
    // blocks of about 256 KiB: a few large writes rather than one per
    // stream buffer (a 1920 x 1080 picture took 1,519 writes of 4 KiB), in
    // a block small enough to cost few page faults.
    const std::size_t rows = std::max<std::size_t>(1, (std::size_t(256) << 10) / stride);
    std::vector<uint8_t> block(std::min<std::size_t>(rows, std::size_t(picture.Height())) * stride, 0);
    const std::size_t used = 3 * std::size_t(picture.Width());
    for (int y = picture.Height() - 1; y >= 0;) {
      std::size_t n = 0;
      for (; n < rows && y >= 0; ++n, --y) std::memcpy(block.data() + n * stride, picture.ScanLine(y), used);
      WriteAll(*file, block.data(), n * stride, path);
    }
    file->Commit();
  } catch (const PictureError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw PictureError(e.what());
  }
}

std::unique_ptr<TSafeFile> OpenPictureFile(const std::string& path) {
  try {
    return std::make_unique<TSafeFile>(path);
  } catch (const std::runtime_error& e) {
    throw PictureError(e.what());
  }
}

void WritePicture(const Bitmap24& picture, const std::string& outputName) {
  WritePicture(picture, OpenPictureFile(outputName), outputName);
}

void WritePicture(const Bitmap24& picture, std::unique_ptr<TSafeFile> file, const std::string& outputName) {
  if (PictureOutputFormat(outputName) == TPictureFormat::Bmp)
    WriteBmpFile(picture, std::move(file), outputName);
  else
    WriteJpegFile(picture, std::move(file), outputName, 70);
}
