// The calling thread's side of the tile walk: it prepares what every tile
// shares, lets the workers compute, and commits their levels into the
// planes and the preview in the plan's order while it keeps pumping.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "EyeEngine.h"
#include "StripKernels.h"
#include "TileWalk.h"

namespace {

// How long the calling thread sleeps at most while it waits for a result.
constexpr std::chrono::microseconds kPoll{1000};

// |g| of the eye filter for every element, g = RE / (e - eyeMin) or 0.0001
// where that difference is 0: the same for every tile of the job. N rows of
// `stride` values, zero past column N.
TAlignedDoubles EyeFactors(const Matrix& eye, double eyeMax, double eyeMin, std::ptrdiff_t stride) {
  const int N = eye.Side();
  TAlignedDoubles g(static_cast<std::size_t>(N) * stride, 0.0);
  const double re = eyeMax - eyeMin;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      const double de = eye.At(x, y) - eyeMin;
      g[y * stride + x] = std::fabs(de == 0.0 ? 0.0001 : re / de);
    }
  return g;
}

// The gray value of every pixel, (R + G + B) x 1/3, once per image; rows of
// `stride` values, zero past column W.
TAlignedDoubles GrayPlane(const Bitmap24& b, std::ptrdiff_t stride) {
  TAlignedDoubles g(static_cast<std::size_t>(b.Height()) * stride, 0.0);
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* p = b.ScanLine(y);
    double* row = g.data() + y * stride;
    for (int x = 0; x < b.Width(); ++x, p += 3)
      row[x] = static_cast<double>(p[0] + p[1] + p[2]) * kGrayFactor;
  }
  return g;
}

// The red, green and blue bytes of every pixel as three planes, once per
// image; rows of `stride` bytes, zero past column W.
TAlignedBuffer<uint8_t> ChannelPlanes(const Bitmap24& b, std::ptrdiff_t stride) {
  const std::size_t plane = static_cast<std::size_t>(b.Height()) * stride;
  TAlignedBuffer<uint8_t> c(3 * plane);
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* p = b.ScanLine(y);
    uint8_t* r = c.data() + y * stride;
    uint8_t* g = r + plane;
    uint8_t* bl = g + plane;
    for (int x = 0; x < b.Width(); ++x, p += 3) {
      bl[x] = p[0];
      g[x] = p[1];
      r[x] = p[2];
    }
    for (int x = b.Width(); x < stride; ++x) r[x] = g[x] = bl[x] = 0;
  }
  return c;
}

int WorkerCount(int wanted) {
  if (wanted > 0) return wanted;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores ? static_cast<int>(cores) : 1;
}

}  // namespace

void TEyeEngine::ReadingTexts() {
  FHost.SetL1("Reading Source Image");
  FHost.SetL1("Reading Source Image: Complete.");
  FHost.SetL1("Preparing Source Image...");
  FHost.SetL1("Calculating Image...");
}

void TEyeEngine::FilterTexts() {
  FHost.SetL1("Normalizing Image");
  FHost.SetL1("Normalizing Image: Complete.");
  FHost.SetL1("Do Orvalo Image");
  FHost.SetL1("Transforming Image: Complete.");
  FHost.SetL1("Normalizing Image");
  FHost.SetL1("Normalizing Image: Complete.");
  FHost.SetL1("Restoring Image");
}

bool TEyeEngine::CommitLevels(const uint8_t* levels, int plane) {
  const int N = FTileSize;
  uint32_t* sum = FSum[plane].get();
  uint32_t* count = FCount[plane].get();
  for (int y = 0; y < N; ++y) {
    const std::size_t row = static_cast<std::size_t>(FTileY + y) * FImageWidth + FTileX;
    const uint8_t* lv = levels + static_cast<std::size_t>(y) * N;
    for (int x = 0; x < N; ++x) {
      sum[row + x] += lv[x];
      count[row + x] += 1;
    }
    // Even asking the clock costs; every 16 rows is often enough.
    if (y % 16 == 15 || y == N - 1) {
      Pump();
      if (FCancel) return false;
    }
  }
  return true;
}

