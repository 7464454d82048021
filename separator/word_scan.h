// FindWord: where a short ASCII word first stands in a stretch of bytes,
// the search korbel makes for its program-end words, with its plain twin.
//
// The fast form compares sixteen places at once with SSE2 (every x86-64):
// a place is a candidate when the word's first, second and last bytes
// stand where they belong (all of a word of three), and only a candidate
// of a longer word is compared whole. A byte that
// is common in NC text (the M of M104, M80, M6) then costs no call of its
// own, as it does in a general search (memmem).
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace word_scan {

// FindWordPlain(data, from, end, word)
//
// The first place p in [from, end - word.size()] where word stands, else
// end. word is not empty.
//
//   "N10 M30", 0, 7, "M30"  ->  4
//   "M3 M30",  0, 6, "M30"  ->  3
//   "M3",      0, 2, "M30"  ->  2     (none: end)
inline size_t FindWordPlain(const unsigned char* data, size_t from, size_t end, std::string_view word) {
  for (size_t at = from; at + word.size() <= end; ++at) {
    if (std::memcmp(data + at, word.data(), word.size()) == 0) return at;
  }
  return end;
}

inline size_t FindWord(const unsigned char* data, size_t from, size_t end, std::string_view word) {
  size_t at = from;
#if defined(__SSE2__)
  const size_t last = word.size() - 1;
  const size_t second = last < 1 ? 0 : 1;
  const __m128i first = _mm_set1_epi8(word.front());
  const __m128i next = _mm_set1_epi8(word[second]);
  const __m128i final = _mm_set1_epi8(word.back());
  while (at + last + 16 <= end) {
    const auto load = [&](size_t offset) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + offset));
    };
    const __m128i match = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(0), first), _mm_cmpeq_epi8(load(second), next)),
                                        _mm_cmpeq_epi8(load(last), final));
    unsigned found = static_cast<unsigned>(_mm_movemask_epi8(match));
    while (found != 0) {
      const size_t candidate = at + static_cast<size_t>(std::countr_zero(found));
      if (last < 3 || std::memcmp(data + candidate, word.data(), word.size()) == 0) return candidate;
      found &= found - 1;
    }
    at += 16;
  }
#endif
  return FindWordPlain(data, at, end, word);
}

}  // namespace word_scan
