#pragma once
// The straightforward path of the eye transform: scalar, column by column,
// each matrix N separately allocated columns, every formula written out
// literally. Slow on purpose; it is the yardstick that the engine (and any
// faster engine) must match byte for byte.
#include "Bitmap24.h"

struct ReferenceSettings {
  bool gray = true;
  bool cross = true;
  int level = 1;
};

// The processed image for `source` with the eye picture `mask` (an empty
// bitmap acts as a white mask). `source` must be at least 4 x 4.
Bitmap24 ReferenceProcessImage(const Bitmap24& source, const Bitmap24& mask,
                               const ReferenceSettings& settings);

// Column-wise transform of a tile held as columns[x][y], in place.
void ReferenceFFTColumn(double* re, double* im, int N, double sign);
