// The worker side of the parallel tile walk.
#include "TileWalk.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "EyeEngine.h"

namespace {

constexpr std::size_t kRingBytes = 2u << 20;  // result buffers, at most about

std::ptrdiff_t RoundUp(std::ptrdiff_t v, std::ptrdiff_t m) { return (v + m - 1) / m * m; }

// The imaginary strip starts this many values after the real one ends, so
// that row y of the two does not fall into the same cache set (strips of
// 32 rows and more are whole multiples of 4 KiB).
constexpr std::ptrdiff_t kImGap = 4 * kStrip;

// Copies rows 0 ... N - 1 of kStrip columns that start `offset` columns
// into chunk `a` (the rest from the start of the next chunk, `chunk`
// values further) into rows of kStrip values at `dst`.
template <typename T>
void GatherColumns(const T* a, std::ptrdiff_t chunk, std::ptrdiff_t rowValues, int offset, int N, T* dst) {
  const std::size_t first = static_cast<std::size_t>(kStrip - offset);
  for (int y = 0; y < N; ++y) {
    const T* row = a + y * rowValues;
    std::memcpy(dst + y * kStrip, row + offset, first * sizeof(T));
    std::memcpy(dst + y * kStrip + first, row + chunk, static_cast<std::size_t>(offset) * sizeof(T));
  }
}

}  // namespace

std::ptrdiff_t ChunkValues(int rows) {
  // Two rows' worth of padding: consecutive chunks of a power-of-two row
  // count do not start in the same cache set.
  return static_cast<std::ptrdiff_t>(rows) * kStrip + 2 * kStrip;
}

std::vector<int> TileCorners(int extent, int N, int step) {
  std::vector<int> corners;
  for (int p = 0; p < extent; p += step) {
    if (p + N < extent) {
      corners.push_back(p);
    } else {
      corners.push_back(extent - N);
      p = extent;
    }
  }
  return corners;
}

long long TWalkPlan::TileCount() const {
  long long n = 0;
  for (const TWalkStrip& s : strips)
    if (s.completesTiles) n += static_cast<long long>(s.tileX.size());
  return n;
}

TWalkPlan PlanWalk(int W, int H, int N, int step, int channels) {
  TWalkPlan plan;
  plan.W = W;
  plan.H = H;
  plan.N = N;
  plan.channels = channels;
  const std::vector<int> xs = TileCorners(W, N, step), ys = TileCorners(H, N, step);
  if (step >= N) {
    for (const int x : xs)
      for (const int y : ys) plan.strips.push_back({y, x, N, {x}, y, y + N, 0, channels, true});
  } else {
    for (std::size_t i = 0; i < ys.size(); ++i)
      for (int c = 0; c < channels; ++c) {
        const bool last = c == channels - 1;
        // Preview rows are painted once the tile row has all its channels.
        const int bottom = !last ? ys[i] : i + 1 < ys.size() ? ys[i + 1] : H;
        plan.strips.push_back({ys[i], 0, W, xs, ys[i], bottom, c, 1, last});
      }
  }
  return plan;
}

// Per-thread scratch: one packed strip (re, then im), the restored tile,
// and the columns of a source or spectrum chunk that straddle two chunks.
struct TTileWalk::TWorker {
  TAlignedDoubles strip;
  double* re = nullptr;
  double* im = nullptr;
  TAlignedBuffer<double> out;       // written before it is read
  TAlignedBuffer<double> gathered;  // N rows of kStrip values
};

