// The Win32 half of platform.h, memory for large byte buffers: VirtualAlloc.

#include "internal.h"

namespace platform {

void* AllocateLarge(size_t size) {
  return VirtualAlloc(nullptr, size == 0 ? 1 : size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void FreeLarge(void* pointer, size_t) {
  if (pointer != nullptr) VirtualFree(pointer, 0, MEM_RELEASE);
}

}  // namespace platform
