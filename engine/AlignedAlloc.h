#pragma once
// An allocator of 64-byte aligned blocks, so that the strips and planes of
// the tile walk start on a cache line.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

template <typename T>
struct TAlignedAllocator {
  using value_type = T;
  TAlignedAllocator() = default;
  template <typename U>
  TAlignedAllocator(const TAlignedAllocator<U>&) {}
  T* allocate(std::size_t n) {
    const std::size_t bytes = (n * sizeof(T) + 63) & ~std::size_t(63);
    void* p = std::aligned_alloc(64, bytes ? bytes : 64);
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <typename U>
  bool operator==(const TAlignedAllocator<U>&) const { return true; }
};

// A 64-byte aligned array of doubles.
using TAlignedDoubles = std::vector<double, TAlignedAllocator<double>>;
