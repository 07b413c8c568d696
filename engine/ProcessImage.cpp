// The whole-image transform: tile side, tile walk and composition.
#include <algorithm>
#include <vector>

#include "EyeEngine.h"
#include "TileWalk.h"

int TileSizeFor(int width, int height) {
  const int m = std::min(width, height);
  int N = TEyeEngine::PowerOfTwo(5);
  for (int i = 4; i <= 12; ++i) {
    if (TEyeEngine::PowerOfTwo(i) > m) {
      N = TEyeEngine::PowerOfTwo(i - 1);
      break;
    }
  }
  return N / 2;
}

int TileStep(int N, bool crossFrames, int level) {
  int step;
  if (!crossFrames) {
    step = N;
  } else {
    switch (level) {
      case 0:
        step = 1;
        break;
      case 1:
        step = 4;
        break;
      case 2:
        step = 8;
        break;
      case 3:
        step = N / 8;
        break;
      case 4:
        step = N / 4;
        break;
      default:
        step = N / 2;
        break;
    }
  }
  // A step of 0 (side 4 at level 3) would never advance; a step beyond the
  // side (side 4 at level 2) would leave stripes that no tile covers.
  return std::clamp(step, 1, N);
}

int TileCornerCount(int extent, int N, int step) {
  return static_cast<int>(TileCorners(extent, N, step).size());
}

namespace {

// How many of the tiles at `corners` (side N) cover each of `extent`
// places.
std::vector<uint32_t> CoverCounts(int extent, int N, const std::vector<int>& corners) {
  std::vector<uint32_t> c(static_cast<std::size_t>(extent), 0);
  for (const int p : corners)
    for (int i = p; i < p + N; ++i) ++c[i];
  return c;
}

}  // namespace

void TEyeEngine::ComposeImage(bool colour) {
  // Row by row: the order of the pixels changes no value. A row's pixels
  // are red a0, green a1, blue a2, the averages of planes 0, 1, 2 (all
  // plane 0 in gray).
  if (FCancel) return;
  PaintArea(0, FImageWidth, 0, FImageHeight, colour);
}

bool TEyeEngine::BeginImage(const Bitmap24& source, bool countPlanes, bool& gray, int& step) {
  const int W = source.Width(), H = source.Height();
  FImageWidth = W;
  FImageHeight = H;
  const int N = TileSizeFor(W, H);
  FTileSize = N;
  if (N > W || N > H) {
    FEngineHost.ShowMessage("Frame too small!");
    return false;
  }
  const TEngineSettings settings = FEngineHost.EngineSettings();
  gray = settings.cb2;
  step = TileStep(N, settings.cb3, settings.TrackBar2);
  // Overlapping tiles form a full grid, so a pixel's count is the product
  // of the tiles over its column and over its row. Abutting tiles keep
  // count planes: their preview shows running averages tile by tile.
  const bool counted = countPlanes || step >= N;
  bool narrow = false;
  if (!counted) {
    FCountX = CoverCounts(W, N, TileCorners(W, N, step));
    FCountY = CoverCounts(H, N, TileCorners(H, N, step));
    const uint64_t most = uint64_t(*std::max_element(FCountX.begin(), FCountX.end())) *
                          *std::max_element(FCountY.begin(), FCountY.end());
    narrow = most * 255 <= 65535;
  }
  if (!FPlanes.AllocPlanes(static_cast<std::size_t>(W) * H, !gray, counted, narrow)) {
    MemoryError();
    return false;
  }
  FTileX = FTileY = 0;
  return true;
}

void TEyeEngine::ProcessImage(const Bitmap24* source) {
  if (FTileByTile) {
    ProcessImageByTiles(source);
    return;
  }
  bool gray = true;
  int step = 0;
  if (!source || !BeginImage(*source, false, gray, step)) return;
  // Overlapping tiles: every preview row was painted once final, which is
  // the composition itself.
  if (!WalkTiles(*source, gray, step)) ComposeImage(!gray);
  FEngineHost.PaintBox1Paint();
  FPlanes.FreePlanes();
}

void TEyeEngine::ProcessImageByTiles(const Bitmap24* source) {
  bool gray = true;
  int step = 0;
  if (!source || !BeginImage(*source, true, gray, step)) return;
  const int N = FTileSize;
  const int passes = gray ? 1 : 3;
  for (const int x : TileCorners(FImageWidth, N, step))
    for (const int y : TileCorners(FImageHeight, N, step))
      for (int pass = 0; pass < passes && !FCancel; ++pass) {
        FTileX = x;
        FTileY = y;
        FChannel = gray ? -1 : pass;
        ReadTile(*source, FTileSpectrum);
        if (!FEyeSpectrum && !FCancel) {
          LoadEyeMask();
          FChannel = gray ? -1 : pass;
        }
        ApplyEye();
        RestoreTile();
      }
  if (!FCancel && FDstBitmap) {
    // Every pixel the integer quotient of its sums and counts.
    for (int y = 0; y < FImageHeight; ++y)
      for (int x = 0; x < FImageWidth; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * FImageWidth + x;
        uint32_t rgb = 0;
        for (int k = 0; k < 3; ++k) {
          const int p = gray ? 0 : k;
          const uint32_t* sum = FPlanes.Sum(p);
          const uint32_t* count = FPlanes.Count(p);
          const uint32_t avg = count[i] ? sum[i] / count[i] : 0;
          rgb |= (avg & 255) << (8 * k);
        }
        FDstBitmap->SetPixel(x, y, rgb);
      }
  }
  FEngineHost.PaintBox1Paint();
  FPlanes.FreePlanes();
}
