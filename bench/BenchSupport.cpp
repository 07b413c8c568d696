#include "BenchSupport.h"

#include <cmath>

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

Bitmap24 BenchMask() {
  const int w = 97, h = 89;
  Bitmap24 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x - w / 2.0) / w, dy = (y - h / 2.0) / h;
      const double r = std::hypot(dx, dy), a = std::atan2(dy, dx);
      const bool petal = r < 0.25 + 0.18 * std::cos(6 * a);
      const uint8_t v = petal ? 255 : uint8_t(40 * r);
      b.SetPixel(x, y, v | (uint32_t(v) << 8) | (uint32_t(v) << 16));
    }
  return b;
}

TBenchEngine::TBenchEngine()
    : TEyeEngine(FQuietHost, [](const std::string&, Bitmap24& out) {
        out = BenchMask();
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
