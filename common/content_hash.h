// ContentHash: a 64-bit hash of a file's bytes (XXH3 of the xxHash library),
// fed in pieces as they are read (kHashedReadPiece, tuning.h), so the bytes
// are hashed while they are still in the cache rather than in a pass of
// their own. Two files hash the
// same when their bytes are the same; the save's check compares the hash of
// what a load read with the hash of what the file holds under the save's
// lock (platform.h, FileStamp::recent).
//
//   nothing added           ->  the hash of no bytes
//   "AB" then "C"           ->  the same as "ABC" at once
//
// Where the processor has AVX2 (asked once), the pieces go through XXH3's
// AVX2 loop (content_hash_avx2.cpp), a third faster than its SSE2 one; the
// hash is the same either way. Never fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class ContentHash {
 public:
  ContentHash();
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  void Add(const char* bytes, size_t size);
  uint64_t Value() const;

  // The room XXH3's state takes (content_hash.cpp checks it).
  static constexpr size_t kStateBytes = 576;

 private:
  alignas(64) unsigned char state_[kStateBytes];
};

}  // namespace platform
