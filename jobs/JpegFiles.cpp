// JPEG in and out through libjpeg-turbo's IJG interface.
//
// libjpeg reports fatal errors by calling error_exit, which must not return.
// Ours longjmps back to CallGuarded, the one function that calls setjmp.
// Everything between that setjmp and the longjmp is libjpeg itself or a
// plain step function below: no frame there holds an object with a
// destructor, so the jump skips no clean-up. The decoder and encoder state
// are plain structs owned by the calling C++ code, which turns a failed step
// into a PictureError after CallGuarded has returned.
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// jpeglib.h wants FILE and size_t declared before it.
#include <jpeglib.h>

#include "InputFile.h"
#include "PictureFiles.h"
#include "SafeFile.h"

namespace {

// Memory libjpeg may take for its own buffers. The largest need is the
// coefficient buffer of a progressive picture: 2 bytes a sample, so a
// 128-megapixel picture with three full-size components takes 768 MB.
constexpr long kLibjpegMemory = 1024L * 1024 * 1024;
// Progressive pictures have about ten scans; a file with hundreds is
// made to spend our time (every scan may revisit the whole picture).
constexpr int kMaxScans = 500;
// A Huffman-coded JPEG spends at least one bit on the DC coefficient of
// every 8 x 8 block of every component, so it cannot hold more than 512
// pixels a byte; a uniform 10000 x 10000 picture at quality 70 takes 64
// (baseline) or 170 (progressive) pixels a byte. Pictures beyond 1000
// pixels a byte plus a free allowance of 16 megapixels are refused as
// damaged, before libjpeg decodes megapixels of nothing. Arithmetic coding
// can pack a uniform picture into a few hundred bytes, so it has only the
// 128-megapixel limit.
constexpr unsigned long long kMaxPixelsPerByte = 1000;
constexpr unsigned long long kFreePixels = 16ULL * 1000 * 1000;

// libjpeg's error manager with a jump target and the formatted message.
struct TJpegError {
  jpeg_error_mgr pub;  // first member: libjpeg sees only this part
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 64];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (level -1) are counted and otherwise ignored: a damaged but
// decodable file still gives a picture. Trace messages are dropped.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0) ++cinfo->err->num_warnings;
}

void OutputMessage(j_common_ptr) {}

void InitErrors(TJpegError& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.emit_message = EmitMessage;
  err.pub.output_message = OutputMessage;
  err.message[0] = '\0';
}

// Stops decoding a file with too many scans, through the same jump as a
// libjpeg error.
void ProgressMonitor(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number <= kMaxScans) return;
  auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "JPEG file has more than %d scans", kMaxScans);
  std::longjmp(err->jump, 1);
}

// Runs step(state) with `err`'s jump target set. Returns false when libjpeg
// (or the progress monitor) gave up; the reason is then in err.message.
// This frame and every step function hold only trivially destructible data.
bool CallGuarded(TJpegError& err, void (*step)(void*), void* state) {
  if (setjmp(err.jump) != 0) return false;
  step(state);
  return true;
}

std::string WithName(const std::string& message, const std::string& name) {
  return name.empty() ? message : message + ": " + name;
}

// ---- Reading ----

// Decoder state shared by the read steps. Plain data only.
struct TJpegDecoder {
  jpeg_decompress_struct cinfo;
  TJpegError err;
  jpeg_progress_mgr progress;
  std::FILE* file;  // source: a stdio stream, or else the memory below
  const uint8_t* data;
  std::size_t size;
  uint8_t* bits;  // the Bitmap24's rows
  std::size_t stride;
  uint8_t* cmykRow;  // one row of CMYK samples, for CMYK and YCCK files
};

struct TDecoderDeleter {
  void operator()(TJpegDecoder* d) const {
    jpeg_destroy_decompress(&d->cinfo);  // safe on a zeroed or half-made object
    delete d;
  }
};
using TDecoderPtr = std::unique_ptr<TJpegDecoder, TDecoderDeleter>;

TDecoderPtr NewDecoder() {
  TDecoderPtr d(new TJpegDecoder);
  std::memset(static_cast<void*>(d.get()), 0, sizeof(TJpegDecoder));
  InitErrors(d->err);
  d->cinfo.err = &d->err.pub;
  d->progress.progress_monitor = ProgressMonitor;
  return d;
}

