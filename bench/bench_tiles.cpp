// One tile's forward plus backward column transform, N = 64 ... 1024:
// the engine's FFTTile (widest kernels, and each kernel build), the
// straightforward column-by-column path and, where libfftw3-dev was found,
// FFTW's best plan for an exchangeable transform (a real-input transform of
// every column and back). Items per second are tiles per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "FFT.h"
#include "Matrix.h"
#include "StripKernels.h"

#ifdef ORVALO_BENCH_FFTW
#include <fftw3.h>
#endif

namespace {

void Fill(double* p, std::size_t n) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> d(0, 255);
  for (std::size_t i = 0; i < n; ++i) p[i] = d(rng);
}

void BM_EngineTile(benchmark::State& state, const char* kernels) {
  const TStripKernels* k = *kernels ? StripKernelsNamed(kernels) : &StripKernels();
  if (!k) {
    state.SkipWithError("instruction set not available");
    return;
  }
  ForceStripKernels(k);
  const int N = static_cast<int>(state.range(0));
  Matrix re(N), im(N);
  Fill(re.Data(), std::size_t(N) * N);
  std::memcpy(im.Data(), re.Data(), sizeof(double) * N * N);
  for (auto _ : state) {
    FFTTile(re, im, N, -1.0);
    FFTTile(re, im, N, +1.0);
    benchmark::DoNotOptimize(re.Data());
  }
  ForceStripKernels(nullptr);
  state.SetItemsProcessed(state.iterations());
}

// The literal column transform, column by column.
void BM_ColumnTile(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  Matrix re(N), im(N);
  Fill(re.Data(), std::size_t(N) * N);
  std::memcpy(im.Data(), re.Data(), sizeof(double) * N * N);
  for (auto _ : state) {
    for (int c = 1; c <= N; ++c) FFTColumn(re, im, N, -1.0, c);
    for (int c = 1; c <= N; ++c) FFTColumn(re, im, N, +1.0, c);
    benchmark::DoNotOptimize(re.Data());
  }
  state.SetItemsProcessed(state.iterations());
}

#ifdef ORVALO_BENCH_FFTW
// FFTW on the tile: N real columns of N values, forward r2c and back c2r.
// `contiguous` true: each column's values are adjacent (FFTW's best case);
// false: the engine's layout, x contiguous (columns strided by one).
void BM_FftwTile(benchmark::State& state, bool contiguous) {
  const int N = static_cast<int>(state.range(0));
  const int half = N / 2 + 1;
  double* in = fftw_alloc_real(std::size_t(N) * N);
  fftw_complex* out = fftw_alloc_complex(std::size_t(half) * N);
  int n[] = {N};
  const int istride = contiguous ? 1 : N, idist = contiguous ? N : 1;
  const int ostride = contiguous ? 1 : N, odist = contiguous ? half : 1;
  fftw_plan fwd = fftw_plan_many_dft_r2c(1, n, N, in, nullptr, istride, idist, out, nullptr, ostride, odist,
                                         FFTW_MEASURE);
  fftw_plan bwd = fftw_plan_many_dft_c2r(1, n, N, out, nullptr, ostride, odist, in, nullptr, istride, idist,
                                         FFTW_MEASURE);
  Fill(in, std::size_t(N) * N);
  for (auto _ : state) {
    fftw_execute(fwd);
    fftw_execute(bwd);
    benchmark::DoNotOptimize(in);
  }
  fftw_destroy_plan(fwd);
  fftw_destroy_plan(bwd);
  fftw_free(in);
  fftw_free(out);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_FftwTile, columns_contiguous, true)->RangeMultiplier(2)->Range(64, 1024);
BENCHMARK_CAPTURE(BM_FftwTile, engine_layout, false)->RangeMultiplier(2)->Range(64, 1024);
#endif

BENCHMARK_CAPTURE(BM_EngineTile, best, "")->RangeMultiplier(2)->Range(64, 1024);
BENCHMARK_CAPTURE(BM_EngineTile, avx512, "avx512")->RangeMultiplier(2)->Range(64, 1024);
BENCHMARK_CAPTURE(BM_EngineTile, avx2, "avx2")->RangeMultiplier(2)->Range(64, 1024);
BENCHMARK_CAPTURE(BM_EngineTile, sse2, "sse2")->RangeMultiplier(2)->Range(64, 1024);
BENCHMARK(BM_ColumnTile)->RangeMultiplier(2)->Range(64, 1024);

}  // namespace

BENCHMARK_MAIN();
