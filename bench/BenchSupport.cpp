/*
 * Benchmark jobs run through a host that does nothing and always get the bundled flower mask.
 * Prepare loads one job's settings and both working bitmaps. Run times only the transform, copies
 * the output, then frees matrices and bitmaps before the next run.
 */
#include "BenchSupport.h"

#include "EyeMasks.h"

// The eye type whose bundled mask the benchmarks use: the flower.
constexpr int kBenchEye = 6;

TBenchEngine::TBenchEngine()
    : TEyeEngine(FQuietHost, [](const std::string&, Bitmap24& out) {
        // Whatever mask name is asked for, the loader fills in the flower and reports success.
        out = DrawEyeMask(kBenchEye);
        return true;
      }) {}

void TBenchEngine::Prepare(Bitmap24 picture, const TBenchJob& job, int threads) {
  FQuietHost.Settings.cb2 = job.gray;
  FQuietHost.Settings.cb3 = job.cross;
  FQuietHost.Settings.TrackBar2 = job.level;
  FThreads = threads;
  FCancel = false;
  // The destination copies the picture before the source moves it in; reversed, it would copy a
  // moved-from bitmap.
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
  // Copied before the bitmaps are reset below.
  Bitmap24 out = *FDstBitmap;
  FreeMatrices();
  FSrcBitmap.reset();
  FDstBitmap.reset();
  return out;
}
