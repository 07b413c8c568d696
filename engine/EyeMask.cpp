// Eye masks and the range scan.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <system_error>

#include "AlignedAlloc.h"
#include "EyeEngine.h"
#include "StripKernels.h"
#include "Twiddles.h"
#include "WalkCache.h"

namespace {
struct EyeType {
  const char* name;
  const char* file;
};
constexpr EyeType kEyeTypes[12] = {
    {"Orvalo", "orvalo.eye"},     {"Inverted Orvalo", "orvalo_inv.eye"},
    {"Crossed Eye", "cross.eye"}, {"Inverted Crossed Eye", "cross_inv.eye"},
    {"Diagonal Eye", "diag.eye"}, {"Inverted Diagonal Eye", "diag_inv.eye"},
    {"Flower Eye", "flower.eye"}, {"Inverted Flower Eye", "flower_inv.eye"},
    {"Heart Eye", "heart.eye"},   {"Inverted Heart Eye", "heart_inv.eye"},
    {"Quads Eye", "quads.eye"},   {"Inverted Quads Eye", "quads_inv.eye"},
};
}  // namespace

const char* EyeFileName(int index) {
  return (index >= 0 && index < 12) ? kEyeTypes[index].file : kEyeTypes[0].file;
}

const char* EyeTypeName(int index) {
  return (index >= 0 && index < 12) ? kEyeTypes[index].name : kEyeTypes[0].name;
}

namespace {

// `loaded` (empty: none) stretched nearest-neighbour onto a white N x N
// picture: target (x, y) takes source (x * sw / N, y * sh / N), rounded
// down.
Bitmap24 StretchMask(const Bitmap24& loaded, int N) {
  Bitmap24 mask(N, N);
  if (!loaded.Empty()) {
    const long long sw = loaded.Width(), sh = loaded.Height();
    for (int y = 0; y < N; ++y) {
      const int sy = static_cast<int>(y * sh / N);
      for (int x = 0; x < N; ++x) mask.SetPixel(x, y, loaded.Pixel(static_cast<int>(x * sw / N), sy));
    }
  }
  return mask;
}

}  // namespace

Bitmap24 TEyeEngine::EyeMaskPicture() {
  Bitmap24 loaded;
  const std::string path = FEngineHost.MaskFolder() + EyeFileName(FEngineHost.EngineSettings().ComboBox1);
  if (!FReadMask || !FReadMask(path, loaded)) loaded = Bitmap24();
  return StretchMask(loaded, FTileSize);
}

void TEyeEngine::LoadEyeMask() {
  const Bitmap24 mask = EyeMaskPicture();

  // The mask is read whole from its own corner, whatever tile the walk is on.
  const int tileX = FTileX, tileY = FTileY;
  FTileX = FTileY = 0;
  FChannel = -1;
  ReadTile(mask, FEyeSpectrum);
  FTileX = tileX;
  FTileY = tileY;
  FindMinMax(FEyeSpectrum.get(), FEyeMax, FEyeMin);
}

namespace {

// Turns the eye spectrum held in chunks (kStrip columns, `chunk` values
// apart, N rows each) into |g| in place, zero past column N and in the
// chunks' padding rows: one pass over contiguous memory.
void FactorsInPlace(double* g, int N, std::ptrdiff_t chunk, double eyeMax, double eyeMin) {
  const double re = eyeMax - eyeMin;
  for (int c = 0; c < ChunksFor(N); ++c) {
    double* out = g + c * chunk;
    const int width = std::min(kStrip, N - c * kStrip);
    for (int y = 0; y < N; ++y, out += kStrip) {
      for (int i = 0; i < width; ++i) {
        const double de = out[i] - eyeMin;
        out[i] = std::fabs(de == 0.0 ? 0.0001 : re / de);
      }
      for (int i = width; i < kStrip; ++i) out[i] = 0.0;
    }
    std::fill(out, g + (c + 1) * chunk, 0.0);
  }
}

}  // namespace

TAlignedBuffer<double> EyeFactors(const Matrix& eye, double eyeMax, double eyeMin, std::ptrdiff_t chunk) {
  const int N = eye.Side();
  TAlignedBuffer<double> g(static_cast<std::size_t>(ChunksFor(N)) * chunk);
  for (int c = 0; c < ChunksFor(N); ++c) {
    const int x0 = c * kStrip, width = std::min(kStrip, N - x0);
    for (int y = 0; y < N; ++y)
      std::memcpy(g.data() + c * chunk + y * kStrip, eye.Row(y) + x0,
                  sizeof(double) * static_cast<std::size_t>(width));
  }
  FactorsInPlace(g.data(), N, chunk, eyeMax, eyeMin);
  return g;
}

