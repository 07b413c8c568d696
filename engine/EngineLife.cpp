// The engine's life cycle: construction, pumping on a budget, memory
// failure and the engine matrices.
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "EyeEngine.h"
#include "WalkCache.h"

TEyeEngine::TEyeEngine(IOrvaloHost& host, TMaskReader readMask)
    : FEngineHost(host), FReadMask(std::move(readMask)) {}

TEyeEngine::~TEyeEngine() = default;

void TEyeEngine::Pump() {
  const auto now = std::chrono::steady_clock::now();
  if (now - FLastPump < FPumpBudget) return;
  FLastPump = now;
  FEngineHost.ProcessMessages();
}

void TEyeEngine::MemoryError() {
  FEngineHost.ShowMessage("Alocate Memory Error!");
  FEngineHost.Terminate();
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

void TEyeEngine::FreeMatrices() {
  FreeMatrix(FTileSpectrum);
  FreeMatrix(FEyeSpectrum);
  FreeMatrix(FWorkRe);
  FreeMatrix(FWorkIm);
  FWalk.reset();
  FEyeWork.reset();
  FPlanes.ReleaseStorage();
}

void TEyeEngine::CopyMatrix(const Matrix* source, Matrix* target) {
  if (!source || !target || source->Side() != target->Side()) return;
  const std::size_t n = static_cast<std::size_t>(source->Side()) * source->Side();
  std::memcpy(target->Data(), source->Data(), n * sizeof(double));
}

int TEyeEngine::PowerOfTwo(int k) { return static_cast<int>(std::pow(2.0, k)); }
