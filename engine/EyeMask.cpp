// Eye masks and the range scan.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "AlignedAlloc.h"
#include "EyeEngine.h"
#include "StripKernels.h"
#include "Twiddles.h"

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

Bitmap24 TEyeEngine::EyeMaskPicture() {
  const int N = FTileSize;
  Bitmap24 loaded;
  const std::string path = FHost.MaskFolder() + EyeFileName(FHost.EngineSettings().ComboBox1);
  if (!FReadMask || !FReadMask(path, loaded)) loaded = Bitmap24();

  // Nearest-neighbour stretch onto a white N x N picture: target (x, y)
  // takes source (x * sw / N, y * sh / N), rounded down.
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

void TEyeEngine::LoadEyeStrips() {
  const int N = FTileSize;
  if (FCancel) return;
  const Bitmap24 mask = EyeMaskPicture();
  FChannel = -1;
  FHost.SetL1("Reading Source Image");
  Pump();
  FHost.SetL1("Reading Source Image: Complete.");
  if (FCancel || !AllocMatrix(FEyeSpectrum)) return;
  FHost.SetL1("Preparing Source Image...");
  FHost.SetL1("Calculating Image...");
  // As ReadTile and FFTTile: gray value (R + G + B) * kGrayFactor, the
  // column transform, its real part; the range as FindMinMax finds it
  // (the same set, and no order can change a minimum or maximum but for
  // the sign of a zero, which nothing downstream sees).
  const TStripKernels& k = StripKernels();
  const TTwiddles& tw = TwiddlesFor(N, -1.0);
  const std::size_t part = static_cast<std::size_t>(N) * kStrip;
  TAlignedBuffer<uint16_t> sums(part);
  TAlignedBuffer<double> strip(3 * part);
  double* re = strip.data();
  double* im = re + part;
  double* out = im + part;
  alignas(64) double cmx[kStrip], cmn[kStrip];
  double mx = 0, mn = 0;
  for (int x0 = 0; x0 < N; x0 += kStrip) {
    const int width = std::min(kStrip, N - x0);
    for (int y = 0; y < N; ++y) {
      const uint8_t* p = mask.ScanLine(y) + 3 * static_cast<std::size_t>(x0);
      uint16_t* row = sums.data() + static_cast<std::size_t>(y) * kStrip;
      for (int x = 0; x < kStrip; ++x)
        row[x] = x < width ? static_cast<uint16_t>(p[3 * x] + p[3 * x + 1] + p[3 * x + 2]) : 0;
    }
    k.LoadSums(sums.data(), kStrip, N, kGrayFactor, re);
    k.Transform(re, im, N, tw, 0, out, kStrip, cmx, cmn);
    for (int y = 0; y < N; ++y)
      std::memcpy(FEyeSpectrum->Row(y) + x0, out + static_cast<std::size_t>(y) * kStrip,
                  sizeof(double) * static_cast<std::size_t>(width));
    if (x0 == 0) mx = cmx[0], mn = cmn[0];
    for (int i = 0; i < width; ++i) {
      if (cmx[i] > mx) mx = cmx[i];
      if (cmn[i] < mn) mn = cmn[i];
    }
  }
  FHost.SetL1("Normalizing Image");
  Pump();
  FEyeMax = mx;
  FEyeMin = mn;
  FHost.SetL1("Normalizing Image: Complete.");
}

void TEyeEngine::FindMinMax(const Matrix* m, double& max, double& min) {
  if (!m) return;
  const int N = m->Side();
  min = max = m->At(0, 0);
  FHost.SetL1("Normalizing Image");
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
  FHost.SetL1("Normalizing Image: Complete.");
}
