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
#include "WalkCache.h"

namespace {

// How long the calling thread sleeps at most while it waits for a result.
constexpr std::chrono::microseconds kPoll{1000};

// R + G + B of every pixel (the gray value is that times kGrayFactor, taken
// when the walk loads a strip), once per image, into chunks of kStrip
// columns `chunk` values apart, zero past column W (chunks whole chunks).
void GraySums(const Bitmap24& b, std::ptrdiff_t chunk, int chunks, uint16_t* g) {
  const int W = b.Width();
  for (int y = 0; y < b.Height(); ++y) {
    for (int c = 0; c < chunks; ++c) {
      const uint8_t* p = b.ScanLine(y) + 3 * static_cast<std::ptrdiff_t>(std::min(c * kStrip, W));
      uint16_t* row = g + c * chunk + y * kStrip;
      const int n = std::clamp(W - c * kStrip, 0, kStrip);
      if (n == kStrip) {
        for (int x = 0; x < kStrip; ++x)
          row[x] = static_cast<uint16_t>(p[3 * x] + p[3 * x + 1] + p[3 * x + 2]);
      } else {
        for (int x = 0; x < n; ++x) row[x] = static_cast<uint16_t>(p[3 * x] + p[3 * x + 1] + p[3 * x + 2]);
        for (int x = n; x < kStrip; ++x) row[x] = 0;
      }
    }
  }
}

// The red, green and blue bytes of every pixel as three planes `plane`
// values apart, once per image, in chunks as GraySums.
void ChannelPlanes(const Bitmap24& b, std::ptrdiff_t chunk, int chunks, std::ptrdiff_t plane, uint8_t* c) {
  const int W = b.Width();
  for (int y = 0; y < b.Height(); ++y) {
    for (int k = 0; k < chunks; ++k) {
      const uint8_t* p = b.ScanLine(y) + 3 * static_cast<std::ptrdiff_t>(std::min(k * kStrip, W));
      uint8_t* r = c + k * chunk + y * kStrip;
      uint8_t* g = r + plane;
      uint8_t* bl = g + plane;
      const int n = std::clamp(W - k * kStrip, 0, kStrip);
      if (n == kStrip) {
        for (int x = 0; x < kStrip; ++x) {
          bl[x] = p[3 * x];
          g[x] = p[3 * x + 1];
          r[x] = p[3 * x + 2];
        }
      } else {
        for (int x = 0; x < n; ++x) {
          bl[x] = p[3 * x];
          g[x] = p[3 * x + 1];
          r[x] = p[3 * x + 2];
        }
        for (int x = n; x < kStrip; ++x) r[x] = g[x] = bl[x] = 0;
      }
    }
  }
}

int WorkerCount(int wanted) {
  if (wanted > 0) return wanted;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores ? static_cast<int>(cores) : 1;
}

}  // namespace

void TEyeEngine::ReadingTexts() {
  FEngineHost.SetL1("Reading Source Image");
  FEngineHost.SetL1("Reading Source Image: Complete.");
  FEngineHost.SetL1("Preparing Source Image...");
  FEngineHost.SetL1("Calculating Image...");
}

void TEyeEngine::FilterTexts() {
  FEngineHost.SetL1("Normalizing Image");
  FEngineHost.SetL1("Normalizing Image: Complete.");
  FEngineHost.SetL1("Do Orvalo Image");
  FEngineHost.SetL1("Transforming Image: Complete.");
  FEngineHost.SetL1("Normalizing Image");
  FEngineHost.SetL1("Normalizing Image: Complete.");
  FEngineHost.SetL1("Restoring Image");
}

