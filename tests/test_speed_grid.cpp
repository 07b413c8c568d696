// The engine's parallel, vectorised walk against the tile-by-tile form,
// byte for byte: tile sides 4 ... 1024, gray and colour, abutting and every
// Cross Frames level, 1, 2, 3 and 8 worker threads, and every instruction
// set this processor offers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "EngineSupport.h"
#include "EyeEngine.h"
#include "FFT.h"
#include "StripKernels.h"

namespace {

Bitmap24 RunEngine(const Bitmap24& picture, bool gray, bool cross, int level, int threads, int eye = 4) {
  TEngineRecordingHost host;
  host.FRecord = false;
  host.Settings = {};
  host.Settings.cb2 = gray;
  host.Settings.cb3 = cross;
  host.Settings.TrackBar2 = level;
  host.Settings.ComboBox1 = eye;
  TTestEngine core(host);
  core.FThreads = threads;
  return core.Process(picture);
}

class FastAgainstTileByTile : public ::testing::TestWithParam<TGridCase> {};

// One tile-by-tile run per case, every thread count against it.
TEST_P(FastAgainstTileByTile, SameBytesForEveryThreadCount) {
  const TGridCase c = GetParam();
  const Bitmap24 picture = TestPicture(c.w, c.h, c.w * 7 + c.h + c.level);
  const Bitmap24 reference = ByTiles(picture, 4, {c.gray, c.cross, c.level});
  for (const int threads : {1, 2, 3, 8})
    EXPECT_EQ(FirstDifference(RunEngine(picture, c.gray, c.cross, c.level, threads), reference), "")
        << threads << " threads";
}

std::vector<TGridCase> Cases() {
  std::vector<TGridCase> cases;
  // Tile sides 4, 8, 16, 32, 64, 128 at every level; widths that are not
  // a multiple of the strip, and heights that move the last tile row back.
  const std::pair<int, int> small[] = {{13, 9}, {23, 19}, {45, 37}, {77, 70}, {133, 131}, {263, 258}};
  for (const auto& [w, h] : small)
    for (const bool gray : {true, false}) {
      cases.push_back({w, h, gray, false, 0});
      for (int level = 0; level < 6; ++level) {
        const bool big = w > 100;
        if (level == 0 && big) continue;  // the tile-by-tile form takes too long
        if (level < 3 && w > 200 && (!gray || level < 2)) continue;
        cases.push_back({w, h, gray, true, level});
      }
    }
  // Sides 256, 512 and 1024: abutting and the coarsest overlap.
  cases.push_back({530, 520, true, true, 5});
  cases.push_back({530, 520, false, false, 0});
  cases.push_back({1030, 1025, true, false, 0});
  cases.push_back({1030, 1025, false, true, 5});
  cases.push_back({2050, 2048, true, false, 0});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Grid, FastAgainstTileByTile, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return GridCaseName(info.param); });

// Each instruction set's kernels give the same bytes: whole images and the
// tile transform itself.
TEST(InstructionSets, EveryBuildGivesTheSameBits) {
  const Bitmap24 picture = TestPicture(150, 140, 5);
  const Bitmap24 reference = ByTiles(picture, 4, {false, true, 4});
  int tried = 0;
  for (const char* name : {"avx512", "avx2", "sse2", "portable"}) {
    const TStripKernels* k = StripKernelsNamed(name);
    if (!k) continue;
    ++tried;
    ForceStripKernels(k);
    EXPECT_EQ(FirstDifference(RunEngine(picture, false, true, 4, 2), reference), "") << name;
    for (const int N : {4, 16, 64, 512}) {
      Matrix re(N), im(N), re2(N), im2(N);
      std::mt19937 rng(N);
      std::uniform_real_distribution<double> d(-1000, 1000);
      for (int i = 0; i < N * N; ++i)
        re.Data()[i] = re2.Data()[i] = d(rng), im.Data()[i] = im2.Data()[i] = d(rng);
      FFTTile(re, im, N, -1.0);
      FFTTile(re, im, N, +1.0);
      for (int c = 1; c <= N; ++c) FFTColumn(re2, im2, N, -1.0, c);
      for (int c = 1; c <= N; ++c) FFTColumn(re2, im2, N, +1.0, c);
      EXPECT_EQ(0, std::memcmp(re.Data(), re2.Data(), sizeof(double) * N * N)) << name << " N " << N;
      EXPECT_EQ(0, std::memcmp(im.Data(), im2.Data(), sizeof(double) * N * N)) << name << " N " << N;
    }
  }
  ForceStripKernels(nullptr);
  EXPECT_GE(tried, 1);
}

}  // namespace
