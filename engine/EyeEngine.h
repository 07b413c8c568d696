#pragma once
// The eye transform engine: cuts an image into square tiles, takes each
// tile into the frequency domain column by column, filters it against the
// eye mask's spectrum, transforms it back, maps it onto levels 0..255 and
// averages the levels that overlapping tiles give each pixel.
//
// TEyeEngine also holds the state that the front end and the jobs share
// (FCancel, FRunning, FStartTime, FSrcBitmap, FDstBitmap). It reaches the
// front end only through IOrvaloHost, and only from the job's thread:
// ProcessImage hands the tiles' arithmetic to FThreads worker threads
// for the length of the call, but the host, the planes and FDstBitmap are
// touched by the calling thread alone. Methods marked "pumps" call
// IOrvaloHost::ProcessMessages, inside which any front-end handler (Abort
// among them) may run.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap24.h"
#include "Host.h"
#include "ImagePlanes.h"
#include "Matrix.h"

// The gray value of a pixel is (R + G + B) times this, the double nearest
// below one third.
inline constexpr double kGrayFactor = 0.3333333333333333;

// Eye type index 0..11 -> mask file name; any other index -> "orvalo.eye".
const char* EyeFileName(int index);
// Display name of an eye type 0..11 (the ComboBox1 items).
const char* EyeTypeName(int index);

// Tile side for an image of w x h (shorter side below 4 still gives 4).
int TileSizeFor(int width, int height);
// Distance between neighbouring tiles for side N. Never 0 and never above
// N, so the walk always advances and leaves no pixel uncovered.
int TileStep(int N, bool crossFrames, int level);
// How many tile corners the walk takes along one axis of length `extent`
// (the last one moved back to end at the edge; see TileCorners).
int TileCornerCount(int extent, int N, int step);

class TTileWalk;
struct TWalkPlan;

// Reads the eye mask picture at `path` into `out`; false when it cannot be
// read. The engine has no file reader of its own: the job layer passes one.
using TMaskReader = std::function<bool(const std::string& path, Bitmap24& out)>;

class TEyeEngine {
 public:
  // `host` must outlive the engine. `readMask` loads the eye mask pictures;
  // without one every mask acts as a white picture.
  explicit TEyeEngine(IOrvaloHost& host, TMaskReader readMask = {});
  virtual ~TEyeEngine();
  TEyeEngine(const TEyeEngine&) = delete;
  TEyeEngine& operator=(const TEyeEngine&) = delete;

  // ---- Shared state -------------------------------------------------------
  std::atomic<bool> FCancel{false};      // stop requested; cleared at job end
  bool FRunning = false;                 // a job is under way
  double FStartTime = 0;                 // when Start was pressed (TDateTime)
  std::unique_ptr<Bitmap24> FSrcBitmap;  // the image being transformed
  std::unique_ptr<Bitmap24> FDstBitmap;  // the transformed image (preview)
  // Threads computing the tiles of an image, the calling thread among
  // them; 0 means one per core. The output does not depend on it.
  int FThreads = 0;

  // ---- Whole-image transform ---------------------------------------------
  // Turns `source` (FSrcBitmap) into FDstBitmap. Pumps on the budget
  // while FThreads workers compute the tiles (on the calling thread alone
  // when the system gives no thread); the result is the same for every
  // thread count. Shows "Frame too small!" and returns, allocating
  // nothing, when the tile side exceeds the image. On abort (FCancel seen
  // after a pump) the workers stop taking tiles and are joined before the
  // call returns, the composition is skipped and FDstBitmap keeps the input
  // overlaid with the preview pixels so far. Planes are freed on every way
  // out; the engine matrices live until the job ends.
  void ProcessImage(const Bitmap24* source);

  // ---- Matrices ---------------------------------------------------------
  // Makes sure `ref` holds a matrix of side FTileSize and returns it; null
  // when FCancel is set, or after "Alocate Memory Error!" (which also asks
  // the host to end and raises FCancel so the job unwinds).
  Matrix* AllocMatrix(MatrixRef& ref);
  void FreeMatrix(MatrixRef& ref);
  // Copies all values; nothing when either side is absent.
  void CopyMatrix(const Matrix* source, Matrix* target);
  static int PowerOfTwo(int k);

  // ---- Tile road ----------------------------------------------------------
  // The literal steps of one tile, as ProcessImageByTiles runs them; the
  // fast walk of ProcessImage must give the same bytes.
  //
  // Reads the N x N tile at (FTileX, FTileY) of `bitmap` by FChannel into
  // `ref` (allocated when absent) and replaces it by its column spectrum.
  // Pumps after every row; on cancel the matrix is freed and `ref` is null.
  void ReadTile(const Bitmap24& bitmap, MatrixRef& ref);
  // Builds FEyeSpectrum, FEyeMax and FEyeMin for FTileSize and the eye type.
  // A missing or unreadable mask file acts as a white mask, silently.
  // Leaves FChannel at -1 (the mask is read gray).
  void LoadEyeMask();
  // The same eye spectrum and range for the fast walk, with the same texts:
  // computed strip by strip straight from the mask picture (no tile
  // matrices, copies or range scan), the same operations on every value.
  // Takes what PrepareEye computed when it was for this tile side.
  void LoadEyeStrips();
  // Starts the fast walk's eye (spectrum, range and filter factors) for an
  // image of width x height on a thread of its own, so that it is
  // computed while the caller reads and prepares the picture; the mask is
  // read here, on the calling thread. Nothing when the image is too small
  // for a tile, the eye is there already or is being computed. The thread
  // never calls the host; its result is taken by LoadEyeStrips (same
  // texts, same values) or dropped by FreeMatrices.
  void PrepareEye(int width, int height);
  // The eye mask stretched onto a white N x N picture.
  Bitmap24 EyeMaskPicture();
  // Largest and smallest value of `m`; nothing when `m` is absent. Pumps
  // after every row and stops early on cancel.
  void FindMinMax(const Matrix* m, double& max, double& min);
  // Filters FTileSpectrum in place against FEyeSpectrum. Pumps.
  void ApplyEye();
  // Transforms FTileSpectrum back, maps it onto levels and accumulates
  // them into the planes, painting preview pixels into FDstBitmap. Pumps.
  void RestoreTile();
  // Level 0..255 of element (x, y) of a restored tile by FOutMax/FOutMin.
  int PixelLevel(const Matrix* m, int x, int y) const;