TTileWalk::TTileWalk(const TWalkPlan& plan, const TWalkInput& input, int threads)
    : FPlan(plan), FIn(input), FForward(TwiddlesFor(plan.N, -1.0)), FBackward(TwiddlesFor(plan.N, +1.0)) {
  const int N = plan.N;
  const std::size_t strips = plan.strips.size();
  int widest = 0, C = 1;
  FTaskStart.assign(strips + 1, 0);
  FSeqStart.assign(strips + 1, 0);
  FChunks.assign(strips, 0);
  for (std::size_t k = 0; k < strips; ++k) {
    const TWalkStrip& s = plan.strips[k];
    widest = std::max(widest, s.width);
    C = std::max(C, s.channelCount);
    FChunks[k] = (s.width + kStrip - 1) / kStrip;
    const long long tiles = static_cast<long long>(s.tileX.size()) * s.channelCount;
    FTaskStart[k + 1] = FTaskStart[k] + FChunks[k] * s.channelCount + tiles;
    FSeqStart[k + 1] = FSeqStart[k] + tiles;
  }
  FFwdDone.reset(new std::atomic<int>[strips]());
  FTilesDone.reset(new std::atomic<int>[strips]());
  // A tile reads its spectrum kStrip columns at a time. Where its columns
  // start on a chunk boundary, chunk-major strips make that one contiguous
  // block (rows of different chunks of a row-major strip lie a whole row
  // apart, which nothing prefetches); where most tiles start inside a
  // chunk (steps that are not a multiple of kStrip), row-major strips let
  // every tile read its columns directly.
  long long tiles = 0, inside = 0;
  for (const TWalkStrip& s : plan.strips)
    for (const int x : s.tileX) {
      ++tiles;
      inside += (x - s.xBegin) % kStrip != 0;
    }
  FChunkMajor = inside == 0 || (N >= kStrip && inside * 4 <= tiles);
  FStride = RoundUp(widest, kStrip) + kStrip;
  if (FChunkMajor) {
    FRowValues = kStrip;
    FChunkValues = ChunkValues(N);
    FChannelValues = ChunksFor(widest) * FChunkValues;
  } else {
    FRowValues = FStride;
    FChunkValues = kStrip;
    FChannelValues = static_cast<std::ptrdiff_t>(N) * FStride;
  }
  // The spectra of a strip; a second one lets the next strip's forward
  // transform overlap the current strip's tiles, unless it would cost more
  // than about two bytes an image pixel (1920 x 1080 gray level 3: 8 MiB
  // more to fault in, and no faster with it on two cores).
  const std::size_t slotValues = static_cast<std::size_t>(C) * FChannelValues;
  FSlots = slotValues * 8 <= 2u * plan.W * plan.H ? 2 : 1;
  for (int i = 0; i < FSlots; ++i) {
    FSpectra.emplace_back(slotValues);
    FColMax.emplace_back(static_cast<std::size_t>(C) * FStride);
    FColMin.emplace_back(static_cast<std::size_t>(C) * FStride);
    // The forward pass writes whole chunks. Tiles narrower than a strip
    // read past their columns into the last kStrip of a row; those lanes
    // are never used, but are cleared so that nothing reads uninitialised
    // memory.
    if (N < kStrip && !FChunkMajor)
      for (std::size_t row = 0; row < slotValues; row += FStride)
        std::fill_n(FSpectra.back().data() + row + FStride - kStrip, kStrip, 0.0);
  }
  const std::size_t tileBytes = static_cast<std::size_t>(N) * N;
  FRing = static_cast<int>(
      std::max<std::size_t>(2 * threads + 2, std::min<std::size_t>(1024, kRingBytes / tileBytes)));
  FLevels = TAlignedBuffer<uint8_t>(FRing * tileBytes);
  FReady.reset(new std::atomic<long long>[FRing]());
  for (int i = 0; i < std::max(threads, 1); ++i) {
    auto w = std::make_unique<TWorker>();
    const std::ptrdiff_t part = static_cast<std::ptrdiff_t>(N) * kStrip;
    w->strip.assign(static_cast<std::size_t>(2 * part + kImGap), 0.0);
    w->re = w->strip.data();
    w->im = w->strip.data() + part + kImGap;
    w->gathered = TAlignedBuffer<double>(static_cast<std::size_t>(part));
    // The restored tile strip by strip (N x kStrip values each).
    w->out = TAlignedBuffer<double>(static_cast<std::size_t>(N) * std::max(N, kStrip));
    FWorkers.push_back(std::move(w));
  }
}

TTileWalk::~TTileWalk() { Stop(); }

void TTileWalk::Start() {
  Stop();
  const std::size_t strips = FPlan.strips.size();
  for (std::size_t k = 0; k < strips; ++k) FFwdDone[k] = FTilesDone[k] = 0;
  for (int i = 0; i < FRing; ++i) FReady[i] = 0;
  FReleased = 0;
  FNextTask = 0;
  FCallerStrip = 0;
  FStop = false;
  // Fewer threads than asked for (the system refused more) only slow the
  // walk down; with none at all the calling thread does the work. Worker
  // 0's scratch is the calling thread's.
  for (std::size_t i = 1; i < FWorkers.size(); ++i) {
    auto& w = FWorkers[i];
    try {
      FThreads.emplace_back([this, &w] { Run(*w); });
    } catch (const std::system_error&) {
      break;
    }
  }
  FOnCaller = FThreads.empty();
}

void TTileWalk::Stop() {
  FStop = true;
  Wake();
  for (std::thread& t : FThreads)
    if (t.joinable()) t.join();
  FThreads.clear();
}

