// Filtering a tile spectrum against the eye, restoring and accumulating it.
#include <cmath>

#include "EyeEngine.h"
#include "FFT.h"

namespace {

// The eye filter for one spectral value t with eye value e. The factor is
// min(|f|, |g|) / max(|f|, |g|) of the reciprocal normalised levels; a value
// at its own minimum uses 0.0001 for the missing reciprocal, and a result
// that is not a finite number (overflow, division by zero, invalid operand
// anywhere on the way) becomes 0.
inline double FilterValue(double t, double e, double tileMin, double rt, double eyeMin, double re) {
  const double dt = t - tileMin;
  const double f = dt == 0.0 ? 0.0001 : rt / dt;
  const double de = e - eyeMin;
  const double g = de == 0.0 ? 0.0001 : re / de;
  const double r = std::fabs(g) / std::fabs(f);
  const double out = std::fabs(f) >= std::fabs(g) ? t * r : t / r;
  if (!std::isfinite(f) || !std::isfinite(g) || !std::isfinite(r) || !std::isfinite(out)) return 0.0;
  return out;
}

}  // namespace

void TEyeEngine::ApplyEye() {
  if (!FTileSpectrum || !FEyeSpectrum) return;
  const int N = FTileSize;
  FindMinMax(FTileSpectrum.get(), FTileMax, FTileMin);
  const double rt = FTileMax - FTileMin;
  const double re = FEyeMax - FEyeMin;
  FEngineHost.SetL1("Do Orvalo Image");
  // Every element is filtered on its own, so walking rows instead of
  // columns changes no value.
  for (int y = 0; y < N; ++y) {
    if (FCancel) break;
    double* t = FTileSpectrum->Row(y);
    const double* e = FEyeSpectrum->Row(y);
    for (int x = 0; x < N; ++x) t[x] = FilterValue(t[x], e[x], FTileMin, rt, FEyeMin, re);
    Pump();
  }
  FEngineHost.SetL1("Transforming Image: Complete.");
}

int TEyeEngine::PixelLevel(const Matrix* m, int x, int y) const {
  if (!m || !(FOutMax > FOutMin)) return 0;
  const double q = (m->At(x, y) - FOutMin) * 255 / (FOutMax - FOutMin);
  const double level = std::ceil(q);
  if (!(level < 255.0)) return 255;
  return level < 0.0 ? 0 : static_cast<int>(level);
}

void TEyeEngine::RestoreTile() {
  if (!FTileSpectrum || !FWorkRe || !FWorkIm) return;
  const int N = FTileSize;
  const int p = FChannel <= 0 ? 0 : FChannel;
  uint32_t* sum = FPlanes.Sum(p);
  uint32_t* count = FPlanes.Count(p);
  if (!sum || !count) return;
  CopyMatrix(FTileSpectrum.get(), FWorkRe.get());
  CopyMatrix(FTileSpectrum.get(), FWorkIm.get());
  FFTTile(*FWorkRe, *FWorkIm, N, +1.0);
  FindMinMax(FWorkIm.get(), FOutMax, FOutMin);
  FEngineHost.SetL1("Restoring Image");
  const bool colour = FChannel >= 0;
  for (int y = 0; y < N; ++y) {
    if (FCancel) break;
    const std::size_t row = static_cast<std::size_t>(FTileY + y) * FImageWidth + FTileX;
    for (int x = 0; x < N; ++x) {
      const std::size_t i = row + x;
      count[i] += 1;
      sum[i] += static_cast<uint32_t>(PixelLevel(FWorkIm.get(), x, y));
      if (!FDstBitmap) continue;
      uint32_t rgb;
      if (!colour) {
        const uint32_t a = FPlanes.Sum(0)[i] / FPlanes.Count(0)[i];
        rgb = a + a * 256 + a * 65536;
      } else {
        uint8_t c[3];
        for (int k = 0; k < 3; ++k) {
          const uint32_t* sumK = FPlanes.Sum(k);
          const uint32_t* countK = FPlanes.Count(k);
          const uint32_t avg = countK[i] ? sumK[i] / countK[i] : 0;
          c[k] = static_cast<uint8_t>(avg);
        }
        rgb = c[0] | (uint32_t(c[1]) << 8) | (uint32_t(c[2]) << 16);
      }
      FDstBitmap->SetPixel(FTileX + x, FTileY + y, rgb);
    }
    Pump();
  }
  FEngineHost.SetL1("Restoring Image: Complete.");
}
