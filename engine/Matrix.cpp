#include "Matrix.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "AlignedAlloc.h"

Matrix::Matrix(int side)
    : FSide(side), FData(TAlignedAllocator<double>().allocate(static_cast<std::size_t>(side) * side)) {}

Matrix::~Matrix() { std::free(FData); }

void AdviseHugePages(void* p, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
