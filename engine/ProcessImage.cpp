// The whole-image transform: tile side, tile walk and composition.
#include <algorithm>
#include <cstdlib>

#include "AlignedAlloc.h"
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
      case 0: step = 1; break;
      case 1: step = 4; break;
      case 2: step = 8; break;
      case 3: step = N / 8; break;
      case 4: step = N / 4; break;
      default: step = N / 2; break;
    }
  }
  // A step of 0 (side 4 at level 3) would never advance; a step beyond the
  // side (side 4 at level 2) would leave stripes that no tile covers.
  return std::clamp(step, 1, N);
}

int TileCornerCount(int extent, int N, int step) {
  return static_cast<int>(TileCorners(extent, N, step).size());
}

bool TEyeEngine::AllocPlanes(bool colour) {
  const std::size_t n = static_cast<std::size_t>(FImageWidth) * FImageHeight;
  const int planes = colour ? 3 : 1;
  for (int k = 0; k < planes; ++k) {
    FSum[k].reset(static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t))));
    FCount[k].reset(static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t))));
    if (!FSum[k] || !FCount[k]) {
      FreePlanes();
      MemoryError();
      return false;
    }
    AdviseHugePages(FSum[k].get(), n * sizeof(uint32_t));
    AdviseHugePages(FCount[k].get(), n * sizeof(uint32_t));
  }
  return true;
}

void TEyeEngine::FreePlanes() {
  for (int k = 0; k < 3; ++k) {
    FSum[k].reset();
    FCount[k].reset();
    FAverage[k].reset();
  }
}

void TEyeEngine::ComposeImage(bool colour) {
  // Row by row: the order of the pixels changes no value. A row's pixels
  // are red a0, green a1, blue a2, the averages of planes 0, 1, 2 (all
  // plane 0 in gray).
  if (FCancel) return;
  PaintArea(0, FImageWidth, 0, FImageHeight, colour);
}

void TEyeEngine::ProcessImage(const Bitmap24* source) {
  if (!source) return;
  const int W = source->Width(), H = source->Height();
  FImageWidth = W;
  FImageHeight = H;
  const int N = TileSizeFor(W, H);
  FTileSize = N;
  if (N > W || N > H) {
    FHost.ShowMessage("Frame too small!");
    return;
  }
  const TJobSettings settings = FHost.JobSettings();
  const bool gray = settings.cb2;
  if (!AllocPlanes(!gray)) return;
  FTileX = FTileY = 0;
  const int step = TileStep(N, settings.cb3, settings.TrackBar2);

  WalkTiles(*source, gray, step);
  ComposeImage(!gray);
  FHost.PaintBox1Paint();
  FreePlanes();
}
