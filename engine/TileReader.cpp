// Matrices, the tile reader and the engine's life cycle.
#include <cmath>
#include <cstring>
#include <new>

#include "EyeEngine.h"
#include "FFT.h"

TEyeEngine::TEyeEngine(IOrvaloHost& host) : FHost(host) {}

TEyeEngine::~TEyeEngine() = default;

void TEyeEngine::Pump() {
  const auto now = std::chrono::steady_clock::now();
  if (now - FLastPump < FPumpBudget) return;
  FLastPump = now;
  FHost.ProcessMessages();
}

void TEyeEngine::MemoryError() {
  FHost.ShowMessage("Alocate Memory Error!");
  FHost.Terminate();
  FOutOfMemory = true;
  // The program ends once control is back in the front end's loop; until
  // then the job unwinds like an abort and uses no unfinished matrix.
  FCancel = true;
}

Matrix* TEyeEngine::AllocMatrix(MatrixRef& ref) {
  if (ref) return ref.get();
  if (FCancel) return nullptr;
  try {
    ref = std::make_unique<Matrix>(FTileSize);
  } catch (const std::bad_alloc&) {
    MemoryError();
    return nullptr;
  }
  return ref.get();
}

void TEyeEngine::FreeMatrix(MatrixRef& ref) { ref.reset(); }

void TEyeEngine::CopyMatrix(const Matrix* source, Matrix* target) {
  if (!source || !target || source->Side() != target->Side()) return;
  const std::size_t n = static_cast<std::size_t>(source->Side()) * source->Side();
  std::memcpy(target->Data(), source->Data(), n * sizeof(double));
}

int TEyeEngine::PowerOfTwo(int k) { return static_cast<int>(std::pow(2.0, k)); }

void TEyeEngine::ReadTile(const Bitmap24& bitmap, MatrixRef& ref) {
  if (!ref) {
    if (FCancel) return;
    if (!AllocMatrix(ref)) return;
  }
  const int N = FTileSize;
  Matrix& m = *ref;
  FHost.SetL1("Reading Source Image");
  for (int y = 0; y < N; ++y) {
    if (FCancel) break;
    const uint8_t* p = bitmap.ScanLine(FTileY + y) + 3 * static_cast<std::size_t>(FTileX);
    double* row = m.Row(y);
    for (int x = 0; x < N; ++x, p += 3) {
      const int b = p[0], g = p[1], r = p[2];
      switch (FChannel) {
        case -1: row[x] = static_cast<double>(r + g + b) * 0.3333333333333333; break;
        case 0: row[x] = r; break;
        case 1: row[x] = g; break;
        default: row[x] = b; break;
      }
    }
    Pump();
  }
  FHost.SetL1("Reading Source Image: Complete.");
  if (FCancel) {
    FreeMatrix(ref);
    return;
  }
  if (!AllocMatrix(FWorkRe) || !AllocMatrix(FWorkIm) || !AllocMatrix(FTileSpectrum)) return;
  FHost.SetL1("Preparing Source Image...");
  CopyMatrix(ref.get(), FWorkRe.get());
  CopyMatrix(ref.get(), FWorkIm.get());
  FHost.SetL1("Calculating Image...");
  FFTTile(*FWorkRe, *FWorkIm, N, -1.0);
  CopyMatrix(FWorkRe.get(), ref.get());
}
