/*
 * Computes the eye transform slowly and literally. A tile side N is chosen from the picture's
 * smaller side. The mask, stretched to N x N, gives one gray spectrum. Each source tile, per
 * channel, has its column spectrum rescaled coefficient by coefficient against that spectrum's
 * range, then is transformed back. Its imaginary part is mapped to levels 0..255, and each pixel
 * ends as the truncated average of the levels of the tiles that covered it. Matrices are columns
 * indexed [x][y].
 */
#include "ReferenceEngine.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Columns = std::vector<std::vector<double>>;  // [x][y]

Columns NewMatrix(int N) { return Columns(N, std::vector<double>(N)); }

void FFTTile(Columns& re, Columns& im, int N, double sign) {
  for (int c = 0; c < N; ++c) ReferenceFFTColumn(re[c].data(), im[c].data(), N, sign);
}

void MinMax(const Columns& m, int N, double& max, double& min) {
  min = max = m[0][0];
  for (int x = 0; x < N; ++x)
    for (int y = 0; y < N; ++y) {
      if (m[x][y] < min) min = m[x][y];
      if (m[x][y] > max) max = m[x][y];
    }
}

// Tile of `bmp` at (tx, ty) by channel -1 (gray), 0, 1, 2 -> its spectrum.
Columns ReadSpectrum(const Bitmap24& bmp, int tx, int ty, int N, int channel) {
  Columns v = NewMatrix(N);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      const uint32_t rgb = bmp.Pixel(tx + x, ty + y);
      const int r = rgb & 255, g = (rgb >> 8) & 255, b = (rgb >> 16) & 255;
      v[x][y] = channel == -1 ? (r + g + b) * 0.3333333333333333
                : channel == 0 ? r
                : channel == 1 ? g
                               : b;
    }
  // Both parts start as the samples rather than with a zero imaginary part, and only the real part
  // of the result is kept.
  Columns re = v, im = v;
  FFTTile(re, im, N, -1.0);
  return re;
}

int Step(int N, const ReferenceSettings& s) {
  // Without cross the tiles abut. Otherwise level 0..5 picks the step and any other level uses
  // N/2, clamped to 1..N: N=16 at level 3 gives 2, while N=4 at level 3 gives N/8=0, which is
  // raised to 1.
  if (!s.cross) return N;
  const int steps[6] = {1, 4, 8, N / 8, N / 4, N / 2};
  int step = (s.level >= 0 && s.level <= 5) ? steps[s.level] : N / 2;
  if (step < 1) step = 1;
  if (step > N) step = N;
  return step;
}

// N is the largest power of two not above the smaller side m, halved: m=40 stops at 64 and gives
// 16. Any m below 16 gives 4, hence the 4 x 4 minimum.
int TileSide(int W, int H) {
  const int m = W < H ? W : H;
  int N = 32;
  for (int i = 4; i <= 12; ++i)
    if ((1 << i) > m) {
      N = 1 << (i - 1);
      break;
    }
  return N / 2;
}

}  // namespace