void TTileWalk::Wake() {
  { const std::lock_guard<std::mutex> g(FLock); }
  FWorkerCv.notify_all();
  FCallerCv.notify_all();
}

bool TTileWalk::WaitFor(const std::function<bool()>& ready) {
  if (ready()) return true;
  FWaiting.fetch_add(1);
  {
    std::unique_lock<std::mutex> lk(FLock);
    FWorkerCv.wait(lk, [&] { return FStop.load() || ready(); });
  }
  FWaiting.fetch_sub(1);
  return !FStop;
}

const uint8_t* TTileWalk::WaitResult(long long seq, std::chrono::microseconds wait) {
  const int slot = static_cast<int>(seq % FRing);
  auto ready = [&] { return FReady[slot].load(std::memory_order_acquire) == seq + 1; };
  if (!ready()) {
    // Alone, the caller takes the tasks in order, and every one of them
    // finds its strip slot and result buffer free.
    if (CallerTask()) return nullptr;
    std::unique_lock<std::mutex> lk(FLock);
    if (!FCallerCv.wait_for(lk, wait, ready)) return nullptr;
  }
  return FLevels.data() + static_cast<std::size_t>(slot) * FPlan.N * FPlan.N;
}

bool TTileWalk::Runnable(long long task) {
  std::size_t k = FCallerStrip;
  while (task >= FTaskStart[k + 1]) ++k;
  const long long sub = task - FTaskStart[k];
  const long long forwardTasks = static_cast<long long>(FChunks[k]) * FPlan.strips[k].channelCount;
  if (sub < forwardTasks) {
    if (k < static_cast<std::size_t>(FSlots)) return true;
    const std::size_t old = k - FSlots;
    return FTilesDone[old].load() == FSeqStart[old + 1] - FSeqStart[old];
  }
  const long long seq = FSeqStart[k] + sub - forwardTasks;
  return FFwdDone[k].load() == forwardTasks && seq < FReleased.load() + FRing;
}

bool TTileWalk::CallerTask() {
  long long task = FNextTask.load();
  // The conditions only ever become true, so a runnable task stays so.
  if (task >= FTaskStart.back() || !Runnable(task)) return false;
  if (!FNextTask.compare_exchange_strong(task, task + 1)) return true;  // a worker took it: look again
  RunTask(*FWorkers.front(), task, FCallerStrip);
  return true;
}

void TTileWalk::Release(long long seq) {
  FReleased.store(seq + 1);
  // A worker may be waiting for this buffer.
  if (FWaiting.load() > 0) Wake();
}

void TTileWalk::Run(TWorker& w) {
  const long long total = FTaskStart.back();
  std::size_t k = 0;
  while (!FStop) {
    const long long task = FNextTask.fetch_add(1);
    if (task >= total || !RunTask(w, task, k)) return;
  }
}

bool TTileWalk::RunTask(TWorker& w, long long task, std::size_t& k) {
  while (task >= FTaskStart[k + 1]) ++k;
  const long long sub = task - FTaskStart[k];
  const int C = FPlan.strips[k].channelCount;
  const long long forwardTasks = static_cast<long long>(FChunks[k]) * C;
  if (sub < forwardTasks) {
    // The slot must be free: every tile of the strip that used it done.
    if (k >= static_cast<std::size_t>(FSlots)) {
      const std::size_t old = k - FSlots;
      const int oldTiles = static_cast<int>(FSeqStart[old + 1] - FSeqStart[old]);
      if (!WaitFor([&] { return FTilesDone[old].load() == oldTiles; })) return false;
    }
    Forward(w, static_cast<int>(k), static_cast<int>(sub / FChunks[k]), static_cast<int>(sub % FChunks[k]));
    if (FFwdDone[k].fetch_add(1) + 1 == forwardTasks) Wake();
    return true;
  }
  const long long t = sub - forwardTasks;
  const long long seq = FSeqStart[k] + t;
  if (!WaitFor([&] { return FFwdDone[k].load() == forwardTasks && seq < FReleased.load() + FRing; }))
    return false;
  const int slot = static_cast<int>(seq % FRing);
  Tile(w, static_cast<int>(k), static_cast<int>(t / C), static_cast<int>(t % C),
       FLevels.data() + static_cast<std::size_t>(slot) * FPlan.N * FPlan.N);
  FReady[slot].store(seq + 1, std::memory_order_release);
  const bool stripDone = FTilesDone[k].fetch_add(1) + 1 == FSeqStart[k + 1] - FSeqStart[k];
  // The caller polls; it is woken only where waiting would show.
  if (stripDone || FPlan.N >= 256 || seq + 1 == FSeqStart.back()) Wake();
  return true;
}

