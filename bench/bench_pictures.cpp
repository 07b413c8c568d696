// Whole pictures through the engine, one thread and all threads, against
// the tile-by-tile form in the same run; prints a table of seconds and
// ratios (markdown). Usage: bench_pictures [--quick] [--budget SECONDS] | --kernels
//
// The tile-by-tile form runs whole when its estimated time is within
// the budget (default 30 s) and its output is compared byte for byte;
// above it, its time is extrapolated (marked "~") along the straight line
// through its measured times for the same picture and mode at coarser
// levels (a fixed cost per image plus a cost per tile), or, without two
// such points, from its cost per tile on a 2N x 2N picture.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "StripKernels.h"

namespace {

struct TRow {
  TBenchJob job;
  bool level0 = false;
};

// The tile-by-tile form's output and time for one job.
Bitmap24 ByTiles(const Bitmap24& picture, const TBenchJob& job, double* seconds = nullptr) {
  TBenchEngine engine;
  return engine.Run(picture, job, 1, seconds, true);
}

long long Tiles(const TBenchJob& j) {
  const int N = TileSizeFor(j.width, j.height);
  const int step = TileStep(N, j.cross, j.level);
  return static_cast<long long>(TileCornerCount(j.width, N, step)) * TileCornerCount(j.height, N, step);
}

// Seconds per tile of the tile-by-tile form for side N and mode: the
// shorter of two runs on a 2N x 2N picture at level 5 (nine tiles).
double ReferencePerTile(int N, bool gray) {
  static std::map<std::pair<int, bool>, double> cache;
  auto it = cache.find({N, gray});
  if (it != cache.end()) return it->second;
  const Bitmap24 picture = TestPicture(2 * N, 2 * N, 3);
  double best = 1e30;
  for (int run = 0; run < 2; ++run) {
    double s = 0;
    ByTiles(picture, {2 * N, 2 * N, gray, true, 5}, &s);
    best = std::min(best, s);
  }
  return cache[{N, gray}] = best / 9;
}

// Measured (tiles, seconds) of the tile-by-tile form, by picture and mode.
std::map<std::string, std::vector<std::pair<double, double>>> gMeasured;

std::string PictureKey(const TBenchJob& j) {
  return std::to_string(j.width) + "x" + std::to_string(j.height) + (j.gray ? "g" : "c");
}

// Seconds the tile-by-tile form would take for `tiles` tiles.
double Extrapolate(const TBenchJob& job, long long tiles) {
  const auto& points = gMeasured[PictureKey(job)];
  if (points.size() >= 2) {
    // Least squares through the measured points.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return (sy - slope * sx) / n + slope * tiles;
  }
  return ReferencePerTile(TileSizeFor(job.width, job.height), job.gray) * tiles;
}

// Shortest of a few runs (more for short jobs).
double FastSeconds(const Bitmap24& picture, const TBenchJob& job, int threads, Bitmap24& out) {
  TBenchEngine engine;
  double best = 1e30, spent = 0;
  for (int run = 0; run < 5 && (run == 0 || spent < 1.0); ++run) {
    double s = 0;
    out = engine.Run(picture, job, threads, &s);
    best = std::min(best, s);
    spent += s;
  }
  return best;
}

std::string JobName(const TBenchJob& j) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%dx%d %s %s", j.width, j.height, j.gray ? "gray" : "colour",
                j.cross ? ("level " + std::to_string(j.level)).c_str() : "abutting");
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  double budget = 30;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--quick")) quick = true;
    if (!std::strcmp(argv[i], "--budget") && i + 1 < argc) budget = std::atof(argv[++i]);
    if (!std::strcmp(argv[i], "--kernels")) {
      std::printf("%s\n", StripKernels().Name);
      return 0;
    }
  }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<TBenchJob> jobs;
  const std::pair<int, int> sizes[] = {{640, 480}, {1920, 1080}};
  for (const auto& [w, h] : sizes)
    for (const bool gray : {true, false}) {
      jobs.push_back({w, h, gray, false, 0});
      for (const int level : {5, 3, 1}) jobs.push_back({w, h, gray, true, level});
    }
  jobs.push_back({640, 480, true, true, 0});
  if (quick) jobs = {{640, 480, true, true, 3}, {1920, 1080, false, true, 5}};

  std::printf(
      "| picture | tiles | tile by tile s | 1 thread s | ratio | %u threads s | ratio | same bytes |\n",
      cores);
  std::printf("|---|---:|---:|---:|---:|---:|---:|---|\n");
  for (const TBenchJob& job : jobs) {
    const Bitmap24 picture = TestPicture(job.width, job.height, 7);
    const long long tiles = Tiles(job);
    const double estimate = Extrapolate(job, tiles);
    Bitmap24 one, all, ref;
    const double t1 = FastSeconds(picture, job, 1, one);
    const double tn = FastSeconds(picture, job, 0, all);
    double tref = estimate;
    bool measured = false;
    if (estimate <= budget) {
      ref = ByTiles(picture, job, &tref);
      measured = true;
      gMeasured[PictureKey(job)].emplace_back(static_cast<double>(tiles), tref);
    }
    const char* same =
        measured ? (one == ref && all == ref ? "yes" : "NO") : (one == all ? "threads agree" : "NO");
    std::printf("| %s | %lld | %s%.2f | %.3f | %.1f | %.3f | %.1f | %s |\n", JobName(job).c_str(), tiles,
                measured ? "" : "~", tref, t1, tref / t1, tn, tref / tn, same);
    std::fflush(stdout);
  }
  return 0;
}
