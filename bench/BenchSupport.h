#pragma once
// A whole-image run for the benchmarks, on the pictures the tests use
// (data/TestPicture) and the build's flower mask (data/EyeMasks).
#include <chrono>
#include <string>

#include "Bitmap24.h"
#include "EyeEngine.h"
#include "Host.h"
#include "TestPicture.h"

struct TBenchJob {
  int width = 640, height = 480;
  bool gray = true;
  bool cross = true;
  int level = 3;
};

// An engine host that keeps nothing and pumps nothing.
class TQuietHost : public IOrvaloHost {
 public:
  TEngineSettings Settings;
  void ProcessMessages() override {}
  void ShowMessage(const std::string&) override {}
  void Terminate() override {}
  void PaintBox1Paint() override {}
  void SetL1(const std::string&) override {}
  TEngineSettings EngineSettings() override { return Settings; }
  std::string MaskFolder() override { return ""; }
};

// An engine whose eye picture is the bundled flower, with a host that keeps
// nothing and pumps nothing.
class TBenchEngine : public TEyeEngine {
 public:
  TBenchEngine();
  // Runs one image as a picture job does (both bitmaps hold the picture)
  // and ends the job: through ProcessImage, or with `byTiles` through the
  // tile-by-tile form. Returns the output; `seconds` (when given) receives
  // the time of the transform alone.
  Bitmap24 Run(const Bitmap24& picture, const TBenchJob& job, int threads, double* seconds = nullptr,
               bool byTiles = false);
  // Settings and bitmaps for one image, without running it.
  void Prepare(Bitmap24 picture, const TBenchJob& job, int threads);

 private:
  TQuietHost FQuietHost;
};

// Seconds taken by `f()`.
template <typename F>
double Seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
