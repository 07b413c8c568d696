#pragma once
// Picture files: BMP and JPEG in, BMP and JPEG out, always through the
// 24-bit working form Bitmap24.
//
// Readers throw PictureError with a clear, user-facing message for every
// file they cannot turn into a picture; they never crash, hang or allocate
// from an unchecked header. Writers throw PictureError too, and never leave
// a half-written file under the target name: they write a temporary file
// in the target's folder and rename it over the target when complete.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "Bitmap24.h"

class TSafeFile;

struct PictureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Largest picture a reader accepts: 128 megapixels (ImageMagick's default
// area limit). A header that declares more is refused before any pixel
// memory is allocated.
inline constexpr long long kMaxPicturePixels = 128LL * 1000 * 1000;

// The name's extension in upper case: the text from the last '.' to the
// end, provided that '.' comes after the last '/', '\' and ':'; else "".
std::string UpperExtension(const std::string& name);

// BMP: core (OS/2 1.x), info, V4 and V5 headers; 1, 4, 8-bit palettes,
// RLE4, RLE8, 16 and 32-bit with or without bit fields, 24-bit; bottom-up
// and top-down rows.
Bitmap24 ReadBmpFile(const std::string& path);
Bitmap24 ReadBmpMemory(const uint8_t* data, std::size_t size);

// JPEG through libjpeg-turbo at full size, accurate integer inverse DCT and
// fancy up-sampling. A gray JPEG gives three equal channels. Warnings (a
// truncated but decodable file) still give a picture.
Bitmap24 ReadJpegFile(const std::string& path);
Bitmap24 ReadJpegMemory(const uint8_t* data, std::size_t size);

// The safe file that a picture is written to, made (and the target
// checked) before the picture is: throws PictureError with the reason when
// `path` is refused or its folder cannot take the file.
std::unique_ptr<TSafeFile> OpenPictureFile(const std::string& path);

// 24-bit uncompressed BMP: BITMAPFILEHEADER, BITMAPINFOHEADER, no colour
// table, rows bottom-up padded to 4 bytes. The second form writes to a safe
// file made for `path` earlier (OpenPictureFile) and commits it.
void WriteBmpFile(const Bitmap24& picture, const std::string& path);
void WriteBmpFile(const Bitmap24& picture, std::unique_ptr<TSafeFile> file, const std::string& path);
// Baseline JFIF with libjpeg's default parameters at the given quality.
void WriteJpegFile(const Bitmap24& picture, const std::string& path, int quality = 70);
void WriteJpegFile(const Bitmap24& picture, std::unique_ptr<TSafeFile> file, const std::string& path,
                   int quality = 70);

// ".BMP" (any case) writes BMP; every other extension, none included, JPEG
// at quality 70. The second form writes to a safe file made earlier.
void WritePicture(const Bitmap24& picture, const std::string& outputName);
void WritePicture(const Bitmap24& picture, std::unique_ptr<TSafeFile> file, const std::string& outputName);