 protected:
  // The straightforward form of ProcessImage: every tile in the walk's
  // order through ReadTile, LoadEyeMask (first tile of the job), ApplyEye
  // and RestoreTile on the calling thread, then every pixel the quotient
  // of its sums. Slow; it is the definition the fast walk is measured and
  // tested against. Same messages, abort and clean-up as ProcessImage.
  void ProcessImageByTiles(const Bitmap24* source);
  // When set, ProcessImage runs ProcessImageByTiles: a whole job (picture
  // or video) the straightforward way, for measuring the fast walk against
  // it in a program of its own. Off in the program.
  bool FTileByTile = false;
  // Releases the four engine matrices (the end of a job).
  // Also releases the storage kept for the job's next image.
  void FreeMatrices();
  // Pumps when the budget has run out: "Pump(); if (FCancel) stop".
  void Pump();
  // Shows "Alocate Memory Error!", asks the host to end, raises FCancel.
  void MemoryError();

  // The engine's view of the front end; the layers above hold the same
  // object by their own interfaces (FJobHost, FVideoHost).
  IOrvaloHost& FEngineHost;

  // ---- Engine state -----------------------------------------------------
  int FImageWidth = 0, FImageHeight = 0;
  int FTileSize = 0;
  int FTileX = 0, FTileY = 0;
  int FChannel = -1;  // -1 gray, 0 red, 1 green, 2 blue
  MatrixRef FTileSpectrum, FEyeSpectrum, FWorkRe, FWorkIm;
  double FEyeMax = 0, FEyeMin = 0;
  double FTileMax = 0, FTileMin = 0;
  double FOutMax = 0, FOutMin = 0;
  // The sums and counts of the image being transformed.
  TImagePlanes FPlanes;

  // Shortest interval between two real pumps. The engine asks to pump far
  // more often than that (every row and column); asks within the budget
  // are dropped so the cost of pumping stays small. Tests set it to zero.
  std::chrono::microseconds FPumpBudget{20000};
  // Set by an allocation failure ("Alocate Memory Error!"); the program is
  // ending and the job must not produce output. Cleared when a job starts.
  bool FOutOfMemory = false;

 private:
  // The tile side, the size check and the planes shared by both forms of
  // the transform; false (nothing allocated) when the image is too small
  // or the planes cannot be had. Sets `gray` and `step`.
  // `countPlanes`: counts are accumulated in count planes (else only the
  // sums are made and the counts come from the tile positions).
  bool BeginImage(const Bitmap24& source, bool countPlanes, bool& gray, int& step);
  void ComposeImage(bool colour);

  // The tile walk on FThreads workers (CommitWalk.cpp). Pumps on the
  // calling thread, which alone talks to the host and writes the planes
  // and FDstBitmap; stops when FCancel is raised.
  // True when the walk ran to its end over overlapping tiles: its preview
  // rows, painted once final, then hold the composed image already.
  bool WalkTiles(const Bitmap24& source, bool gray, int step);
  // Commits the workers' results in the plan's order. Pumps.
  // True when every result was committed.
  bool CommitWalk(TTileWalk& walk, const TWalkPlan& plan, bool colour);
  // Adds one tile's N x N levels (row by row) at (FTileX, FTileY) into
  // plane `plane`. Pumps after every 16 rows and at the end; false when
  // cancelled.
  bool CommitLevels(const uint8_t* levels, int plane);
  // Preview pixels of columns [x0, x1) and rows [y0, y1): the running
  // averages of the planes.
  void PaintArea(int x0, int x1, int y0, int y1, bool colour);
  // The averages of planes 0, 1, 2 (gray: plane 0 three times) for the n
  // pixels from index `at`, into out[0 .. 3n).
  void PlaneRowAverages(std::size_t at, int n, bool colour, uint8_t* out) const;
  // The stage texts of reading a tile, and of filtering and restoring it.
  void ReadingTexts();
  void FilterTexts();

  TMaskReader FReadMask;
  std::chrono::steady_clock::time_point FLastPump{};
  // Without count planes: how many tiles cover each column and each row;
  // a pixel's count is their product.
  std::vector<uint32_t> FCountX, FCountY;
  // The walk of the last image, with its buffers and the source data it
  // reads, kept for the next image of the same size and settings.
  struct TWalkCache;
  std::unique_ptr<TWalkCache> FWalk;
  int FWalkStep = 0;  // the step of the image being walked
  // The kept walk for `plan` (a new one when the cached one has another
  // plan) with its source data filled from `source`; the walk itself is
  // made by PrepareWalk once the eye is there. Throws std::bad_alloc.
  void PrepareSource(const Bitmap24& source, const TWalkPlan& plan);
  TTileWalk& PrepareWalk();
  // The eye being computed by PrepareEye, and its tile side.
  struct TEyeWork;
  std::unique_ptr<TEyeWork> FEyeWork;
  // Reads the mask and makes FEyeWork for tile side N, computed on a
  // thread of its own when `onThread` (and one can be had), else by
  // LoadEyeStrips.
  void StartEye(int N, bool onThread);
};
