#pragma once
// The engine's kept walk: the plan, the source data the workers read and
// the walk itself, reused by the next image of the same size and settings;
// and the eye computed ahead of the walk on a thread of its own.
#include <atomic>
#include <cstddef>
#include <thread>

#include "AlignedAlloc.h"
#include "EyeEngine.h"
#include "TileWalk.h"

struct TEyeEngine::TWalkCache {
  TWalkPlan plan;                    // the walk holds a reference to it
  int step = 0;                      // the plan's tile step
  TAlignedBuffer<double> factors;    // |g| of the eye filter, in chunks (TWalkInput)
  TAlignedBuffer<uint16_t> gray;     // gray plans: R + G + B of every pixel, in chunks
  TAlignedBuffer<uint8_t> channels;  // colour plans: the three byte planes, in chunks
  std::unique_ptr<TTileWalk> walk;   // made once the eye is there
};

// |g| of the eye filter for every element, g = RE / (e - eyeMin) or 0.0001
// where that difference is 0: the same for every tile of the job. Chunks of
// kStrip columns, `chunk` values apart, of N rows each, zero past column N
// (and in the chunks' padding rows).
TAlignedBuffer<double> EyeFactors(const Matrix& eye, double eyeMax, double eyeMin, std::ptrdiff_t chunk);

// The fast walk's eye for tile side N: its spectrum, range and factors,
// computed from the mask picture as read (empty: a white mask) on a thread
// of its own. The thread touches nothing else; the calling thread reads
// the results after Join.
struct TEyeEngine::TEyeWork {
  int N = 0;
  Bitmap24 loaded;
  MatrixRef spectrum;  // null when memory ran out
  double max = 0, min = 0;
  TAlignedBuffer<double> factors;
  bool complete = false;  // computed to the end (not stopped by a cancel)
  bool started = false;   // `thread` was started
  std::thread thread;

  // Computes everything; stops early (complete stays false) when `cancel`
  // is raised, and leaves `spectrum` null when memory runs out.
  void Compute(const std::atomic<bool>& cancel);
  // Waits for the thread; computes on the calling thread when no thread
  // could be had.
  void Join(const std::atomic<bool>& cancel);
  ~TEyeWork() {
    if (thread.joinable()) thread.join();
  }
};
