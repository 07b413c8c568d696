#include "BenchSupport.h"

#include <cmath>

#include "EyeMasks.h"

Bitmap24 BenchPicture(int width, int height, unsigned seed) {
  Bitmap24 b(width, height);
  uint32_t state = seed * 2246822519u + 3;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const int noise = int(state >> 28);
      const double d = std::hypot(x - width * 0.4, y - height * 0.55);
      const int r = (x * 255 / width + noise) & 255;
      const int g = (int(d) * 3 + noise) & 255;
      const int bl = ((x / 16 + y / 16) % 2 ? 200 : 40) + noise;
      b.SetPixel(x, y, uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(bl) << 16));
    }
  return b;
}

// The eye type whose bundled mask the benchmarks use: the flower.
constexpr int kBenchEye = 6;

TBenchEngine::TBenchEngine()
    : TEyeEngine(FQuietHost, [](const std::string&, Bitmap24& out) {
        out = DrawEyeMask(kBenchEye);
        return true;
      }) {}

void TBenchEngine::Prepare(Bitmap24 picture, const TBenchJob& job, int threads) {
  FQuietHost.Settings.cb2 = job.gray;
  FQuietHost.Settings.cb3 = job.cross;
  FQuietHost.Settings.TrackBar2 = job.level;
  FThreads = threads;
  FCancel = false;
  FDstBitmap = std::make_unique<Bitmap24>(picture);
  FSrcBitmap = std::make_unique<Bitmap24>(std::move(picture));
}

Bitmap24 TBenchEngine::Run(const Bitmap24& picture, const TBenchJob& job, int threads, double* seconds,
                           bool byTiles) {
  Prepare(picture, job, threads);
  const double s = Seconds([&] {
    if (byTiles)
      ProcessImageByTiles(FSrcBitmap.get());
    else
      ProcessImage(FSrcBitmap.get());
  });
  if (seconds) *seconds = s;
  Bitmap24 out = *FDstBitmap;
  FreeMatrices();
  FSrcBitmap.reset();
  FDstBitmap.reset();
  return out;
}
