#pragma once
// The tile transform: an in-place radix-2 decimation-in-frequency FFT of
// complex data whose real parts are in `re` and imaginary parts in `im`,
// run on every column of the tile on its own (along the image's vertical
// axis). sign -1.0 is the forward transform, +1.0 the backward one; neither
// scales. N is a power of two, 4 or more.
//
// The FFT is ours rather than a library's because the engine's output is
// defined by this exact arithmetic: the operation order of the butterflies,
// the twiddle recurrence (one cos and one sin per stage) and the
// bit-reversal pass all shape the last bits of every pixel level. A library
// with another schedule would give another picture.
//
// Neither function pumps messages or looks at a cancel flag.
#include "Matrix.h"

// Transforms column c (1 ... N from the left) alone, literally element by
// element. The definition that FFTTile must match bit for bit.
void FFTColumn(Matrix& re, Matrix& im, int N, double sign, int c);

// Transforms columns 1 ... N. Every column sees exactly the operations of
// FFTColumn; they are only run side by side, a whole row of columns per
// butterfly, so the result is bit-identical to calling FFTColumn N times.
void FFTTile(Matrix& re, Matrix& im, int N, double sign);

// log2 of a power of two.
int Log2Of(int N);