void TEyeEngine::TEyeWork::Compute(const std::atomic<bool>& cancel) {
  // As ReadTile and FFTTile: gray value (R + G + B) * kGrayFactor, the
  // column transform, its real part; the range as FindMinMax finds it
  // (the same set, and no order can change a minimum or maximum but for
  // the sign of a zero, which nothing downstream sees).
  try {
    // The stretched mask's gray sums straight from the picture as read,
    // as StretchMask maps it (no N x N picture of its own).
    const long long sw = loaded.Width(), sh = loaded.Height();
    spectrum = std::make_unique<Matrix>(N);
    const TStripKernels& k = StripKernels();
    const TTwiddles& tw = TwiddlesFor(N, -1.0);
    const std::size_t part = static_cast<std::size_t>(N) * kStrip;
    TAlignedBuffer<uint16_t> sums(part);
    TAlignedBuffer<double> strip(2 * part);
    double* re = strip.data();
    double* im = re + part;
    // The spectrum goes into the factors' chunks first, which then become
    // the factors in place once the range is known.
    const std::ptrdiff_t chunk = ChunkValues(N);
    factors = TAlignedBuffer<double>(static_cast<std::size_t>(ChunksFor(N)) * chunk);
    alignas(64) double cmx[kStrip], cmn[kStrip];
    double mx = 0, mn = 0;
    for (int x0 = 0; x0 < N; x0 += kStrip) {
      if (cancel) return;
      const int width = std::min(kStrip, N - x0);
      for (int y = 0; y < N; ++y) {
        uint16_t* row = sums.data() + static_cast<std::size_t>(y) * kStrip;
        for (int x = 0; x < kStrip; ++x) {
          if (x >= width) {
            row[x] = 0;
          } else if (loaded.Empty()) {
            row[x] = 3 * 255;  // white
          } else {
            const uint8_t* p = loaded.ScanLine(static_cast<int>(y * sh / N)) +
                               3 * static_cast<std::size_t>((x0 + x) * sw / N);
            row[x] = static_cast<uint16_t>(p[0] + p[1] + p[2]);
          }
        }
      }
      k.LoadSums(sums.data(), kStrip, N, kGrayFactor, re);
      double* out = factors.data() + (x0 / kStrip) * chunk;
      k.Transform(re, im, N, tw, 0, out, kStrip, cmx, cmn);
      for (int y = 0; y < N; ++y)
        std::memcpy(spectrum->Row(y) + x0, out + static_cast<std::size_t>(y) * kStrip,
                    sizeof(double) * static_cast<std::size_t>(width));
      if (x0 == 0) mx = cmx[0], mn = cmn[0];
      for (int i = 0; i < width; ++i) {
        if (cmx[i] > mx) mx = cmx[i];
        if (cmn[i] < mn) mn = cmn[i];
      }
    }
    max = mx;
    min = mn;
    FactorsInPlace(factors.data(), N, chunk, mx, mn);
    complete = true;
  } catch (const std::bad_alloc&) {
    spectrum.reset();
    factors = TAlignedBuffer<double>();
  }
}

void TEyeEngine::TEyeWork::Join(const std::atomic<bool>& cancel) {
  if (thread.joinable()) thread.join();
  if (!started) {
    started = true;
    Compute(cancel);
  }
}

void TEyeEngine::PrepareEye(int width, int height) {
  const int N = TileSizeFor(width, height);
  if (FTileByTile || FEyeSpectrum || N > width || N > height || (FEyeWork && FEyeWork->N == N)) return;
  StartEye(N, true);
}

void TEyeEngine::StartEye(int N, bool onThread) {
  FEyeWork.reset();
  auto work = std::make_unique<TEyeWork>();
  work->N = N;
  const std::string path = FEngineHost.MaskFolder() + EyeFileName(FEngineHost.EngineSettings().ComboBox1);
  if (!FReadMask || !FReadMask(path, work->loaded)) work->loaded = Bitmap24();
  TEyeWork* w = work.get();
  try {
    if (onThread) {
      work->thread = std::thread([w, this] { w->Compute(FCancel); });
      work->started = true;
    }
  } catch (const std::system_error&) {
    // No thread: LoadEyeStrips computes it on the calling thread.
  }
  FEyeWork = std::move(work);
}

void TEyeEngine::LoadEyeStrips() {
  if (FCancel) return;
  // Computed here, on the calling thread, unless PrepareEye has started it.
  if (!FEyeWork || FEyeWork->N != FTileSize) StartEye(FTileSize, false);
  FChannel = -1;
  FEngineHost.SetL1("Reading Source Image");
  Pump();
  FEngineHost.SetL1("Reading Source Image: Complete.");
  if (FCancel || !FEyeWork) return;
  FEyeWork->Join(FCancel);
  if (FCancel) return;
  if (!FEyeWork->complete) FEyeWork->Compute(FCancel);
  if (!FEyeWork->spectrum) {
    FEyeWork.reset();
    MemoryError();
    return;
  }
  if (FCancel) return;
  FEyeSpectrum = std::move(FEyeWork->spectrum);
  FEngineHost.SetL1("Preparing Source Image...");
  FEngineHost.SetL1("Calculating Image...");
  FEngineHost.SetL1("Normalizing Image");
  Pump();
  FEyeMax = FEyeWork->max;
  FEyeMin = FEyeWork->min;
  FEngineHost.SetL1("Normalizing Image: Complete.");
}

void TEyeEngine::FindMinMax(const Matrix* m, double& max, double& min) {
  if (!m) return;
  const int N = m->Side();
  min = max = m->At(0, 0);
  FEngineHost.SetL1("Normalizing Image");
  // Scanned row by row; the range of a set does not depend on the order,
  // and a cancelled scan still leaves the range of what it saw.
  for (int y = 0; y < N; ++y) {
    if (FCancel) break;
    const double* row = m->Row(y);
    for (int x = 0; x < N; ++x) {
      const double v = row[x];
      if (v < min) min = v;
      if (v > max) max = v;
    }
    Pump();
  }
  FEngineHost.SetL1("Normalizing Image: Complete.");
}
