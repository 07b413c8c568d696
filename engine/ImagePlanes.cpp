// The accumulation planes: taking, keeping and releasing their storage.
#include "ImagePlanes.h"

#include <cstring>
#include <utility>

#include "AlignedAlloc.h"

TImagePlanes::TPlane TImagePlanes::TakePlane(std::size_t n) {
  if (n == FSpareSize && !FSpare.empty()) {
    TPlane p = std::move(FSpare.back());
    FSpare.pop_back();
    std::memset(p.get(), 0, n * sizeof(uint32_t));
    return p;
  }
  // Large planes 2 MiB aligned, so that huge pages back all of them (a
  // block from calloc starts just past a page boundary, and its first and
  // last 2 MiB would fault in 4 KiB at a time), from fresh pages that are
  // zero already.
  const std::size_t bytes = n * sizeof(uint32_t);
  if (bytes < kHugeBlock) return TPlane(static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t))));
  return TPlane(static_cast<uint32_t*>(MapZeroedBlock(bytes)), TFreePlane{bytes});
}

void TImagePlanes::TFreePlane::operator()(uint32_t* p) const {
  if (mapped)
    FreeMappedBlock(p, mapped);
  else
    std::free(p);
}

bool TImagePlanes::AllocPlanes(std::size_t pixels, bool colour, bool countPlanes, bool narrow) {
  const std::size_t n = narrow ? (pixels + 1) / 2 : pixels;
  FNarrowSums = narrow;
  // Kept storage of another size is of no use.
  if (n != FSpareSize) FSpare.clear();
  FSpareSize = n;
  const int planes = colour ? 3 : 1;
  for (int k = 0; k < planes; ++k) {
    FSum[k] = TakePlane(n);
    if (countPlanes) FCount[k] = TakePlane(n);
    if (!FSum[k] || (countPlanes && !FCount[k])) {
      FreePlanes();
      FSpare.clear();
      return false;
    }
  }
  return true;
}

void TImagePlanes::FreePlanes() {
  for (int k = 0; k < 3; ++k) {
    if (FSum[k]) FSpare.push_back(std::move(FSum[k]));
    if (FCount[k]) FSpare.push_back(std::move(FCount[k]));
  }
}

void TImagePlanes::ReleaseStorage() {
  FSpare.clear();
  FSpareSize = 0;
}
