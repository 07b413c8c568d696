#pragma once
// The vector kernels of the tile transform and of the per-tile arithmetic,
// working on packed strips: kStrip neighbouring columns of a tile, row y of
// the strip being kStrip consecutive doubles (re and im in two such blocks).
// A butterfly then runs on a whole strip row at once, and a strip of up to a
// few hundred rows stays in the first- or second-level cache.
//
// Every kernel performs, element by element, exactly the operations of the
// straightforward scalar code (same order, no fused multiply-add, IEEE
// division), so all instruction sets give the same bits. Built three times,
// for AVX-512, AVX2 and SSE2; the widest one the processor offers is chosen
// at run time. Kernels keep no state and may run on any number of threads.
#include <cstddef>
#include <cstdint>

#include "Twiddles.h"

constexpr int kStrip = 16;  // columns per strip

struct TStripKernels {
  const char* Name;  // "avx512", "avx2" or "sse2"
  // The transform's stages on a strip of N rows, in place, without the
  // final bit-reversal (row y of the result is output row tw.perm[y]).
  void (*Stages)(double* re, double* im, int N, const TTwiddles& tw);
  // The same stages on a strip whose im rows equal its re rows (only re is
  // read; im need hold nothing), with the last stage writing only part
  // `keep` (0: re, 1: im) of output row y (in the transform's order, the
  // bit-reversal applied) to dst + y * stride, and each column's largest
  // and smallest output to colMax and colMin.
  void (*Transform)(double* re, double* im, int N, const TTwiddles& tw, int keep, double* dst,
                    std::ptrdiff_t stride, double* colMax, double* colMin);
  // re and im rows y = src row y (kStrip values each), for y < N.
  void (*LoadRows)(const double* src, std::ptrdiff_t stride, int N, double* re, double* im);
  // re row y = the kStrip sums of src row y, as doubles, times `factor`
  // (one IEEE product each); the im rows, equal, are left to Transform.
  void (*LoadSums)(const uint16_t* src, std::ptrdiff_t stride, int N, double factor, double* re);
  // re row y = the kStrip bytes of src row y, as doubles (im as LoadSums).
  void (*LoadBytes)(const uint8_t* src, std::ptrdiff_t stride, int N, double* re);
  // Packing one tile row: values kStrip * c ... of `row` become row y of
  // strip c (strips `stripStride` apart), for c < strips.
  void (*Deal)(const double* row, int strips, int y, double* first, std::ptrdiff_t stripStride);
  // Unpacking: row `from` of every strip back into one tile row.
  void (*Collect)(const double* first, std::ptrdiff_t stripStride, int strips, int from, double* row);
  // dst row y = strip row perm[y] of `part` (re or im), for y < N, and the
  // largest and smallest value of each of the kStrip columns.
  void (*StoreRows)(const double* part, const int* perm, int N, double* dst, std::ptrdiff_t stride,
                    double* colMax, double* colMin);
  // The eye filter of a tile spectrum into a strip: re row y gets the
  // filtered values of spectrum row y (im, equal, is left to Transform),
  // with absG row y holding |RE / de| (or 0.0001) of the eye, tileMin and
  // rt the tile's minimum and range.
  void (*EyeRows)(const double* spectrum, std::ptrdiff_t spectrumStride, const double* absG,
                  std::ptrdiff_t gStride, int N, double tileMin, double rt, double* re);
  // out[i] = sum[i] / count[i] by integer division (0 where the count is
  // 0), i < n, computed as a double quotient: exact while sum <= 255 count
  // and count <= 2^20, which the planes guarantee (levels are at most 255,
  // a pixel gets at most N x N levels).
  void (*Averages)(const uint32_t* sum, const uint32_t* count, int n, uint8_t* out);
  // Levels 0..255 of a strip of N rows (kStrip values each), rounded up,
  // by the range mn..mx (all 0 unless mx > mn): the first `width` levels
  // of strip row y go to out + y * outStride.
  void (*Levels)(const double* strip, int N, double mx, double mn, uint8_t* out, std::ptrdiff_t outStride,
                 int width);
  // sum[i] += levels[i] for i < n (integer sums: exact in any order).
  void (*AddLevels)(const uint8_t* levels, int n, uint32_t* sum);
  // The same on 16-bit sums (the caller keeps them at most 65535).
  void (*AddLevels16)(const uint8_t* levels, int n, uint16_t* sum);
  // Averages of 16-bit sums, as Averages.
  void (*Averages16)(const uint16_t* sum, const uint32_t* count, int n, uint8_t* out);
};

// The kernels of the widest instruction set this processor supports, or of
// the level forced by ForceStripKernels.
const TStripKernels& StripKernels();
// Kernels of one instruction set, or null when the processor lacks it:
// "avx512", "avx2", "sse2" on x86-64, "portable" elsewhere. For tests and
// benchmarks.
const TStripKernels* StripKernelsNamed(const char* name);
// Makes StripKernels() return `k` (null: back to automatic). Not to be
// called while a transform runs; tests and benchmarks only.
void ForceStripKernels(const TStripKernels* k);
