// The tile transform: DFT identities, the Hartley identity, and FFTTile
// matching the column-by-column definition bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "FFT.h"

namespace {

// Fills every entry with values uniform in [-300, 300) from a fixed seed, so each test sees the
// same matrix on every run and different seeds give unrelated matrices.
void Fill(Matrix& m, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-300, 300);
  for (int y = 0; y < m.Side(); ++y)
    for (int x = 0; x < m.Side(); ++x) m.At(x, y) = d(rng);
}

class FFTSizes : public ::testing::TestWithParam<int> {};

TEST_P(FFTSizes, ImpulseAndConstantColumns) {
  const int N = GetParam();
  Matrix re(N), im(N);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      // Along each column x, column 0 is an impulse, so every frequency of it should be 1; a
      // column of 7s should give 7N at frequency 0 and 0 elsewhere, e.g. 28 for N = 4.
      re.At(x, y) = x == 0 ? (y == 0 ? 1.0 : 0.0) : 7.0;  // column 0 impulse, others constant
      im.At(x, y) = 0.0;
    }
  FFTTile(re, im, N, -1.0);
  for (int y = 0; y < N; ++y) {
    EXPECT_NEAR(re.At(0, y), 1.0, 1e-12);
    EXPECT_NEAR(im.At(0, y), 0.0, 1e-12);
    // The tolerance grows with N because each output sums N terms; for N = 1024 it is about 1e-6.
    EXPECT_NEAR(re.At(1, y), y == 0 ? 7.0 * N : 0.0, 1e-9 * N);
    EXPECT_NEAR(im.At(1, y), 0.0, 1e-9 * N);
  }
}

TEST_P(FFTSizes, ForwardThenBackwardScalesByN) {
  const int N = GetParam();
  Matrix re(N), im(N), re0(N), im0(N);
  Fill(re, 1);
  Fill(im, 2);
  std::memcpy(re0.Data(), re.Data(), sizeof(double) * N * N);
  std::memcpy(im0.Data(), im.Data(), sizeof(double) * N * N);
  // Neither direction divides by N, so the round trip must return N times the original values.
  FFTTile(re, im, N, -1.0);
  FFTTile(re, im, N, +1.0);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      ASSERT_NEAR(re.At(x, y), N * re0.At(x, y), 1e-9 * N * N);
      ASSERT_NEAR(im.At(x, y), N * im0.At(x, y), 1e-9 * N * N);
    }
}

TEST_P(FFTSizes, RealPartOfOnePlusITimesColumnIsItsHartleyTransform) {
  const int N = GetParam();
  Matrix re(N), im(N);
  Fill(re, 3);
  // With the imaginary part equal to the real part, the real part of (v + iv)(cos a - i sin a) is
  // v(cos a + sin a), the Hartley sum computed directly below.
  std::memcpy(im.Data(), re.Data(), sizeof(double) * N * N);
  Matrix v(N);
  std::memcpy(v.Data(), re.Data(), sizeof(double) * N * N);
  FFTTile(re, im, N, -1.0);
  // Above N = 16 only every N/8-th column is checked, e.g. 8 of 128, keeping the cubic direct sum
  // affordable.
  for (int x = 0; x < N; x += (N > 16 ? N / 8 : 1))
    for (int k = 0; k < N; ++k) {
      double h = 0;
      for (int y = 0; y < N; ++y) {
        const double a = 2 * M_PI * k * y / N;
        h += v.At(x, y) * (std::cos(a) + std::sin(a));
      }
      ASSERT_NEAR(re.At(x, k), h, 1e-8 * N * N);
    }
}

TEST_P(FFTSizes, TileMatchesColumnByColumnBitForBit) {
  const int N = GetParam();
  for (const double sign : {-1.0, 1.0}) {
    Matrix re(N), im(N), re2(N), im2(N);
    Fill(re, 4);
    Fill(im, 5);
    std::memcpy(re2.Data(), re.Data(), sizeof(double) * N * N);
    std::memcpy(im2.Data(), im.Data(), sizeof(double) * N * N);
    FFTTile(re, im, N, sign);
    for (int c = 1; c <= N; ++c) FFTColumn(re2, im2, N, sign, c);
    // memcmp compares raw bytes, so the tile path must round exactly as the per-column calls with
    // c from 1 to N do, not merely come close.
    ASSERT_EQ(0, std::memcmp(re.Data(), re2.Data(), sizeof(double) * N * N));
    ASSERT_EQ(0, std::memcmp(im.Data(), im2.Data(), sizeof(double) * N * N));
  }
}

INSTANTIATE_TEST_SUITE_P(Sides, FFTSizes, ::testing::Values(4, 8, 16, 32, 64, 128, 256, 1024),
                         [](const auto& info) {
                           return std::to_string(info.param) + "x" + std::to_string(info.param);
                         });

TEST(FFTTile, ColumnsAreIndependent) {
  const int N = 64;
  Matrix re(N), im(N), re2(N), im2(N);
  Fill(re, 6);
  Fill(im, 7);
  std::memcpy(re2.Data(), re.Data(), sizeof(double) * N * N);
  std::memcpy(im2.Data(), im.Data(), sizeof(double) * N * N);
  // Only column 17 changes, so every other column must come out bit for bit the same.
  for (int y = 0; y < N; ++y) re2.At(17, y) += 1.0;
  FFTTile(re, im, N, -1.0);
  FFTTile(re2, im2, N, -1.0);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      if (x == 17) continue;
      ASSERT_EQ(re.At(x, y), re2.At(x, y));
      ASSERT_EQ(im.At(x, y), im2.At(x, y));
    }
  // Adding 1 to all 64 entries raises the frequency-0 real part by 64.
  EXPECT_NE(re.At(17, 0), re2.At(17, 0));
}

}  // namespace
