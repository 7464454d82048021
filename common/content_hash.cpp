// ContentHash over XXH3, its state in the object's own room; pieces go to
// the AVX2 build of XXH3's loop where the processor has it.
#include "content_hash.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "content_hash_avx2.h"

namespace platform {

static_assert(sizeof(XXH3_state_t) <= ContentHash::kStateBytes && alignof(XXH3_state_t) <= 64);

ContentHash::ContentHash() { XXH3_64bits_reset(reinterpret_cast<XXH3_state_t*>(state_)); }

void ContentHash::Add(const char* bytes, size_t size) {
#if NCTOOLS_CONTENT_HASH_AVX2
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  if (hasAvx2) {
    content_hash_avx2::Update(state_, bytes, size);
    return;
  }
#endif
  XXH3_64bits_update(reinterpret_cast<XXH3_state_t*>(state_), bytes, size);
}

uint64_t ContentHash::Value() const {
  return XXH3_64bits_digest(reinterpret_cast<const XXH3_state_t*>(state_));
}

}  // namespace platform
