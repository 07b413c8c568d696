#pragma once
// The eye mask pictures that the build bundles, drawn by code: six shapes,
// each plain and inverted, 256 x 256 gray pictures.
#include "Bitmap24.h"

// The mask of eye type `index` (0..11, in EyeFileName's order); any other
// index gives type 0's.
Bitmap24 DrawEyeMask(int index);