// Butterflies with 1-based indices: each stage adds each pair into the first half of a span and
// puts the difference times the twiddle into the second half, then a bit-reversal pass restores
// order. There is no 1/N scaling, and N must be a power of two.
void ReferenceFFTColumn(double* re, double* im, int N, double sign) {
  int n = 0;
  while ((1 << n) < N) ++n;
  for (int s = 1; s <= n; ++s) {
    const int L = 1 << (n + 1 - s), h = L / 2;
    const double theta = M_PI / h;
    const double c = std::cos(theta), sn = sign * std::sin(theta);
    double wr = 1, wi = 0;
    for (int j = 1; j <= h; ++j) {
      for (int k = j; k <= N; k += L) {
        const int q = k + h;
        const double ar = re[k - 1], ai = im[k - 1], br = re[q - 1], bi = im[q - 1];
        re[k - 1] = ar + br;
        im[k - 1] = ai + bi;
        const double dr = ar - br, di = ai - bi;
        re[q - 1] = dr * wr - di * wi;
        im[q - 1] = di * wr + dr * wi;
      }
      const double wr2 = wr * c - wi * sn, wi2 = wi * c + wr * sn;
      wr = wr2;
      wi = wi2;
    }
  }
  // j holds the 1-based bit reverse of i, and swapping only when i < j moves each pair once; for
  // N=8, i=2 meets j=5, so indices 1 and 4 trade places.
  int j = 1;
  for (int i = 1; i <= N - 1; ++i) {
    if (i < j) {
      std::swap(re[i - 1], re[j - 1]);
      std::swap(im[i - 1], im[j - 1]);
    }
    int k = N / 2;
    while (k < j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
}

Bitmap24 ReferenceProcessImage(const Bitmap24& source, const Bitmap24& mask,
                               const ReferenceSettings& s) {
  const int W = source.Width(), H = source.Height();
  const int N = TileSide(W, H);
  // Eye: nearest-neighbour stretch onto white N x N, gray spectrum, range.
  Bitmap24 eye(N, N);
  if (!mask.Empty())
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x)
        eye.SetPixel(x, y, mask.Pixel(int((long long)x * mask.Width() / N),
                                      int((long long)y * mask.Height() / N)));
  const Columns eyeSpec = ReadSpectrum(eye, 0, 0, N, -1);
  double eyeMax, eyeMin;
  MinMax(eyeSpec, N, eyeMax, eyeMin);

  const int planes = s.gray ? 1 : 3;
  std::vector<std::vector<uint32_t>> sum(planes, std::vector<uint32_t>(size_t(W) * H)),
      count(planes, std::vector<uint32_t>(size_t(W) * H));
  const int step = Step(N, s);
  for (int x0 = 0; x0 < W; x0 += step) {
    int tx = x0;
    // A tile that would reach the right edge is pinned flush to it, and x0 jumps to W to end the
    // loop: with W=40, N=16 and step 4, the columns start at 0, 4, ... 24.
    if (x0 + N >= W) tx = W - N, x0 = W;
    for (int y0 = 0; y0 < H; y0 += step) {
      int ty = y0;
      if (y0 + N >= H) ty = H - N, y0 = H;
      for (int pass = 0; pass < planes; ++pass) {
        Columns t = ReadSpectrum(source, tx, ty, N, s.gray ? -1 : pass);
        double tMax, tMin;
        MinMax(t, N, tMax, tMin);
        const double RT = tMax - tMin, RE = eyeMax - eyeMin;
        for (int x = 0; x < N; ++x)
          for (int y = 0; y < N; ++y) {
            const double dt = t[x][y] - tMin;
            // f and g are each range over distance from the minimum (0.0001 at the minimum
            // itself), and the coefficient is scaled by the smaller of |f|, |g| over the larger,
            // never above 1: f=2 and g=4 halve it.
            const double f = dt == 0 ? 0.0001 : RT / dt;
            const double de = eyeSpec[x][y] - eyeMin;
            const double g = de == 0 ? 0.0001 : RE / de;
            const double r = std::fabs(g) / std::fabs(f);
            const double v = std::fabs(f) >= std::fabs(g) ? t[x][y] * r : t[x][y] / r;
            const bool ok = std::isfinite(f) && std::isfinite(g) && std::isfinite(r) && std::isfinite(v);
            t[x][y] = ok ? v : 0.0;
          }
        Columns re = t, im = t;
        FFTTile(re, im, N, +1.0);
        double oMax, oMin;
        MinMax(im, N, oMax, oMin);
        for (int y = 0; y < N; ++y)
          for (int x = 0; x < N; ++x) {
            int level = 0;
            if (oMax > oMin) {
              // Levels round up: with oMin=-2 and oMax=2, a value of 0 gives q=127.5 and level
              // 128. A flat tile leaves every level at 0.
              const double q = (im[x][y] - oMin) * 255 / (oMax - oMin);
              level = int(std::ceil(q));
              if (level > 255) level = 255;
            }
            const size_t i = size_t(ty + y) * W + tx + x;
            count[pass][i] += 1;
            sum[pass][i] += uint32_t(level);
          }
      }
    }
  }
  Bitmap24 out(W, H);
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y) {
      const size_t i = size_t(y) * W + x;
      uint32_t a[3];
      for (int k = 0; k < 3; ++k) {
        const int p = s.gray ? 0 : k;
        // Overlapping tiles each added to count, so this is a truncating average over them. A gray
        // run reads plane 0 for all three bytes.
        a[k] = count[p][i] ? sum[p][i] / count[p][i] : 0;
      }
      out.SetPixel(x, y, (a[0] & 255) | ((a[1] & 255) << 8) | ((a[2] & 255) << 16));
    }
  return out;
}
