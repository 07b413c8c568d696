#include "FFT.h"

#include <cmath>
#include <utility>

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

// One butterfly applied to all N columns of rows a and b.
void ButterflyRows(double* __restrict ar, double* __restrict ai, double* __restrict br,
                   double* __restrict bi, int N, double wr, double wi) {
  for (int x = 0; x < N; ++x) {
    const double a_r = ar[x], a_i = ai[x], b_r = br[x], b_i = bi[x];
    ar[x] = a_r + b_r;
    ai[x] = a_i + b_i;
    const double dr = a_r - b_r, di = a_i - b_i;
    br[x] = dr * wr - di * wi;
    bi[x] = di * wr + dr * wi;
  }
}

void SwapRows(double* __restrict a, double* __restrict b, int N) {
  for (int x = 0; x < N; ++x) std::swap(a[x], b[x]);
}

}  // namespace

void FFTTile(Matrix& re, Matrix& im, int N, double sign) {
  const int n = Log2Of(N);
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
        ButterflyRows(re.Row(k - 1), im.Row(k - 1), re.Row(q - 1), im.Row(q - 1), N, wr, wi);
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
      SwapRows(re.Row(i - 1), re.Row(j - 1), N);
      SwapRows(im.Row(i - 1), im.Row(j - 1), N);
    }
    int k = N / 2;
    while (k < j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
}
