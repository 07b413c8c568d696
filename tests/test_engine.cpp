// The eye transform engine: tile sizes and walk, the tile road, the filter,
// the levels, abort, and whole images against the reference path.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineSupport.h"
#include "EyeEngine.h"

namespace {

struct Engine {
  TEngineRecordingHost host;
  TTestEngine core{host};
  Engine() { core.FPumpBudget = std::chrono::microseconds(0); }
  Bitmap24 Process(const Bitmap24& picture) { return core.Process(picture); }
  void EndJob() { core.FreeMatrices(); }
};

TEST(TileSize, ByShorterSide) {
  const struct {
    int w, h, N;
  } cases[] = {{4, 4, 4},         {15, 100, 4},       {16, 16, 8},      {31, 40, 8},     {32, 32, 16},
               {64, 64, 32},      {127, 500, 32},     {255, 256, 64},   {640, 480, 128}, {512, 512, 256},
               {1920, 1080, 512}, {2048, 4095, 1024}, {5000, 4096, 16}, {3, 100, 4}};
  for (const auto& c : cases) EXPECT_EQ(TileSizeFor(c.w, c.h), c.N) << c.w << "x" << c.h;
}

TEST(TileStep, ByLevelWithMendedExtremes) {
  EXPECT_EQ(TileStep(128, false, 0), 128);
  const int expected128[] = {1, 4, 8, 16, 32, 64};
  for (int level = 0; level < 6; ++level) EXPECT_EQ(TileStep(128, true, level), expected128[level]);
  EXPECT_EQ(TileStep(128, true, 9), 64);
  EXPECT_EQ(TileStep(4, true, 3), 1);  // N/8 = 0 would never advance
  EXPECT_EQ(TileStep(4, true, 2), 4);  // 8 > N would leave stripes uncovered
}

TEST(ProcessImage, TooSmallFrameShowsMessageAndKeepsDestination) {
  Engine e;
  const Bitmap24 picture = TestPicture(3, 100);
  EXPECT_EQ(FirstDifference(e.Process(picture), picture), "");
  EXPECT_EQ(e.host.Messages, std::vector<std::string>{"Frame too small!"});
  EXPECT_FALSE(e.core.FPlanes.Sum(0));
  EXPECT_FALSE(e.core.FTileSpectrum);
}

// The 640 x 480 walk: twenty tiles of 128 without Cross Frames, the last
// row of tiles moved up to 352 so rows 352..383 are covered twice.
TEST(ProcessImage, WalkWithoutCrossFramesCoversRowsTwiceWhereTilesOverlap) {
  Engine e;
  e.host.Settings.cb3 = false;
  std::vector<std::pair<int, int>> corners;
  std::vector<uint32_t> counts;
  e.host.FRecord = false;
  e.host.OnPump = [&] {
    if (corners.empty() || corners.back() != std::make_pair(e.core.FTileX, e.core.FTileY))
      corners.emplace_back(e.core.FTileX, e.core.FTileY);
  };
  e.Process(TestPicture(640, 480));
  ASSERT_EQ(corners.size(), 20u);
  EXPECT_EQ(corners[3], std::make_pair(0, 352));
  EXPECT_EQ(corners[19], std::make_pair(512, 352));
  EXPECT_EQ(TileCornerCount(640, 128, 128), 5);
  EXPECT_EQ(TileCornerCount(480, 128, 128), 4);
  EXPECT_EQ(TileCornerCount(480, 128, 64), 7);
  EXPECT_EQ(TileCornerCount(640, 128, 16) * TileCornerCount(480, 128, 16), 33 * 23);
  // An extent of N + k * step ends exactly at the edge with no extra tile.
  EXPECT_EQ(TileCornerCount(128 + 3 * 16, 128, 16), 4);
}

// Counts per pixel, read while the planes still exist (the last progress
// report comes before the composition).
class PlaneProbeHost : public TEngineRecordingHost {
 public:
  TTestEngine* core = nullptr;
  std::vector<uint32_t> count0, sum0;
  bool plane1Touched = false;
  void TileProgress(long long done, long long total) override {
    if (done != total || !core) return;
    const size_t n = size_t(core->FImageWidth) * core->FImageHeight;
    count0.assign(core->FPlanes.Count(0), core->FPlanes.Count(0) + n);
    sum0.assign(core->FPlanes.Sum(0), core->FPlanes.Sum(0) + n);
    plane1Touched = core->FPlanes.Count(1) != nullptr;
  }
};

TEST(ProcessImage, GrayPlanesCountEveryLevelOfEveryTile) {
  PlaneProbeHost host;
  host.FRecord = false;
  host.Settings.cb3 = false;
  TTestEngine core(host);
  host.core = &core;
  core.FSrcBitmap = std::make_unique<Bitmap24>(TestPicture(640, 480));
  core.FDstBitmap = std::make_unique<Bitmap24>(640, 480);
  core.ProcessImage(core.FSrcBitmap.get());
  ASSERT_EQ(host.count0.size(), 640u * 480u);
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; x += 5) {
      const uint32_t k = (y >= 352 && y < 384) ? 2 : 1;
      ASSERT_EQ(host.count0[y * 640 + x], k) << x << "," << y;
      ASSERT_LE(host.sum0[y * 640 + x], 255 * k);
    }
  EXPECT_FALSE(host.plane1Touched);
  EXPECT_FALSE(core.FPlanes.Sum(0));  // freed after the composition
}

