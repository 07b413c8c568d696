#pragma once
// Per-size tables of the tile transform: the twiddle factors of every stage
// and the bit-reversal order of the rows.
//
// The twiddles are the very numbers that the transform's recurrence
// produces (w starts at 1 + 0i and is advanced by one complex product per
// group, with one cosine and one sine per stage); they are only computed
// once per size and direction instead of once per column. Tables are built
// on first use and kept for the life of the program; TwiddlesFor may be
// called from any thread.
#include <vector>

struct TTwiddles {
  int N = 0;  // transform length, a power of two
  int n = 0;  // number of stages, log2 N
  // Stage s (1 ... n) has N >> s twiddles: group j (0-based) uses
  // (Wr(s)[j], Wi(s)[j]).
  const double* Wr(int s) const { return wr.data() + offset[s]; }
  const double* Wi(int s) const { return wi.data() + offset[s]; }
  // After the stages, output row y sits in row Perm[y] (the bit-reversal
  // permutation, as the transform's swap loop performs it).
  std::vector<int> perm;
  // Its inverse: row r after the stages is output row where[r].
  std::vector<int> where;

  std::vector<int> offset;
  std::vector<double> wr, wi;
};

// The tables for length N (a power of two, 4 or more) and direction
// `sign` (-1.0 forward, +1.0 backward). The reference stays valid for the
// life of the program.
const TTwiddles& TwiddlesFor(int N, double sign);
