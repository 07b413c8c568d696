#pragma once
// The worker side of the parallel tile walk: a pool of threads that turns
// the tiles of one image into levels 0..255, to be committed by the calling
// thread in a fixed order.
//
// Tiles are grouped into strips: tiles that share a row window (same y,
// overlapping x) form one strip, whose forward column spectrum is computed
// once, in chunks of kStrip columns, for all the columns the tiles cover;
// a tile's spectrum is then just its columns of the strip's spectrum (the
// column transform treats each column on its own). Each tile is filtered,
// transformed back and mapped onto levels by its own range, exactly as the
// straightforward path does.
//
// Threads: the constructor, Start, WaitResult, Release, Stop and the
// destructor belong to the calling thread, which also computes tasks
// itself inside WaitResult while it has no result to commit (so a walk of
// T threads starts T - 1 workers). The workers never touch the host, the
// planes or the engine; they read the source data and the eye factors
// given at construction (which must outlive the walk) and write only their
// own buffers. A walk can be run again (Start ... Stop) on new source data
// of the same plan, keeping its buffers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AlignedAlloc.h"
#include "StripKernels.h"
#include "Twiddles.h"

// Tiles that share one row window.
struct TWalkStrip {
  int y0 = 0;              // top row of the window (the tiles' FTileY)
  int xBegin = 0;          // first image column transformed
  int width = 0;           // columns transformed
  std::vector<int> tileX;  // the tiles' left columns, in commit order
  // Preview rows that are final once the strip is committed (no later
  // strip touches them), or the strip's own rows when strips abut.
  int paintTop = 0, paintBottom = 0;
  // The channels it computes: firstChannel ... firstChannel + channelCount
  // - 1 (gray: 0 and 1, the gray values).
  int firstChannel = 0, channelCount = 1;
  // True for the strip that completes its tiles (the last of its channels).
  bool completesTiles = true;
};

// The order of a walk: strips in commit order; within a strip its tiles
// in order and, per tile, its channels in order.
struct TWalkPlan {
  int W = 0, H = 0, N = 0;
  int channels = 1;  // 1: gray, 3: red, green, blue
  std::vector<TWalkStrip> strips;
  long long TileCount() const;
};

// The plan for an image of W x H, tile side N and step. Abutting tiles
// (step N) keep the sequential walk's order, one tile per strip with all
// its channels, columns of tiles from left to right; overlapping tiles go
// tile row by tile row, and in colour channel by channel within a tile
// row, so that a strip holds one channel's spectrum.
TWalkPlan PlanWalk(int W, int H, int N, int step, int channels);

// The tile corners along one axis, in walk order (the last moved back to
// end at the edge).
std::vector<int> TileCorners(int extent, int N, int step);

// What the workers read, in chunks of kStrip columns, each chunk holding
// its rows one after the other (row y of a chunk is kStrip consecutive
// values), so that loading a strip of columns reads one contiguous block.
// Gray plans: `gray` holds R + G + B of the pixels (a tile's gray value is
// that sum times kGrayFactor, taken when a strip is loaded), chunk j at
// gray + j * sourceChunk, H rows each. Colour plans: `channels` holds three
// planes (red, green, blue) of bytes in the same chunks, plane p at
// channels + p * sourcePlane. Both have one more chunk than W needs and are
// zero past column W. `absG` holds |g| of the eye filter, chunk j of the
// tile's columns at absG + j * gChunk, N rows each, zero past column N.
struct TWalkInput {
  const uint16_t* gray = nullptr;
  const uint8_t* channels = nullptr;
  std::ptrdiff_t sourceChunk = 0;  // values between chunks
  std::ptrdiff_t sourcePlane = 0;  // values between colour planes
  const double* absG = nullptr;
  std::ptrdiff_t gChunk = 0;  // values between chunks of absG
};

// Values between chunks of a source or factor array of `rows` rows.
std::ptrdiff_t ChunkValues(int rows);
// Chunks of kStrip columns needed for `columns` columns.
inline int ChunksFor(int columns) { return (columns + kStrip - 1) / kStrip; }

