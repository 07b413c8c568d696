// libFuzzer entry for the JPEG reader: every input must end as a picture
// within the size limit or as a PictureError. Anything else (another
// exception, a crash, a sanitizer report) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "PictureFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  try {
    const Bitmap24 picture = ReadJpegMemory(data, size);
    if (static_cast<long long>(picture.Width()) * picture.Height() > kMaxPicturePixels) std::abort();
  } catch (const PictureError&) {
  }
  return 0;
}
