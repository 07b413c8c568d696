// Eye masks and the range scan.
#include <cstddef>

#include "EyeEngine.h"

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

void TEyeEngine::LoadEyeMask() {
  const int N = FTileSize;
  Bitmap24 loaded;
  const std::string path = FHost.MaskFolder() + EyeFileName(FHost.JobSettings().ComboBox1);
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

  // The mask is read whole from its own corner, whatever tile the walk is on.
  const int tileX = FTileX, tileY = FTileY;
  FTileX = FTileY = 0;
  FChannel = -1;
  ReadTile(mask, FEyeSpectrum);
  FTileX = tileX;
  FTileY = tileY;
  FindMinMax(FEyeSpectrum.get(), FEyeMax, FEyeMin);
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
