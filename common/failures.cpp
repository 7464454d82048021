#include "failures.h"

// Not inlined, so that the return address is the code that made the failure.
__attribute__((noinline)) Exception::Exception(Text message)
    : message_(std::move(message)), address_(reinterpret_cast<uintptr_t>(__builtin_return_address(0))) {}
