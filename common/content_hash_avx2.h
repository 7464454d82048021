// XXH3's update built for AVX2 (content_hash_avx2.cpp, compiled with
// -mavx2 on x86-64 alone); called only where the processor has AVX2. The
// state is XXH3_state_t, as content_hash.cpp keeps it. Not on Windows, whose
// stack GCC does not align for AVX values it spills there.
#pragma once

#include <stddef.h>

#if defined(__x86_64__) && !defined(_WIN32)
#define NCTOOLS_CONTENT_HASH_AVX2 1
#else
#define NCTOOLS_CONTENT_HASH_AVX2 0
#endif

namespace platform::content_hash_avx2 {

void Update(void* state, const void* bytes, size_t size);

}  // namespace platform::content_hash_avx2
