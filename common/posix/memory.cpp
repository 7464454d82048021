// The POSIX half of platform.h, memory for large byte buffers: huge-page
// aligned anonymous mappings, with the heap for small sizes.

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "platform.h"

namespace platform {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUp(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

void* AllocateLarge(size_t size) {
  if (size < kHugePage) return std::malloc(size == 0 ? 1 : size);
  if (size > SIZE_MAX / 2) return nullptr;
  const size_t length = RoundUp(size, kHugePage);
  // One huge page more than needed, trimmed so the block starts on a huge-page
  // boundary: faulting in 2 MB pages instead of 4 KB ones is most of what a
  // large read into fresh memory costs.
  void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = RoundUp(start, kHugePage);
  const uintptr_t end = start + length + kHugePage;
  if (aligned > start) munmap(mapped, aligned - start);
  if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* pointer, size_t size) {
  if (pointer == nullptr) return;
  if (size < kHugePage) {
    std::free(pointer);
  } else {
    munmap(pointer, RoundUp(size, kHugePage));
  }
}

}  // namespace platform