class TTileWalk {
 public:
  // Allocates every buffer of the walk (throws std::bad_alloc); starts no
  // thread yet. `threads` (1 or more) counts the calling thread.
  TTileWalk(const TWalkPlan& plan, const TWalkInput& input, int threads);
  // Stops the workers and waits for them.
  ~TTileWalk();
  TTileWalk(const TTileWalk&) = delete;
  TTileWalk& operator=(const TTileWalk&) = delete;

  // Starts a run of the plan from its first task (again after Stop, on
  // whatever the input's buffers now hold) and the workers. When the
  // system gives no thread, the calling thread computes every task.
  void Start();
  // True when Start got no worker thread.
  bool OnCallingThread() const { return FOnCaller; }
  // The N x N levels (row by row) of result `seq` (the seq-th channel pass
  // of the plan's order), or null when it is not ready yet: the calling
  // thread then has run one task that could run at once, or, with none,
  // waited up to `wait`. Valid until Release(seq). Calling thread only.
  const uint8_t* WaitResult(long long seq, std::chrono::microseconds wait);
  // Hands the buffer of result `seq` back; results are released in order.
  void Release(long long seq);
  // Workers take no further task; returns once all of them have ended.
  void Stop();

 private:
  struct TWorker;  // per-thread scratch
  void Run(TWorker& w);
  // Runs task `task` of the plan; false when the walk was stopped while it
  // waited for a strip slot or a result buffer.
  bool RunTask(TWorker& w, long long task, std::size_t& strip);
  // Whether `task` would run without waiting for anything.
  bool Runnable(long long task);
  // The calling thread claims and runs the next task if it is runnable;
  // false when it ran none.
  bool CallerTask();
  bool WaitFor(const std::function<bool()>& ready);
  void Forward(TWorker& w, int strip, int channel, int chunk);
  // Where the tile columns local ... local + kStrip - 1 of a strip spectrum
  // start, and the distance of their rows; gathered into `w` when they
  // straddle two chunks.
  const double* SpectrumColumns(TWorker& w, const double* channelBase, std::ptrdiff_t local,
                                std::ptrdiff_t& rowValues);
  void Tile(TWorker& w, int strip, int tile, int channel, uint8_t* levels);
  void Wake();

  const TWalkPlan& FPlan;
  const TWalkInput FIn;
  const TTwiddles& FForward;
  const TTwiddles& FBackward;
  int FSlots = 1;  // strip spectra kept at once
  // A strip spectrum: column c of row y of channel ch lies at ch *
  // FChannelValues + (c / kStrip) * FChunkValues + y * FRowValues + c %
  // kStrip. Chunk-major (FRowValues kStrip) where the tiles start on chunk
  // boundaries but for a few, row-major (FChunkValues kStrip) where most
  // tiles start inside a chunk (small steps).
  bool FChunkMajor = false;
  std::ptrdiff_t FRowValues = 0, FChunkValues = 0, FChannelValues = 0;
  std::ptrdiff_t FStride = 0;                                      // per channel: column ranges
  std::vector<TAlignedBuffer<double>> FSpectra, FColMax, FColMin;  // per slot
  std::vector<long long> FTaskStart, FSeqStart;                    // per strip, + end
  std::vector<int> FChunks;                                        // per strip
  std::unique_ptr<std::atomic<int>[]> FFwdDone, FTilesDone;        // per strip
  int FRing = 0;                                                   // result buffers
  TAlignedBuffer<uint8_t> FLevels;                                 // FRing x N x N
  std::unique_ptr<std::atomic<long long>[]> FReady;                // seq + 1 when ready
  std::atomic<long long> FReleased{0};
  std::atomic<long long> FNextTask{0};
  std::atomic<bool> FStop{false};
  std::atomic<int> FWaiting{0};  // workers asleep in WaitFor
  bool FOnCaller = false;        // no worker: the caller runs the tasks
  std::size_t FCallerStrip = 0;  // the strip of the caller's last task
  std::mutex FLock;
  std::condition_variable FWorkerCv, FCallerCv;
  std::vector<std::unique_ptr<TWorker>> FWorkers;
  std::vector<std::thread> FThreads;
};
