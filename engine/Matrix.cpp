#include "Matrix.h"

#include "AlignedAlloc.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

Matrix::Matrix(int side) : FSide(side), FData(nullptr) {
  const std::size_t bytes = static_cast<std::size_t>(side) * side * sizeof(double);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (bytes + 63) & ~std::size_t(63);
  FData = static_cast<double*>(std::aligned_alloc(64, rounded ? rounded : 64));
  if (!FData) throw std::bad_alloc();
}

Matrix::~Matrix() { std::free(FData); }

void AdviseHugePages(void* p, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
