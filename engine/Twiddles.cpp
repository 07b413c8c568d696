/*
 * Builds and caches, for each tile side N and direction, the per-stage rotation factors of the
 * column transform and the row order that its swap loop produces. TwiddlesFor keeps one
 * process-wide map under a mutex and builds a table on its first request. Entries are never
 * removed and are held by unique_ptr, so a returned reference stays valid.
 */
#include "Twiddles.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "FFT.h"

namespace {

std::unique_ptr<TTwiddles> BuildTwiddles(int N, double sign) {
  auto t = std::make_unique<TTwiddles>();
  t->N = N;
  t->n = Log2Of(N);
  t->offset.assign(t->n + 1, 0);
  for (int s = 1; s <= t->n; ++s) {
    // Stage s spans L = 2^(n+1-s) rows and needs h = L/2 factors. For N = 8 (n = 3), h is 4, 2 and
    // 1, the offsets are 0, 4 and 6, and there are 7 values in all.
    const int L = 1 << (t->n + 1 - s);
    const int h = L / 2;
    t->offset[s] = static_cast<int>(t->wr.size());
    // Exactly the recurrence of the column transform.
    const double theta = M_PI / h;
    const double cs = std::cos(theta);
    const double sn = sign * std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (int j = 1; j <= h; ++j) {
      t->wr.push_back(wr);
      t->wi.push_back(wi);
      const double wr2 = wr * cs - wi * sn;
      const double wi2 = wi * cs + wr * sn;
      wr = wr2;
      wi = wi2;
    }
  }
  // Run the transform's swap loop on row numbers to learn where each
  // output row ends up.
  t->perm.resize(N);
  for (int i = 0; i < N; ++i) t->perm[i] = i;
  int j = 1;
  for (int i = 1; i <= N - 1; ++i) {
    if (i < j) std::swap(t->perm[i - 1], t->perm[j - 1]);
    int k = N / 2;
    while (k < j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  t->where.resize(N);
  // where inverts perm: where[r] is the position of row r after the swaps.
  for (int i = 0; i < N; ++i) t->where[t->perm[i]] = i;
  return t;
}

}  // namespace

const TTwiddles& TwiddlesFor(int N, double sign) {
  static std::mutex lock;
  static std::map<std::pair<int, bool>, std::unique_ptr<TTwiddles>> tables;
  const std::lock_guard<std::mutex> guard(lock);
  auto& slot = tables[{N, sign > 0}];
  if (!slot) slot = BuildTwiddles(N, sign);
  return *slot;
}
