// The tile reader: one tile of a picture into its column spectrum.
#include "EyeEngine.h"
#include "FFT.h"

// Reads the N x N tile at FTileX, FTileY from the 24-bit bitmap, whose pixels are stored blue,
// green, red, into ref, allocating ref first if it is empty. FChannel -1 gives (r + g + b) times
// kGrayFactor, 0 gives red, 1 gives green, and any other value gives blue. A cancel during the
// read frees ref. Otherwise the tile is copied into FWorkRe and FWorkIm, forward-transformed with
// sign -1, and its real part is written back, so ref ends up holding the spectrum instead of the
// pixels.
void TEyeEngine::ReadTile(const Bitmap24& bitmap, MatrixRef& ref) {
  if (!ref) {
    if (FCancel) return;
    if (!AllocMatrix(ref)) return;
  }
  const int N = FTileSize;
  Matrix& m = *ref;
  FEngineHost.SetL1("Reading Source Image");
  for (int y = 0; y < N; ++y) {
    if (FCancel) break;
    const uint8_t* p = bitmap.ScanLine(FTileY + y) + 3 * static_cast<std::size_t>(FTileX);
    double* row = m.Row(y);
    for (int x = 0; x < N; ++x, p += 3) {
      const int b = p[0], g = p[1], r = p[2];
      switch (FChannel) {
        case -1:
          row[x] = static_cast<double>(r + g + b) * kGrayFactor;
          break;
        case 0:
          row[x] = r;
          break;
        case 1:
          row[x] = g;
          break;
        default:
          row[x] = b;
          break;
      }
    }
    Pump();
  }
  FEngineHost.SetL1("Reading Source Image: Complete.");
  if (FCancel) {
    FreeMatrix(ref);
    return;
  }
  if (!AllocMatrix(FWorkRe) || !AllocMatrix(FWorkIm) || !AllocMatrix(FTileSpectrum)) return;
  FEngineHost.SetL1("Preparing Source Image...");
  CopyMatrix(ref.get(), FWorkRe.get());
  CopyMatrix(ref.get(), FWorkIm.get());
  FEngineHost.SetL1("Calculating Image...");
  FFTTile(*FWorkRe, *FWorkIm, N, -1.0);
  CopyMatrix(FWorkRe.get(), ref.get());
}
