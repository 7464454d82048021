// XXH3's update with its AVX2 loop. This file is compiled with -mavx2, so
// it includes no C++ header: an inline function made here would carry AVX2
// instructions into every other caller the linker gives it to.
#include "content_hash_avx2.h"

#if NCTOOLS_CONTENT_HASH_AVX2

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace platform::content_hash_avx2 {

void Update(void* state, const void* bytes, size_t size) {
  XXH3_64bits_update(static_cast<XXH3_state_t*>(state), bytes, size);
}

}  // namespace platform::content_hash_avx2

#endif
