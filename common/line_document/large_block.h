// LargeBlock: memory from platform::AllocateLarge (huge pages where the
// system has them), given back when the block goes.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "platform.h"

namespace line_document {

struct LargeBlock {
  char* data = nullptr;
  size_t size = 0;

  LargeBlock() = default;
  LargeBlock(char* d, size_t s) : data(d), size(s) {}
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;
  LargeBlock(LargeBlock&& other) noexcept : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)) {}
  ~LargeBlock() { platform::FreeLarge(data, size); }

  // Raises std::bad_alloc when the system has no memory for it.
  static LargeBlock Allocate(size_t size) {
    void* memory = platform::AllocateLarge(size);
    if (memory == nullptr) throw std::bad_alloc();
    return LargeBlock(static_cast<char*>(memory), size);
  }
  void Swap(LargeBlock& other) noexcept {
    std::swap(data, other.data);
    std::swap(size, other.size);
  }
};

}  // namespace line_document
