#pragma once
// The per-image accumulation planes of the transform: for each of up to
// three channels a plane of W x H level sums and, when the walk counts,
// a plane of W x H tile counts. The storage of freed planes is kept for
// the job's next image of the same plane size (a video's frames): fresh
// pages cost a fault each, here far more than clearing them.
//
// Only the engine's calling thread touches the planes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class TImagePlanes {
 public:
  // Makes the planes of an image of `pixels` pixels, every value zero: the
  // sums of plane 0 (planes 0..2 when `colour`), and their counts when
  // `countPlanes`. `narrow`: the sum planes hold 16-bit sums (see Sum16).
  // False when the memory cannot be had; then no plane is held and the
  // kept storage is dropped.
  bool AllocPlanes(std::size_t pixels, bool colour, bool countPlanes, bool narrow);
  // Planes go back to the kept storage, for the job's next image.
  void FreePlanes();
  // Releases the kept storage as well (the end of a job).
  void ReleaseStorage();

  // Sum plane `k` (0..2); null when not made.
  uint32_t* Sum(int k) const { return FSum[k].get(); }
  // Count plane `k`; null when not made.
  uint32_t* Count(int k) const { return FCount[k].get(); }
  // The sums of this image are 16-bit (the sum plane's storage read as
  // uint16_t, see Sum16): overlapping tiles whose pixels get at most 257
  // levels each, so no sum exceeds 65535. Half the memory to fault in and
  // to add into. Never with count planes.
  bool NarrowSums() const { return FNarrowSums; }
  uint16_t* Sum16(int k) const { return reinterpret_cast<uint16_t*>(FSum[k].get()); }

 private:
  // Planes of W x H values, from calloc or (large ones) straight from the
  // system (`mapped` bytes): fresh zeroed pages cost no clearing of their
  // own.
  struct TFreePlane {
    std::size_t mapped;  // 0: from calloc (a value-initialised deleter)
    void operator()(uint32_t* p) const;
  };
  using TPlane = std::unique_ptr<uint32_t[], TFreePlane>;

  // Zeroed plane of `words` 32-bit words: kept storage when there is some.
  TPlane TakePlane(std::size_t words);

  std::array<TPlane, 3> FSum, FCount;
  bool FNarrowSums = false;
  // Plane storage of the last image's plane size (FSpareSize words), kept
  // for the next image of the job.
  std::vector<TPlane> FSpare;
  std::size_t FSpareSize = 0;
};