TEST(TileRoad, ReadsGrayAndChannels) {
  Engine e;
  e.core.FTileSize = 4;
  Bitmap24 b(4, 4);            // white
  b.SetPixel(1, 2, 0xFF0000);  // pure blue
  MatrixRef m;
  const struct {
    int channel;
    double white, blue;
  } cases[] = {{-1, 255.0, 255 * 0.3333333333333333}, {0, 255, 0}, {1, 255, 0}, {2, 255, 255}};
  for (const auto& c : cases) {
    e.core.FChannel = c.channel;
    e.core.FTileX = e.core.FTileY = 0;
    // Read the values before the transform by reading a 1-column picture of
    // equal pixels: the spectrum's first entry is N times the value.
    Bitmap24 white(4, 4), blue(4, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) blue.SetPixel(x, y, 0xFF0000);
    e.core.ReadTile(white, m);
    EXPECT_NEAR(m->At(2, 0), 4 * c.white, 1e-9);
    e.core.ReadTile(blue, m);
    EXPECT_NEAR(m->At(2, 0), 4 * c.blue, 1e-9);
    for (int y = 1; y < 4; ++y) EXPECT_NEAR(m->At(2, y), 0.0, 1e-9);
  }
}

TEST(TileRoad, AllocCopyAndCancel) {
  Engine e;
  e.core.FTileSize = 8;
  MatrixRef a;
  Matrix* first = e.core.AllocMatrix(a);
  ASSERT_TRUE(first);
  EXPECT_EQ(e.core.AllocMatrix(a), first);
  first->At(3, 3) = 42;
  e.core.CopyMatrix(nullptr, first);
  e.core.CopyMatrix(first, nullptr);
  EXPECT_EQ(first->At(3, 3), 42);

  const Bitmap24 b = TestPicture(8, 8);
  MatrixRef absent;
  e.core.FCancel = true;
  e.host.Log.clear();
  e.core.ReadTile(b, absent);
  EXPECT_FALSE(absent);
  EXPECT_TRUE(e.host.Log.empty());
  EXPECT_FALSE(e.core.AllocMatrix(absent));

  // Cancel arriving during the read discards the half-read matrix.
  e.core.FCancel = false;
  e.host.OnPump = [&] { e.core.FCancel = true; };
  MatrixRef t;
  e.core.ReadTile(b, t);
  EXPECT_FALSE(t);
  EXPECT_EQ(e.host.Entries("l1: "),
            (std::vector<std::string>{"l1: Reading Source Image", "l1: Reading Source Image: Complete."}));
}

TEST(EyeMask, MissingFileActsAsWhiteMask) {
  Engine e;
  e.host.Masks = "/nonexistent/";
  e.core.FTileSize = 64;
  e.core.LoadEyeMask();
  ASSERT_TRUE(e.core.FEyeSpectrum);
  EXPECT_TRUE(e.host.Messages.empty());
  EXPECT_EQ(e.core.FEyeMax, 64 * 255.0);
  EXPECT_NEAR(e.core.FEyeMin, 0.0, 1e-9);
  for (int x = 0; x < 64; x += 9) {
    EXPECT_NEAR(e.core.FEyeSpectrum->At(x, 0), 64 * 255.0, 1e-9);
    for (int y = 1; y < 64; ++y) ASSERT_NEAR(e.core.FEyeSpectrum->At(x, y), 0.0, 1e-9);
  }
  // The whole image through a missing mask equals the reference's white mask.
  Engine w;
  w.host.Masks = "/nonexistent/";
  const Bitmap24 picture = TestPicture(140, 130, 9);
  EXPECT_EQ(FirstDifference(w.Process(picture), ByTiles(picture, -1)), "");
}

