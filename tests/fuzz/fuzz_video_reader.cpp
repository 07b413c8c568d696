// libFuzzer entry for the video reader on a file in memory: the reader
// opens it, picks the first video stream as the video job does, and
// decodes and converts a few frames into a picture of the stream's size.
// Every input must end in a result; a crash, a hang or a sanitizer report
// is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "VideoInput.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Frames decoded per input, and the largest picture converted into (a
// larger stream is converted into a smaller picture, as a changed frame
// size would be).
constexpr int kMaxFrames = 12;
constexpr long long kMaxPixels = 1 << 20;

void ReadFirstVideo(TVideoInput& input) {
  for (int n = 0; n < input.StreamCount(); ++n) {
    TBitmapInfoHeader format{};
    if (!input.IsVideo(n) || !input.ReadFormat(n, format)) continue;
    if (format.biWidth <= 0 || format.biHeight <= 0) std::abort();
    const TBitmapInfoHeader out = MakeOutFormat(format);
    if (out.biBitCount != 24 || out.biCompression != 0) std::abort();
    if (input.FirstFrame() < 0 || input.EstimatedLength() < 0) std::abort();
    const bool fits = static_cast<long long>(format.biWidth) * format.biHeight <= kMaxPixels;
    Bitmap24 image(fits ? format.biWidth : 64, fits ? format.biHeight : 48);
    for (int i = 0; i < kMaxFrames; ++i) {
      const TDecodeResult r = input.DecodeNext();
      if (r == TDecodeResult::End) break;
      if (r == TDecodeResult::Frame) input.ConvertFrame(image);
    }
    return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TVideoInput input;
  if (input.OpenMemory(data, size)) ReadFirstVideo(input);
  return 0;
}
