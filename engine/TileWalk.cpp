// The worker side of the parallel tile walk.
#include "TileWalk.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "EyeEngine.h"

namespace {

constexpr std::size_t kRingBytes = 2u << 20;  // result buffers, at most about

std::ptrdiff_t RoundUp(std::ptrdiff_t v, std::ptrdiff_t m) { return (v + m - 1) / m * m; }

}  // namespace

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

// Per-thread scratch: one packed strip, and the restored tile.
struct TTileWalk::TWorker {
  TAlignedDoubles re, im;
  TAlignedBuffer<double> out;  // written before it is read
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
  // The spectra of a strip; a second one lets the next strip's forward
  // transform overlap the current strip's tiles, unless it would cost more
  // than about two bytes an image pixel (1920 x 1080 gray level 3: 8 MiB
  // more to fault in, and no faster with it on two cores).
  FStride = RoundUp(widest, kStrip) + kStrip;
  const std::size_t slotValues = static_cast<std::size_t>(C) * N * FStride;
  FSlots = slotValues * 8 <= 2u * plan.W * plan.H ? 2 : 1;
  for (int i = 0; i < FSlots; ++i) {
    FSpectra.emplace_back(slotValues);
    FColMax.emplace_back(static_cast<std::size_t>(C) * FStride);
    FColMin.emplace_back(static_cast<std::size_t>(C) * FStride);
    // The forward pass writes whole chunks. Tiles narrower than a strip
    // read past their columns into the last kStrip of a row; those lanes
    // are never used, but are cleared so that nothing reads uninitialised
    // memory.
    if (N < kStrip)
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
    w->re.assign(static_cast<std::size_t>(N) * kStrip, 0.0);
    w->im.assign(static_cast<std::size_t>(N) * kStrip, 0.0);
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
  const TStripKernels& k = StripKernels();
  if (FIn.gray) {
    k.LoadSums(FIn.gray + s.y0 * FIn.grayStride + x, FIn.grayStride, N, kGrayFactor, w.re.data(),
               w.im.data());
  } else {
    const int image = s.firstChannel + channel;
    const uint8_t* plane = FIn.channels + static_cast<std::ptrdiff_t>(image) * FPlan.H * FIn.channelStride;
    k.LoadBytes(plane + s.y0 * FIn.channelStride + x, FIn.channelStride, N, w.re.data(), w.im.data());
  }
  k.Stages(w.re.data(), w.im.data(), N, FForward);
  const int slot = strip % FSlots;
  const std::ptrdiff_t local = x - s.xBegin;
  k.StoreRows(w.re.data(), FForward.perm.data(), N, FSpectra[slot].data() + channel * FStride * N + local,
              FStride, FColMax[slot].data() + channel * FStride + local,
              FColMin[slot].data() + channel * FStride + local);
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
  const double* spectrum = FSpectra[slot].data() + channel * FStride * N + local;
  alignas(64) double omx[kStrip], omn[kStrip];
  double outMax = 0, outMin = 0;
  for (int c0 = 0; c0 < N; c0 += kStrip) {
    k.EyeRows(spectrum + c0, FStride, FIn.absG + c0, FIn.gStride, N, tmin, rt, w.re.data(), w.im.data());
    k.Stages(w.re.data(), w.im.data(), N, FBackward);
    k.StoreRows(w.im.data(), FBackward.perm.data(), N, w.out.data() + c0 * N, kStrip, omx, omn);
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