// Reads the headers and chooses the output: BGR straight into the rows,
// gray for gray files, CMYK for CMYK and YCCK files.
void StepReadHeader(void* state) {
  auto* d = static_cast<TJpegDecoder*>(state);
  jpeg_create_decompress(&d->cinfo);
  d->cinfo.mem->max_memory_to_use = kLibjpegMemory;
  d->cinfo.progress = &d->progress;
  if (d->file != nullptr)
    jpeg_stdio_src(&d->cinfo, d->file);
  else
    jpeg_mem_src(&d->cinfo, d->data, static_cast<unsigned long>(d->size));
  jpeg_read_header(&d->cinfo, TRUE);
  d->cinfo.scale_num = 1;
  d->cinfo.scale_denom = 1;
  d->cinfo.dct_method = JDCT_ISLOW;
  d->cinfo.do_fancy_upsampling = TRUE;
  switch (d->cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      d->cinfo.out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      d->cinfo.out_color_space = JCS_CMYK;
      break;
    default:
      d->cinfo.out_color_space = JCS_EXT_BGR;
      break;
  }
  jpeg_calc_output_dimensions(&d->cinfo);
}

// Spreads `width` gray samples at the start of `row` over three bytes each,
// from the right so that no sample is overwritten before it is read.
void ExpandGray(uint8_t* row, std::size_t width) {
  for (std::size_t x = width; x-- > 0;) {
    const uint8_t v = row[x];
    row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
  }
}

// CMYK samples to BGR. Adobe's writers store the inks inverted (255 = no
// ink), and libjpeg passes them through as stored; other files store ink.
void CmykToBgr(const uint8_t* cmyk, uint8_t* bgr, std::size_t width, bool inverted) {
  for (std::size_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    bgr[0] = uint8_t((y * k + 127) / 255);
    bgr[1] = uint8_t((m * k + 127) / 255);
    bgr[2] = uint8_t((c * k + 127) / 255);
  }
}

// Starts decompression: sets up the colour conversion and, for a
// progressive file, reads all of its scans.
void StepStart(void* state) { jpeg_start_decompress(&static_cast<TJpegDecoder*>(state)->cinfo); }

// Decodes every row into the picture. The trailer after the last row is
// not read: the picture is complete, and jpeg_destroy frees the rest.
void StepReadRows(void* state) {
  auto* d = static_cast<TJpegDecoder*>(state);
  j_decompress_ptr cinfo = &d->cinfo;
  const std::size_t width = cinfo->output_width;
  while (cinfo->output_scanline < cinfo->output_height) {
    uint8_t* row = d->bits + std::size_t(cinfo->output_scanline) * d->stride;
    JSAMPROW target = cinfo->out_color_space == JCS_CMYK ? d->cmykRow : row;
    if (jpeg_read_scanlines(cinfo, &target, 1) != 1) break;
    if (cinfo->out_color_space == JCS_GRAYSCALE) ExpandGray(row, width);
    if (cinfo->out_color_space == JCS_CMYK) CmykToBgr(d->cmykRow, row, width, cinfo->saw_Adobe_marker);
  }
}

// Refuses sizes beyond the picture limit, and Huffman-coded files too
// short for their declared size (`fileSize` bytes).
void CheckJpegSize(const TJpegDecoder& d, std::size_t fileSize, const std::string& name) {
  const unsigned long long w = d.cinfo.output_width, h = d.cinfo.output_height;
  if (w * h > static_cast<unsigned long long>(kMaxPicturePixels))
    throw PictureError(WithName("Picture too large: " + std::to_string(w) + " x " + std::to_string(h) +
                                    " pixels (limit 128 megapixels)",
                                name));
  if (!d.cinfo.arith_code && w * h > fileSize * kMaxPixelsPerByte + kFreePixels)
    throw PictureError(WithName("JPEG file is damaged: it declares " + std::to_string(w) + " x " +
                                    std::to_string(h) + " pixels in only " + std::to_string(fileSize) +
                                    " bytes",
                                name));
  const int components = d.cinfo.out_color_space == JCS_CMYK        ? 4
                         : d.cinfo.out_color_space == JCS_GRAYSCALE ? 1
                                                                    : 3;
  if (d.cinfo.output_components != components)
    throw PictureError(WithName("Unsupported JPEG colour layout", name));
}