TEST(EyeMask, UnselectedEyeUsesTheFirstMaskAndEachJobItsOwn) {
  const Bitmap24 picture = TestPicture(70, 66, 3);
  Engine e;
  e.host.Settings.ComboBox1 = -1;
  const Bitmap24 unselected = e.Process(picture);
  e.EndJob();
  e.host.Settings.ComboBox1 = 0;
  EXPECT_EQ(FirstDifference(e.Process(picture), unselected), "");
  e.EndJob();
  e.host.Settings.ComboBox1 = 6;
  const Bitmap24 flower = e.Process(picture);
  EXPECT_FALSE(flower == unselected);
  EXPECT_EQ(FirstDifference(flower, ByTiles(picture, 6)), "");
}

TEST(Filter, ApplyEyeFactorCases) {
  Engine e;
  e.core.FTileSize = 4;
  e.core.FTileSpectrum = std::make_unique<Matrix>(4);
  e.core.FEyeSpectrum = std::make_unique<Matrix>(4);
  Matrix& t = *e.core.FTileSpectrum;
  Matrix& eye = *e.core.FEyeSpectrum;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) t.At(x, y) = eye.At(x, y) = 1.0;
  // Tile range 0..100 (RT 100), eye range 0..10 (RE 10).
  t.At(0, 0) = 0.0, eye.At(0, 0) = 0.0;     // both at their minimum: factor 1
  t.At(1, 0) = 100.0, eye.At(1, 0) = 10.0;  // both at their maximum: factor 1
  t.At(2, 0) = 50.0, eye.At(2, 0) = 5.0;    // same normalised level: factor 1
  t.At(3, 0) = 50.0, eye.At(3, 0) = 10.0;   // f = 2, g = 1: factor 1/2
  t.At(0, 1) = 0.0, eye.At(0, 1) = 5.0;     // tile at min, eye not: 0 * ...
  t.At(1, 1) = 100.0, eye.At(1, 1) = 0.0;   // eye at min: f = 1, g = 0.0001
  eye.At(2, 1) = 10.0;
  e.core.FEyeMax = 10.0;
  e.core.FEyeMin = 0.0;
  e.core.ApplyEye();
  EXPECT_EQ(e.core.FTileMax, 100.0);
  EXPECT_EQ(e.core.FTileMin, 0.0);
  EXPECT_EQ(t.At(0, 0), 0.0);
  EXPECT_EQ(t.At(1, 0), 100.0);
  EXPECT_EQ(t.At(2, 0), 50.0);
  EXPECT_EQ(t.At(3, 0), 25.0);
  EXPECT_EQ(t.At(0, 1), 0.0);
  EXPECT_DOUBLE_EQ(t.At(1, 1), 100.0 * 0.0001);
  // t = 1: f = 100, g = 1 (eye 10) -> factor 1/100.
  EXPECT_DOUBLE_EQ(t.At(2, 1), 0.01);
  EXPECT_EQ(e.host.Entries("l1: ").back(), "l1: Transforming Image: Complete.");
}

TEST(Filter, FlatTileSpectrumUsesTheSmallConstantEverywhere) {
  Engine e;
  e.core.FTileSize = 4;
  e.core.FTileSpectrum = std::make_unique<Matrix>(4);
  e.core.FEyeSpectrum = std::make_unique<Matrix>(4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) e.core.FTileSpectrum->At(x, y) = 3.0, e.core.FEyeSpectrum->At(x, y) = y;
  e.core.FEyeMax = 3;
  e.core.FEyeMin = 0;
  e.core.ApplyEye();
  // f = 0.0001; at eye min g = 0.0001 (factor 1), elsewhere g = 3/y.
  EXPECT_EQ(e.core.FTileSpectrum->At(0, 0), 3.0);
  EXPECT_DOUBLE_EQ(e.core.FTileSpectrum->At(0, 3), 3.0 * 0.0001);
}