bool TEyeEngine::CommitLevels(const uint8_t* levels, int plane) {
  const int N = FTileSize;
  uint32_t* sum = FPlanes.Sum(plane);
  uint32_t* count = FPlanes.Count(plane);
  const TStripKernels& k = StripKernels();
  for (int y = 0; y < N; ++y) {
    const std::size_t row = static_cast<std::size_t>(FTileY + y) * FImageWidth + FTileX;
    if (FPlanes.NarrowSums())
      k.AddLevels16(levels + static_cast<std::size_t>(y) * N, N, FPlanes.Sum16(plane) + row);
    else
      k.AddLevels(levels + static_cast<std::size_t>(y) * N, N, sum + row);
    if (count)
      for (int x = 0; x < N; ++x) count[row + x] += 1;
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
  // Without count planes, the counts of the row from the tile positions.
  std::vector<uint32_t> counts;
  if (!FPlanes.Count(0)) {
    const std::size_t x0 = at % FImageWidth;
    const uint32_t cy = FCountY[at / FImageWidth];
    counts.resize(static_cast<std::size_t>(n));
    for (int x = 0; x < n; ++x) counts[x] = FCountX[x0 + x] * cy;
  }
  for (int k = 0; k < 3; ++k) {
    if ((k == 0 || colour) && FPlanes.NarrowSums())
      StripKernels().Averages16(FPlanes.Sum16(k) + at, counts.data(), n,
                                out + k * static_cast<std::size_t>(n));
    else if (k == 0 || colour)
      StripKernels().Averages(FPlanes.Sum(k) + at, FPlanes.Count(k) ? FPlanes.Count(k) + at : counts.data(),
                              n, out + k * static_cast<std::size_t>(n));
    else
      std::memcpy(out + k * static_cast<std::size_t>(n), out, static_cast<std::size_t>(n));
  }
}

void TEyeEngine::PrepareSource(const Bitmap24& source, const TWalkPlan& plan) {
  const int N = plan.N, W = plan.W, H = plan.H;
  const bool gray = plan.channels == 1;
  // One chunk more than the columns need: a strip that starts inside a
  // chunk reads into the next.
  const int chunks = ChunksFor(W) + 1;
  const std::ptrdiff_t chunk = ChunkValues(H);
  const std::ptrdiff_t planeValues = chunks * chunk;
  TWalkCache* c = FWalk.get();
  const bool same = c && c->plan.W == W && c->plan.H == H && c->plan.N == N &&
                    c->plan.channels == plan.channels && c->plan.strips.size() == plan.strips.size() &&
                    c->step == FWalkStep;
  if (!same) {
    // The old walk's buffers go before the new ones are made.
    FWalk.reset();
    auto made = std::make_unique<TWalkCache>();
    made->plan = plan;
    made->step = FWalkStep;
    if (gray)
      made->gray = TAlignedBuffer<uint16_t>(static_cast<std::size_t>(planeValues));
    else
      made->channels = TAlignedBuffer<uint8_t>(3 * static_cast<std::size_t>(planeValues));
    FWalk = std::move(made);
    c = FWalk.get();
  }
  if (gray)
    GraySums(source, chunk, chunks, c->gray.data());
  else
    ChannelPlanes(source, chunk, chunks, planeValues, c->channels.data());
}

TTileWalk& TEyeEngine::PrepareWalk() {
  TWalkCache& c = *FWalk;
  if (!c.walk) {
    const TWalkPlan& plan = c.plan;
    const bool gray = plan.channels == 1;
    const std::ptrdiff_t chunk = ChunkValues(plan.H), gChunk = ChunkValues(plan.N);
    // The factors PrepareEye computed with the eye, when it did.
    if (FEyeWork && FEyeWork->complete && FEyeWork->N == plan.N && FEyeWork->factors.data())
      c.factors = std::move(FEyeWork->factors);
    else
      c.factors = EyeFactors(*FEyeSpectrum, FEyeMax, FEyeMin, gChunk);
    FEyeWork.reset();
    TWalkInput input;
    input.gray = gray ? c.gray.data() : nullptr;
    input.channels = gray ? nullptr : c.channels.data();
    input.sourceChunk = chunk;
    input.sourcePlane = (ChunksFor(plan.W) + 1) * chunk;
    input.absG = c.factors.data();
    input.gChunk = gChunk;
    c.walk = std::make_unique<TTileWalk>(c.plan, input, WorkerCount(FThreads));
  }
  return *c.walk;
}

bool TEyeEngine::WalkTiles(const Bitmap24& source, bool gray, int step) {
  const int N = FTileSize, W = FImageWidth, H = FImageHeight;
  const TWalkPlan plan = PlanWalk(W, H, N, step, gray ? 1 : 3);
  const long long total = plan.TileCount();
  FEngineHost.TileProgress(0, total);
  const bool newEye = !FEyeSpectrum;
  if (newEye) {
    // A new eye: a kept walk's factors are not this eye's. It is computed
    // on a thread of its own (when the job has not started it already)
    // while this thread prepares the source data.
    FWalk.reset();
    PrepareEye(W, H);
  }
  FWalkStep = step;
  bool sourceReady = true;
  try {
    PrepareSource(source, plan);
  } catch (const std::bad_alloc&) {
    // Reported where the walk is made, after the eye's texts.
    FWalk.reset();
    sourceReady = false;
  }
  // The job's first tile builds the eye (after reading itself, in gray).
  if (gray) ReadingTexts();
  if (newEye) LoadEyeStrips();
  if (!gray) ReadingTexts();
  if (FCancel || !FEyeSpectrum) return false;
  TTileWalk* walk = nullptr;
  try {
    if (!sourceReady) throw std::bad_alloc();
    walk = &PrepareWalk();
  } catch (const std::bad_alloc&) {
    FWalk.reset();
    MemoryError();
    return false;
  }
  walk->Start();
  const bool done = CommitWalk(*walk, FWalk->plan, !gray);
  walk->Stop();
  return done && step < N;
}

bool TEyeEngine::CommitWalk(TTileWalk& walk, const TWalkPlan& plan, bool colour) {
  const long long total = plan.TileCount();
  long long seq = 0, done = 0;
  for (std::size_t k = 0; k < plan.strips.size(); ++k) {
    const TWalkStrip& s = plan.strips[k];
    for (std::size_t t = 0; t < s.tileX.size(); ++t) {
      for (int c = 0; c < s.channelCount; ++c, ++seq) {
        const uint8_t* levels;
        while (!(levels = walk.WaitResult(seq, kPoll))) {
          Pump();
          if (FCancel) return false;
        }
        if (t == 0 && c == 0) {
          if (k > 0) ReadingTexts();
          FilterTexts();
        }
        const int channel = s.firstChannel + c;
        FTileX = s.tileX[t];
        FTileY = s.y0;
        FChannel = colour ? channel : -1;
        if (!CommitLevels(levels, colour ? channel : 0)) return false;
        walk.Release(seq);
      }
      if (s.completesTiles) FEngineHost.TileProgress(++done, total);
    }
    FEngineHost.SetL1("Restoring Image: Complete.");
    if (s.paintBottom > s.paintTop) {
      PaintArea(s.tileX.front(), s.tileX.back() + plan.N, s.paintTop, s.paintBottom, colour);
      FEngineHost.PaintBox1Paint();
    }
  }
  return true;
}
