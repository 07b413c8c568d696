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

// `bytes` (rounded up to whole 2 MiB) straight from the system, 2 MiB
// aligned and advised to huge pages. Fresh anonymous pages read as zero,
// so a block that must start cleared needs no clearing pass of its own.
// Null when the system refuses; freed by FreeMappedBlock with the same
// size.
inline std::size_t MappedBytes(std::size_t bytes) {
  constexpr std::size_t kHuge = std::size_t(2) << 20;
  return (bytes + kHuge - 1) & ~(kHuge - 1);
}
inline void* MapZeroedBlock(std::size_t bytes) {
  constexpr std::size_t kHuge = std::size_t(2) << 20;
  const std::size_t size = MappedBytes(bytes);
  void* m = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(m);
  const std::uintptr_t begin = (at + kHuge - 1) & ~(kHuge - 1);
  if (begin > at) munmap(m, begin - at);
  if (at + kHuge > begin) munmap(reinterpret_cast<void*>(begin + size), at + kHuge - begin);
  madvise(reinterpret_cast<void*>(begin), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(begin);
}
inline void FreeMappedBlock(void* p, std::size_t bytes) {
  if (p) munmap(p, MappedBytes(bytes));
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
    // Huge pages for every whole 2 MiB of the block, and for its last,
    // partial one where that wastes little (a block just over a multiple
    // of 2 MiB, such as strips with padding rows, would otherwise fault
    // in 4 KiB at a time).
    const std::size_t want = n * sizeof(T), huge = std::size_t(2) << 20;
    const bool tail = want >= kHugeBlock && ((want + huge - 1) & ~(huge - 1)) - want <= want / 8;
    const bool big = tail || want >= huge;
    const std::size_t align = big ? huge : 64;
    const std::size_t bytes = (want + align - 1) & ~(align - 1);
    void* p = std::aligned_alloc(align, bytes ? bytes : align);
    if (!p) throw std::bad_alloc();
    if (big) AdviseHugePages(p, tail ? bytes : want);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <typename U>
  bool operator==(const TAlignedAllocator<U>&) const {
    return true;
  }
};

// TAlignedAllocator whose vectors leave a value without an initialiser
// unset (resize(n) writes nothing): for buffers whose every value is
// written before it is read.
template <typename T>
struct TUnfilledAllocator : TAlignedAllocator<T> {
  template <typename U>
  struct rebind {
    using other = TUnfilledAllocator<U>;
  };
  TUnfilledAllocator() = default;
  template <typename U>
  TUnfilledAllocator(const TUnfilledAllocator<U>&) {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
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
