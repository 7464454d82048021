// Finding line breaks in a file's bytes. A CR, an LF, or a CR LF ends a
// line; a break at the very end starts no further line.
//
//   "A\r\nB\nC\rD"  ->  lines "A", "B", "C", "D"
//   "A\r\n"         ->  "A"
//   "A\n\nB"        ->  "A", "", "B"
//   ""              ->  (none)
//
// Single-byte units are looked at 64 bytes at a time, as one mask of the
// breaks among them: a line then costs a step through the mask rather than
// a search (a careful loop over memchr took about twice as long). UTF-16
// units go one by one.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace line_document {

// ---------------------------------------------------------------------------
// Byte kernels

// The first CR or LF byte in [from, end), or end. Sixteen bytes at a time
// where the machine compares that many at once, then eight: the lowest
// flagged byte of the zero-byte test is exact.
[[gnu::always_inline]] inline size_t FindByteBreak(const unsigned char* data, size_t from, size_t end) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (i + 16 <= end) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
    if (found != 0) return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(found)));
    i += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    while (i + 8 <= end) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      const uint64_t lf = word ^ (kOnes * '\n');
      const uint64_t cr = word ^ (kOnes * '\r');
      const uint64_t found = (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs;
      if (found != 0) return i + static_cast<size_t>(std::countr_zero(found) / 8);
      i += 8;
    }
  }
  for (; i < end; ++i) {
    if (data[i] == '\n' || data[i] == '\r') return i;
  }
  return end;
}

// The number of bits set in v. Without a bit-count instruction in the
// processors the build targets (x86-64 before POPCNT), std::popcount is a
// call into the compiler's library; this stays a few instructions inline.
inline size_t CountBits(uint64_t v) {
#if defined(__x86_64__) && !defined(__POPCNT__)
  v -= (v >> 1) & 0x5555555555555555ull;
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<size_t>((v * 0x0101010101010101ull) >> 56);
#else
  return static_cast<size_t>(std::popcount(v));
#endif
}

// Bits k set where at[k] is a CR (cr) or an LF (lf), for count <= 64 bytes.
inline void ByteMasks(const unsigned char* at, size_t count, uint64_t& cr, uint64_t& lf) {
  cr = 0;
  lf = 0;
#if defined(__SSE2__)
  if (count == 64) {
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
    for (int k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
      cr |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, crs)))} << (16 * k);
      lf |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lfs)))} << (16 * k);
    }
    return;
  }
#endif
  for (size_t k = 0; k < count; ++k) {
    if (at[k] == '\r') cr |= uint64_t{1} << k;
    if (at[k] == '\n') lf |= uint64_t{1} << k;
  }
}

// Bit k set when data[at + k] is a CR or an LF, for count <= 64 bytes.
inline uint64_t BreakMask(const unsigned char* data, size_t at, size_t count) {
#if defined(__SSE2__)
  if (count == 64) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16 * k));
      const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
      mask |= uint64_t{static_cast<uint16_t>(found)} << (16 * k);
    }
    return mask;
  }
#endif
  uint64_t mask = 0;
  for (size_t k = 0; k < count; ++k) {
    if (data[at + k] == '\n' || data[at + k] == '\r') mask |= uint64_t{1} << k;
  }
  return mask;
}

// ---------------------------------------------------------------------------
// Lines

inline char16_t Utf16At(const unsigned char* data, size_t at, bool bigEndian) {
  return bigEndian ? static_cast<char16_t>((data[at] << 8) | data[at + 1])
                   : static_cast<char16_t>((data[at + 1] << 8) | data[at]);
}

// The first CR or LF unit in [from, end), or end; from and end are byte
// offsets of UTF-16 units.
inline size_t FindUnitBreak(const unsigned char* data, size_t from, size_t end, bool bigEndian) {
  for (size_t i = from; i < end; i += 2) {
    const char16_t unit = Utf16At(data, i, bigEndian);
    if (unit == u'\n' || unit == u'\r') return i;
  }
  return end;
}

// Where the next line starts after the break (CR, LF or CR LF) at lineEnd
// of [.., end); end when none follows.
inline size_t AfterBreakAt(const unsigned char* data, size_t lineEnd, size_t end, bool utf16, bool bigEndian) {
  const size_t step = utf16 ? 2 : 1;
  auto unitAt = [&](size_t at) -> char16_t { return utf16 ? Utf16At(data, at, bigEndian) : data[at]; };
  size_t at = lineEnd;
  if (at < end && unitAt(at) == u'\r') at += step;
  if (at < end && unitAt(at) == u'\n') at += step;
  return at;
}

// Splits [begin, end) of a file's bytes, from a line start on: calls
// onLine(offset, lineEnd) for each line.
template <typename OnLine>
void SplitLines(const unsigned char* data, size_t begin, size_t end, bool utf16, bool bigEndian, OnLine onLine) {
  if (utf16) {
    for (size_t at = begin; at < end;) {
      const size_t lineEnd = FindUnitBreak(data, at, end, bigEndian);
      onLine(at, lineEnd);
      at = AfterBreakAt(data, lineEnd, end, true, bigEndian);
    }
    return;
  }
  size_t lineStart = begin;
  for (size_t block = begin; block < end; block += 64) {
    uint64_t mask = BreakMask(data, block, std::min<size_t>(64, end - block));
    while (mask != 0) {
      const size_t at = block + static_cast<size_t>(std::countr_zero(mask));
      mask &= mask - 1;
      if (at < lineStart) continue;  // the LF of a CR LF
      onLine(lineStart, at);
      lineStart = at + 1;
      if (data[at] == '\r' && lineStart < end && data[lineStart] == '\n') ++lineStart;
    }
  }
  if (lineStart < end) onLine(lineStart, end);
}

// Whether [begin, end), from a line start on, holds exactly `lines` line
// breaks and each is a CR LF (single-byte units): then it is that many
// whole lines, each with its CR LF.
//
//   "A\r\nB\r\n", 2  ->  true
//   "A\r\nB\n", 2    ->  false (an LF alone)
//   "A\r\nB\r\n", 1  ->  false (a line more)
inline bool CrLfLines(const unsigned char* data, size_t begin, size_t end, size_t lines) {
  size_t found = 0;
  uint64_t carry = 0;  // the block before ended in a CR
  for (size_t block = begin; block < end; block += 64) {
    const size_t count = std::min<size_t>(64, end - block);
    uint64_t cr = 0;
    uint64_t lf = 0;
    ByteMasks(data + block, count, cr, lf);
    // Every LF right after a CR, every CR right before an LF.
    const uint64_t afterCr = (cr << 1) | carry;
    const uint64_t inBlock = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    if (lf != (afterCr & inBlock)) return false;
    carry = (cr >> (count - 1)) & 1;
    found += CountBits(lf);
  }
  return carry == 0 && found == lines;
}

}  // namespace line_document