void TEyeEngine::PaintArea(int x0, int x1, int y0, int y1, bool colour) {
  if (!FDstBitmap || x1 <= x0) return;
  std::vector<uint8_t> avg(3 * static_cast<std::size_t>(x1 - x0));
  for (int y = y0; y < y1; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * FImageWidth + x0;
    PlaneRowAverages(row, x1 - x0, colour, avg.data());
    uint8_t* p = FDstBitmap->ScanLine(y) + 3 * static_cast<std::size_t>(x0);
    const std::size_t n = static_cast<std::size_t>(x1 - x0);
    for (std::size_t x = 0; x < n; ++x, p += 3) {
      p[0] = avg[2 * n + x];  // blue
      p[1] = avg[n + x];      // green
      p[2] = avg[x];          // red
    }
  }
}

void TEyeEngine::PlaneRowAverages(std::size_t at, int n, bool colour, uint8_t* out) const {
  for (int k = 0; k < 3; ++k) {
    if (k == 0 || colour)
      StripKernels().Averages(FSum[k].get() + at, FCount[k].get() + at, n,
                              out + k * static_cast<std::size_t>(n));
    else
      std::memcpy(out + k * static_cast<std::size_t>(n), out, static_cast<std::size_t>(n));
  }
}

void TEyeEngine::WalkTiles(const Bitmap24& source, bool gray, int step) {
  const int N = FTileSize, W = FImageWidth, H = FImageHeight;
  const TWalkPlan plan = PlanWalk(W, H, N, step, gray ? 1 : 3);
  const long long total = plan.TileCount();
  FHost.TileProgress(0, total);
  // The job's first tile builds the eye (after reading itself, in gray).
  if (gray) ReadingTexts();
  if (!FEyeSpectrum) LoadEyeMask();
  if (!gray) ReadingTexts();
  if (FCancel || !FEyeSpectrum) return;
  const std::ptrdiff_t gStride = std::max(N, kStrip);
  const std::ptrdiff_t grayStride = (W + kStrip - 1) / kStrip * kStrip + kStrip;
  std::unique_ptr<TTileWalk> walk;
  TAlignedDoubles factors, grayPlane;
  TAlignedBuffer<uint8_t> channels;
  try {
    factors = EyeFactors(*FEyeSpectrum, FEyeMax, FEyeMin, gStride);
    if (gray)
      grayPlane = GrayPlane(source, grayStride);
    else
      channels = ChannelPlanes(source, grayStride);
    const TWalkInput input{gray ? grayPlane.data() : nullptr,
                           grayStride,
                           gray ? nullptr : channels.data(),
                           grayStride,
                           factors.data(),
                           gStride};
    walk = std::make_unique<TTileWalk>(plan, input, WorkerCount(FThreads));
  } catch (const std::bad_alloc&) {
    MemoryError();
    return;
  }
  walk->Start();
  CommitWalk(*walk, plan, !gray);
  walk->Stop();
}

void TEyeEngine::CommitWalk(TTileWalk& walk, const TWalkPlan& plan, bool colour) {
  const long long total = plan.TileCount();
  long long seq = 0, done = 0;
  for (std::size_t k = 0; k < plan.strips.size(); ++k) {
    const TWalkStrip& s = plan.strips[k];
    for (std::size_t t = 0; t < s.tileX.size(); ++t) {
      for (int c = 0; c < s.channelCount; ++c, ++seq) {
        const uint8_t* levels;
        while (!(levels = walk.WaitResult(seq, kPoll))) {
          Pump();
          if (FCancel) return;
        }
        if (t == 0 && c == 0) {
          if (k > 0) ReadingTexts();
          FilterTexts();
        }
        const int channel = s.firstChannel + c;
        FTileX = s.tileX[t];
        FTileY = s.y0;
        FChannel = colour ? channel : -1;
        if (!CommitLevels(levels, colour ? channel : 0)) return;
        walk.Release(seq);
      }
      if (s.completesTiles) FHost.TileProgress(++done, total);
    }
    FHost.SetL1("Restoring Image: Complete.");
    if (s.paintBottom > s.paintTop) {
      PaintArea(s.tileX.front(), s.tileX.back() + plan.N, s.paintTop, s.paintBottom, colour);
      FHost.PaintBox1Paint();
    }
  }
}
