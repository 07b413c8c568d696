#include "FFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "AlignedAlloc.h"
#include "StripKernels.h"
#include "Twiddles.h"

int Log2Of(int N) {
  int n = 0;
  while ((1 << n) < N) ++n;
  return n;
}

void FFTColumn(Matrix& re, Matrix& im, int N, double sign, int c) {
  const int x = c - 1;
  const int n = Log2Of(N);
  // Positions p are numbered 1 ... N; p is element y = p - 1.
  auto R = [&](int p) -> double& { return re.At(x, p - 1); };
  auto I = [&](int p) -> double& { return im.At(x, p - 1); };
  for (int s = 1; s <= n; ++s) {
    const int L = 1 << (n + 1 - s);
    const int h = L / 2;
    const double theta = M_PI / h;
    const double cs = std::cos(theta);
    const double sn = sign * std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (int j = 1; j <= h; ++j) {
      for (int k = j; k <= N; k += L) {
        const int q = k + h;
        const double ar = R(k), ai = I(k), br = R(q), bi = I(q);
        R(k) = ar + br;
        I(k) = ai + bi;
        const double dr = ar - br, di = ai - bi;
        R(q) = dr * wr - di * wi;
        I(q) = di * wr + dr * wi;
      }
      const double wr2 = wr * cs - wi * sn;
      const double wi2 = wi * cs + wr * sn;
      wr = wr2;
      wi = wi2;
    }
  }
  int j = 1;
  for (int i = 1; i <= N - 1; ++i) {
    if (i < j) {
      std::swap(R(i), R(j));
      std::swap(I(i), I(j));
    }
    int k = N / 2;
    while (k < j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
}

namespace {

// The whole tile as packed strips (strip c from c * StripStride(N)), one
// per thread, grown to the largest N seen. The strips are a little apart so
// that rows of neighbouring strips do not fall into the same cache sets.
struct TStripScratch {
  TAlignedDoubles re, im;
  void Reserve(std::size_t n) {
    if (re.size() < n) {
      re.assign(n, 0.0);
      im.assign(n, 0.0);
    }
  }
};

std::size_t StripStride(int N) { return static_cast<std::size_t>(N) * kStrip + 8 * kStrip; }

// Copies one strip row of `width` values (kStrip but on tiles narrower
// than a strip); the full width is a fixed-size copy the compiler inlines.
inline void CopyStripRow(double* dst, const double* src, int width) {
  if (width == kStrip)
    std::memcpy(dst, src, sizeof(double) * kStrip);
  else
    std::memcpy(dst, src, sizeof(double) * static_cast<std::size_t>(width));
}

}  // namespace

// The tile is packed into strips of kStrip columns, every strip is
// transformed, and the rows are unpacked in bit-reversed order; tiles
// narrower than a strip go through one padded strip.
void FFTTile(Matrix& re, Matrix& im, int N, double sign) {
  const TStripKernels& k = StripKernels();
  const TTwiddles& tw = TwiddlesFor(N, sign);
  thread_local TStripScratch scratch;
  scratch.Reserve(StripStride(N));
  double* sre = scratch.re.data();
  double* sim = scratch.im.data();
  if (N < kStrip) {
    for (int y = 0; y < N; ++y) {
      CopyStripRow(sre + y * kStrip, re.Row(y), N);
      CopyStripRow(sim + y * kStrip, im.Row(y), N);
    }
    k.Stages(sre, sim, N, tw);
    for (int y = 0; y < N; ++y) {
      CopyStripRow(re.Row(y), sre + tw.perm[y] * kStrip, N);
      CopyStripRow(im.Row(y), sim + tw.perm[y] * kStrip, N);
    }
    return;
  }
  // Whole rows are read and written in order; gathering a strip straight
  // from the tile would stride by a power of two and miss the caches.
  const int strips = N / kStrip;
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(StripStride(N));
  scratch.Reserve(stride * strips);
  sre = scratch.re.data();
  sim = scratch.im.data();
  for (int y = 0; y < N; ++y) {
    k.Deal(re.Row(y), strips, y, sre, stride);
    k.Deal(im.Row(y), strips, y, sim, stride);
  }
  for (int c = 0; c < strips; ++c) k.Stages(sre + c * stride, sim + c * stride, N, tw);
  for (int y = 0; y < N; ++y) {
    k.Collect(sre, stride, strips, tw.perm[y], re.Row(y));
    k.Collect(sim, stride, strips, tw.perm[y], im.Row(y));
  }
}
