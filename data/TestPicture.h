#pragma once
// The picture the tests and the benchmarks run on, drawn by code.
#include "Bitmap24.h"

// A deterministic colourful picture: gradients, a disc and noise.
Bitmap24 TestPicture(int width, int height, unsigned seed = 1);