// The forward spectrum of kStrip columns of one strip and channel.
void TTileWalk::Forward(TWorker& w, int strip, int channel, int chunk) {
  const TWalkStrip& s = FPlan.strips[strip];
  const int N = FPlan.N;
  const int x = s.xBegin + chunk * kStrip;
  const int offset = x % kStrip;
  const std::ptrdiff_t at = (x / kStrip) * FIn.sourceChunk + static_cast<std::ptrdiff_t>(s.y0) * kStrip;
  const TStripKernels& k = StripKernels();
  // Abutting tiles may start inside a chunk: their columns are gathered
  // from two chunks first.
  if (FIn.gray) {
    const uint16_t* src = FIn.gray + at;
    if (offset) {
      uint16_t* g = reinterpret_cast<uint16_t*>(w.gathered.data());
      GatherColumns(src, FIn.sourceChunk, kStrip, offset, N, g);
      src = g;
    }
    k.LoadSums(src, kStrip, N, kGrayFactor, w.re);
  } else {
    const int image = s.firstChannel + channel;
    const uint8_t* src = FIn.channels + image * FIn.sourcePlane + at;
    if (offset) {
      uint8_t* g = reinterpret_cast<uint8_t*>(w.gathered.data());
      GatherColumns(src, FIn.sourceChunk, kStrip, offset, N, g);
      src = g;
    }
    k.LoadBytes(src, kStrip, N, w.re);
  }
  const int slot = strip % FSlots;
  const std::ptrdiff_t local = x - s.xBegin;
  // The spectrum keeps the real part.
  k.Transform(w.re, w.im, N, FForward, 0,
              FSpectra[slot].data() + channel * FChannelValues + chunk * FChunkValues, FRowValues,
              FColMax[slot].data() + channel * FStride + local,
              FColMin[slot].data() + channel * FStride + local);
}

const double* TTileWalk::SpectrumColumns(TWorker& w, const double* channelBase, std::ptrdiff_t local,
                                         std::ptrdiff_t& rowValues) {
  const double* at = channelBase + (local / kStrip) * FChunkValues + local % kStrip;
  rowValues = FRowValues;
  if (!FChunkMajor || local % kStrip == 0) return at;
  GatherColumns(at - local % kStrip, FChunkValues, FRowValues, static_cast<int>(local % kStrip), FPlan.N,
                w.gathered.data());
  rowValues = kStrip;
  return w.gathered.data();
}

// One tile of a strip: range, eye filter, backward transform, levels.
void TTileWalk::Tile(TWorker& w, int strip, int tile, int channel, uint8_t* levels) {
  const TWalkStrip& s = FPlan.strips[strip];
  const int N = FPlan.N;
  const int slot = strip % FSlots;
  const std::ptrdiff_t local = s.tileX[tile] - s.xBegin;
  // The tile's range from the ranges of its columns.
  const double* cmx = FColMax[slot].data() + channel * FStride + local;
  const double* cmn = FColMin[slot].data() + channel * FStride + local;
  double tmax = cmx[0], tmin = cmn[0];
  for (int x = 1; x < N; ++x) {
    if (cmx[x] > tmax) tmax = cmx[x];
    if (cmn[x] < tmin) tmin = cmn[x];
  }
  const double rt = tmax - tmin;
  const TStripKernels& k = StripKernels();
  const double* spectrum = FSpectra[slot].data() + channel * FChannelValues;
  alignas(64) double omx[kStrip], omn[kStrip];
  double outMax = 0, outMin = 0;
  for (int c0 = 0; c0 < N; c0 += kStrip) {
    std::ptrdiff_t rowValues = 0;
    const double* t = SpectrumColumns(w, spectrum, local + c0, rowValues);
    k.EyeRows(t, rowValues, FIn.absG + (c0 / kStrip) * FIn.gChunk, kStrip, N, tmin, rt, w.re);
    // The restored tile is the imaginary part.
    k.Transform(w.re, w.im, N, FBackward, 1, w.out.data() + c0 * N, kStrip, omx, omn);
    const int width = std::min(kStrip, N - c0);
    if (c0 == 0) outMax = omx[0], outMin = omn[0];
    for (int i = 0; i < width; ++i) {
      if (omx[i] > outMax) outMax = omx[i];
      if (omn[i] < outMin) outMin = omn[i];
    }
  }
  for (int c0 = 0; c0 < N; c0 += kStrip)
    k.Levels(w.out.data() + c0 * N, N, outMax, outMin, levels + c0, N, std::min(kStrip, N - c0));
}
