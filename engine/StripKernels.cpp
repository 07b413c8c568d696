// Choosing the strip kernels for this processor.
#include "StripKernels.h"

#include <atomic>
#include <cstring>

#if ORVALO_X86_KERNELS
namespace orvalo_kernels {
namespace avx512 {
extern const TStripKernels kKernels;
}
namespace avx2 {
extern const TStripKernels kKernels;
}
namespace sse2 {
extern const TStripKernels kKernels;
}
}  // namespace orvalo_kernels

namespace {

// Set by ForceStripKernels; while it is null, StripKernels falls back to the detected set.
std::atomic<const TStripKernels*> gForced{nullptr};

bool HasAvx512() {
  // All four AVX-512 subsets must be present before the widest kernels are chosen.
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }

const TStripKernels& Detect() {
  // Fills in the processor data that __builtin_cpu_supports reads, then takes the widest set
  // available, with SSE2 last since every x86-64 processor has it.
  __builtin_cpu_init();
  if (HasAvx512()) return orvalo_kernels::avx512::kKernels;
  if (HasAvx2()) return orvalo_kernels::avx2::kKernels;
  return orvalo_kernels::sse2::kKernels;
}

}  // namespace

const TStripKernels& StripKernels() {
  if (const TStripKernels* k = gForced.load(std::memory_order_acquire)) return *k;
  // Detection runs once, on the first call with nothing forced; the static's initialisation is
  // thread-safe.
  static const TStripKernels& best = Detect();
  return best;
}

const TStripKernels* StripKernelsNamed(const char* name) {
  // Needed here too, as this may be called before StripKernels has ever detected anything.
  __builtin_cpu_init();
  if (std::strcmp(name, "avx512") == 0) return HasAvx512() ? &orvalo_kernels::avx512::kKernels : nullptr;
  if (std::strcmp(name, "avx2") == 0) return HasAvx2() ? &orvalo_kernels::avx2::kKernels : nullptr;
  if (std::strcmp(name, "sse2") == 0) return &orvalo_kernels::sse2::kKernels;
  return nullptr;
}

#else

namespace orvalo_kernels {
namespace portable {
extern const TStripKernels kKernels;
}
}  // namespace orvalo_kernels

namespace {
// Without the x86 kernels, the portable set is the only choice unless one is forced.
std::atomic<const TStripKernels*> gForced{nullptr};
}  // namespace

const TStripKernels& StripKernels() {
  if (const TStripKernels* k = gForced.load(std::memory_order_acquire)) return *k;
  return orvalo_kernels::portable::kKernels;
}

const TStripKernels* StripKernelsNamed(const char* name) {
  return std::strcmp(name, "portable") == 0 ? &orvalo_kernels::portable::kKernels : nullptr;
}
#endif

// The release store pairs with the acquire load in StripKernels.
void ForceStripKernels(const TStripKernels* k) { gForced.store(k, std::memory_order_release); }
