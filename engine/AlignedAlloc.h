#pragma once
// An allocator of 64-byte aligned blocks, so that the strips and planes of
// the tile walk start on a cache line.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

// Asks the kernel to back the 2 MiB aligned part of [p, p + bytes) with
// huge pages: a large buffer then costs a few hundred page faults instead
// of thousands. Only advice; harmless where it is not followed. Inline, so
// that whatever uses the allocator (a fuzz target built from a few sources
// among them) needs no other object of the engine.
inline void AdviseHugePages(void* p, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Blocks of this size and more are aligned for, and advised to, huge pages
// (a page fault can cost microseconds, in a virtual machine more).
constexpr std::size_t kHugeBlock = std::size_t(1) << 20;

template <typename T>
struct TAlignedAllocator {
  using value_type = T;
  TAlignedAllocator() = default;
  template <typename U>
  TAlignedAllocator(const TAlignedAllocator<U>&) {}
  T* allocate(std::size_t n) {
    // Huge pages where rounding up to whole 2 MiB pages wastes little.
    const std::size_t want = n * sizeof(T), huge = std::size_t(2) << 20;
    const bool big = want >= kHugeBlock && ((want + huge - 1) & ~(huge - 1)) - want <= want / 8;
    const std::size_t align = big ? huge : 64;
    const std::size_t bytes = (want + align - 1) & ~(align - 1);
    void* p = std::aligned_alloc(align, bytes ? bytes : align);
    if (!p) throw std::bad_alloc();
    if (align > 64) AdviseHugePages(p, bytes);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <typename U>
  bool operator==(const TAlignedAllocator<U>&) const {
    return true;
  }
};

// A 64-byte aligned array of doubles.
using TAlignedDoubles = std::vector<double, TAlignedAllocator<double>>;

// A 64-byte aligned array whose values are NOT initialised: for buffers
// that are written before they are read, so that no time goes into
// clearing them. Throws std::bad_alloc.
template <typename T>
class TAlignedBuffer {
 public:
  TAlignedBuffer() = default;
  explicit TAlignedBuffer(std::size_t n) : FData(TAlignedAllocator<T>().allocate(n)), FSize(n) {}
  ~TAlignedBuffer() { std::free(FData); }
  TAlignedBuffer(TAlignedBuffer&& o) noexcept : FData(o.FData), FSize(o.FSize) { o.FData = nullptr; }
  TAlignedBuffer& operator=(TAlignedBuffer&& o) noexcept {
    std::swap(FData, o.FData);
    std::swap(FSize, o.FSize);
    return *this;
  }
  T* data() { return FData; }
  const T* data() const { return FData; }
  std::size_t size() const { return FSize; }

 private:
  T* FData = nullptr;
  std::size_t FSize = 0;
};