// Decodes the source already set in `d` (a stream or memory of `size`
// bytes). Throws PictureError with libjpeg's message and `name`.
Bitmap24 DecodeJpeg(TJpegDecoder& d, std::size_t size, const std::string& name) {
  const auto fail = [&] {
    return PictureError(WithName(std::string("Cannot read JPEG picture (") + d.err.message + ")", name));
  };
  if (!CallGuarded(d.err, StepReadHeader, &d)) throw fail();
  CheckJpegSize(d, size, name);
  if (!CallGuarded(d.err, StepStart, &d)) throw fail();
  Bitmap24 picture;
  std::vector<uint8_t> cmykRow;
  try {
    picture = Bitmap24(int(d.cinfo.output_width), int(d.cinfo.output_height));
    if (d.cinfo.out_color_space == JCS_CMYK) cmykRow.resize(4 * std::size_t(picture.Width()));
  } catch (const std::bad_alloc&) {
    throw PictureError(WithName("Not enough memory for a picture of " + std::to_string(d.cinfo.output_width) +
                                    " x " + std::to_string(d.cinfo.output_height) + " pixels",
                                name));
  }
  d.bits = picture.Bits();
  d.stride = picture.Stride();
  d.cmykRow = cmykRow.data();
  if (!CallGuarded(d.err, StepReadRows, &d)) throw fail();
  return picture;
}

// ---- Writing ----

struct TJpegEncoder {
  jpeg_compress_struct cinfo;
  TJpegError err;
  std::FILE* out;
  const Bitmap24* picture;
  int quality;
};

struct TEncoderDeleter {
  void operator()(TJpegEncoder* e) const {
    jpeg_destroy_compress(&e->cinfo);
    delete e;
  }
};

// Compresses the whole picture to e->out: libjpeg's defaults (baseline
// JFIF, 4:2:0, standard Huffman tables) at the chosen quality.
void StepEncode(void* state) {
  auto* e = static_cast<TJpegEncoder*>(state);
  j_compress_ptr cinfo = &e->cinfo;
  jpeg_create_compress(cinfo);
  jpeg_stdio_dest(cinfo, e->out);
  cinfo->image_width = JDIMENSION(e->picture->Width());
  cinfo->image_height = JDIMENSION(e->picture->Height());
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, e->quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    // libjpeg only reads input rows; its row type is not const.
    JSAMPROW row = const_cast<uint8_t*>(e->picture->ScanLine(int(cinfo->next_scanline)));
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
}

}  // namespace

Bitmap24 ReadJpegMemory(const uint8_t* data, std::size_t size) {
  TDecoderPtr d = NewDecoder();
  d->data = data;
  d->size = size;
  return DecodeJpeg(*d, size, "");
}

// Reads the file through a stdio stream (closed on every path). Throws
// PictureError when the file cannot be opened or decoded.
Bitmap24 ReadJpegFile(const std::string& path) {
  uint64_t fileSize = 0;
  TFilePtr file = OpenInputFile(path, fileSize);
  TDecoderPtr d = NewDecoder();
  d->file = file.get();
  return DecodeJpeg(*d, std::size_t(fileSize), path);
}

// Encodes through a safe file, so the target appears complete or not at
// all. Throws PictureError for an empty picture or any failure to write.
void WriteJpegFile(const Bitmap24& picture, const std::string& path, int quality) {
  if (picture.Empty()) throw PictureError("Cannot write an empty picture: " + path);
  // The safe file made here (not by OpenPictureFile), so that the JPEG
  // code needs no other picture file of the library.
  std::unique_ptr<TSafeFile> file;
  try {
    file = std::make_unique<TSafeFile>(path);
  } catch (const std::runtime_error& e) {
    throw PictureError(e.what());
  }
  WriteJpegFile(picture, std::move(file), path, quality);
}

void WriteJpegFile(const Bitmap24& picture, std::unique_ptr<TSafeFile> file, const std::string& path,
                   int quality) {
  if (picture.Empty()) throw PictureError("Cannot write an empty picture: " + path);
  std::unique_ptr<TJpegEncoder, TEncoderDeleter> e(new TJpegEncoder);
  std::memset(static_cast<void*>(e.get()), 0, sizeof(TJpegEncoder));
  InitErrors(e->err);
  e->cinfo.err = &e->err.pub;
  e->out = file->Stream();
  e->picture = &picture;
  e->quality = quality;
  if (!CallGuarded(e->err, StepEncode, e.get()))
    throw PictureError("Cannot write " + path + ": " + e->err.message);
  try {
    file->Commit();
  } catch (const std::runtime_error& err) {
    throw PictureError(err.what());
  }
}
