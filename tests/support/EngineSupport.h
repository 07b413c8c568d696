#pragma once
// Shared fixtures of the engine's tests, on the engine alone: pictures
// made by code, the bundled eye masks drawn in memory, a test peer that
// opens the engine's internals, and picture comparisons.
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "Bitmap24.h"
#include "EyeEngine.h"
#include "RecordingHost.h"
#include "TestPicture.h"

// A mask reader that gives the bundled eye mask named by the path's file
// name (the same pixels as the build's mask files) for paths in
// kDrawnMaskFolder, and fails for any other path, which then acts as a
// white mask.
bool ReadDrawnMask(const std::string& path, Bitmap24& out);

// The settings of a transform, as the job's settings hold them.
struct TTileSettings {
  bool gray = true;   // cb2
  bool cross = true;  // cb3
  int level = 1;      // TrackBar2
};

// The engine with its internals opened for tests.
class TTestEngine : public TEyeEngine {
 public:
  explicit TTestEngine(IOrvaloHost& host, TMaskReader readMask = ReadDrawnMask)
      : TEyeEngine(host, std::move(readMask)) {}
  using TEyeEngine::FChannel;
  using TEyeEngine::FEyeMax;
  using TEyeEngine::FEyeMin;
  using TEyeEngine::FEyeSpectrum;
  using TEyeEngine::FImageHeight;
  using TEyeEngine::FImageWidth;
  using TEyeEngine::FOutMax;
  using TEyeEngine::FOutMin;
  using TEyeEngine::FOutOfMemory;
  using TEyeEngine::FPlanes;
  using TEyeEngine::FPumpBudget;
  using TEyeEngine::FreeMatrices;
  using TEyeEngine::FTileMax;
  using TEyeEngine::FTileMin;
  using TEyeEngine::FTileSize;
  using TEyeEngine::FTileSpectrum;
  using TEyeEngine::FTileX;
  using TEyeEngine::FTileY;
  using TEyeEngine::FWorkIm;
  using TEyeEngine::FWorkRe;
  using TEyeEngine::ProcessImageByTiles;

  // Runs ProcessImage (or, with `byTiles`, the tile-by-tile form) the way
  // the jobs do: both bitmaps hold the picture. Returns FDstBitmap.
  Bitmap24 Process(const Bitmap24& picture, bool byTiles = false);
};

// `picture` through the tile-by-tile transform with eye type `eye` (-1: a
// white mask), on one thread: the bytes that every other road must give.
Bitmap24 ByTiles(const Bitmap24& picture, int eye, const TTileSettings& settings = {});

// Runs `body` in a forked child and returns its exit status (-1 when it
// did not exit normally). Before `body` runs, a positive `addressHeadroom`
// caps the child's address space at what it maps plus that many bytes (so
// large allocations and thread stacks fail), and a positive `fileSizeLimit`
// keeps its files from growing beyond that many bytes (SIGXFSZ ignored, so
// writes fail as on a full disk).
int RunInChild(const std::function<int()>& body, long long addressHeadroom = 0, long long fileSizeLimit = 0);

// Lets gtest show a picture as its size rather than raw bytes.
void PrintTo(const Bitmap24& b, std::ostream* os);
// "" when equal, else the first difference ("size 9x8 vs 9x9", or
// "pixel (3, 1) byte 2 (red): 1c vs 1d").
std::string FirstDifference(const Bitmap24& a, const Bitmap24& b);

// One case of the grids that hold the engine against the tile-by-tile
// form: a picture's size and its settings.
struct TGridCase {
  int w, h;
  bool gray, cross;
  int level;
};

inline void PrintTo(const TGridCase& c, std::ostream* os) {
  *os << c.w << "x" << c.h << (c.gray ? " gray" : " colour")
      << (c.cross ? " level " + std::to_string(c.level) : std::string(" abutting"));
}

// The case's test name: "40x33_gray_level2", "9x8_colour_abutting".
inline std::string GridCaseName(const TGridCase& c) {
  return std::to_string(c.w) + "x" + std::to_string(c.h) + (c.gray ? "_gray" : "_colour") +
         (c.cross ? "_level" + std::to_string(c.level) : "_abutting");
}