TEST(Filter, PixelLevelRoundsUpAndCaps) {
  Engine e;
  Matrix m(4);
  m.At(0, 0) = -2.0;
  m.At(1, 0) = 8.0;
  m.At(2, 0) = -2.0 + 1e-9;
  m.At(3, 0) = 3.0;
  e.core.FOutMin = -2.0;
  e.core.FOutMax = 8.0;
  EXPECT_EQ(e.core.PixelLevel(&m, 0, 0), 0);
  EXPECT_EQ(e.core.PixelLevel(&m, 1, 0), 255);
  EXPECT_EQ(e.core.PixelLevel(&m, 2, 0), 1);
  EXPECT_EQ(e.core.PixelLevel(&m, 3, 0), 128);  // 127.5 rounds up
  EXPECT_EQ(e.core.PixelLevel(nullptr, 0, 0), 0);
  e.core.FOutMax = e.core.FOutMin;
  EXPECT_EQ(e.core.PixelLevel(&m, 1, 0), 0);
}

TEST(Filter, StageTextsOfOneGrayTile) {
  Engine e;
  e.core.FPumpBudget = std::chrono::hours(1);
  e.Process(TestPicture(4, 4));  // N = 4, one tile
  const std::vector<std::string> expected = {
      "l1: Reading Source Image", "l1: Reading Source Image: Complete.", "l1: Preparing Source Image...",
      "l1: Calculating Image...",
      // the eye mask on the job's first tile
      "l1: Reading Source Image", "l1: Reading Source Image: Complete.", "l1: Preparing Source Image...",
      "l1: Calculating Image...", "l1: Normalizing Image", "l1: Normalizing Image: Complete.",
      // filter and restore
      "l1: Normalizing Image", "l1: Normalizing Image: Complete.", "l1: Do Orvalo Image",
      "l1: Transforming Image: Complete.", "l1: Normalizing Image", "l1: Normalizing Image: Complete.",
      "l1: Restoring Image", "l1: Restoring Image: Complete."};
  EXPECT_EQ(e.host.Entries("l1: "), expected);
}

TEST(ProcessImage, AbortStopsTheWalkAndFreesThePlanes) {
  Engine e;
  const Bitmap24 picture = TestPicture(300, 260);
  long long pumps = 0;
  e.host.OnPump = [&] {
    if (++pumps == 2000) e.core.FCancel = true;
  };
  e.host.FRecord = false;
  const Bitmap24 aborted = e.Process(picture);
  EXPECT_TRUE(e.core.FCancel);
  EXPECT_LT(e.host.Pumps, 2100);
  EXPECT_FALSE(e.core.FPlanes.Sum(0));
  EXPECT_FALSE(e.core.FPlanes.Count(0));
  const Bitmap24 reference = ByTiles(picture, 0);
  EXPECT_FALSE(aborted == reference);
  // The next job starts with fresh planes and gives the full result.
  e.EndJob();
  e.core.FCancel = false;
  e.host.OnPump = nullptr;
  EXPECT_EQ(FirstDifference(e.Process(picture), reference), "");
}

// The engine against the straightforward path, byte for byte, across tile
// sides, gray and colour, with and without Cross Frames at every level.
class AgainstTileByTile : public ::testing::TestWithParam<TGridCase> {};

TEST_P(AgainstTileByTile, SameBytes) {
  const TGridCase c = GetParam();
  Engine e;
  e.host.FRecord = false;
  e.host.Settings.cb2 = c.gray;
  e.host.Settings.cb3 = c.cross;
  e.host.Settings.TrackBar2 = c.level;
  e.host.Settings.ComboBox1 = 2;
  const Bitmap24 picture = TestPicture(c.w, c.h, c.w * 31 + c.h);
  const Bitmap24 out = e.Process(picture);
  EXPECT_EQ(FirstDifference(out, ByTiles(picture, 2, {c.gray, c.cross, c.level})), "");
  EXPECT_EQ(e.core.FChannel, c.gray ? -1 : 2);
}

std::vector<TGridCase> Grid() {
  std::vector<TGridCase> cases;
  const std::pair<int, int> sizes[] = {{9, 8}, {20, 17}, {40, 33}, {70, 64}, {131, 128}, {300, 260}};
  for (const auto& [w, h] : sizes)
    for (const bool gray : {true, false}) {
      cases.push_back({w, h, gray, false, 0});
      for (int level = 0; level < 6; ++level) {
        if (level == 0 && w > 70) continue;  // level 0 on big tiles: too slow for a unit test
        if (level < 3 && w >= 300 && !gray) continue;
        cases.push_back({w, h, gray, true, level});
      }
    }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Grid, AgainstTileByTile, ::testing::ValuesIn(Grid()),
                         [](const auto& info) { return GridCaseName(info.param); });

}  // namespace
