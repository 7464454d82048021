// The scans korbel makes through the bytes of a program, each beside its
// plain twin: FindWord, where a short ASCII word first stands (its
// program-end words), and SkipPlainLines, how far the lines go that need no
// look of their own.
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
#include <cstdint>
#include <cstring>
#include <string_view>

#include "byte_scan.h"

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

// SkipPlainLines(data, from, end, letter, lines)
//
// From the line start from, the start of the first line in [from, end) that
// is not plain, and in lines the number of plain lines before it. A plain
// line ends in CR LF within end and its first byte is neither a blank (up
// to 0x20, so no empty line is plain) nor letter in either case; letter is
// an upper-case ASCII letter.
//
//   "G0\r\nX1\r\n", 0, 8, 'P'   ->  8, 2 lines
//   "G0\r\nP1\r\n", 0, 8, 'P'   ->  4, 1 line    (p1 alike)
//   "G0\r\n\r\nX",   0, 7, 'P'   ->  4, 1 line    (an empty line)
//   "G0\nX1\r\n",    0, 7, 'P'   ->  0, 0 lines   (an LF alone)
//   "G0\rX1\r\n",    0, 7, 'P'   ->  0, 0 lines   (a CR alone)
//   "G0\r\nX1\r",    0, 7, 'P'   ->  4, 1 line    (its LF beyond end)
inline size_t SkipPlainLinesPlain(const unsigned char* data, size_t from, size_t end, char letter, size_t& lines) {
  const unsigned char lower = static_cast<unsigned char>(letter | 0x20);
  size_t at = from;
  lines = 0;
  while (at < end && data[at] > 0x20 && (data[at] | 0x20) != lower) {
    size_t brk = at;
    while (brk < end && data[brk] != '\r' && data[brk] != '\n') ++brk;
    if (brk + 1 >= end || data[brk] != '\r' || data[brk + 1] != '\n') break;
    at = brk + 2;
    ++lines;
  }
  return at;
}

// Sixty-four bytes at a time as masks: the line starts follow the LFs, a
// start is looked at when its byte is a blank or the letter, and a break is
// wrong where an LF follows no CR or a CR no LF. The first line that holds
// either, or has no LF before end, is the first one not plain.
inline size_t SkipPlainLines(const unsigned char* data, size_t from, size_t end, char letter, size_t& lines) {
  size_t at = from;
  lines = 0;
#if defined(__SSE2__)
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i blank = _mm_set1_epi8(0x20);
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i lower = _mm_set1_epi8(static_cast<char>(letter | 0x20));
  size_t lastStart = from;  // the last line start passed
  uint64_t startCarry = 1;  // from is a start
  uint64_t crCarry = 0;     // the byte before a start is no CR
  while (at + 64 <= end) {
    uint64_t cr = 0, lf = 0, look = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16 * k));
      const __m128i blanks = _mm_cmpeq_epi8(_mm_min_epu8(bytes, blank), bytes);
      const __m128i letters = _mm_cmpeq_epi8(_mm_or_si128(bytes, caseBit), lower);
      cr |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, crs)))} << (16 * k);
      lf |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lfs)))} << (16 * k);
      look |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_or_si128(blanks, letters)))} << (16 * k);
    }
    const uint64_t starts = (lf << 1) | startCarry;
    // A lone CR shows at the byte after it, still inside its line's span
    // up to the next start.
    const uint64_t wrong = lf ^ ((cr << 1) | crCarry);
    const uint64_t stops = (starts & look) | wrong;
    if (stops != 0) {
      const int first = std::countr_zero(stops);
      const uint64_t upTo = first == 63 ? ~uint64_t{0} : (uint64_t{2} << first) - 1;
      // The start of the line that holds it: in this block, or the last before.
      const uint64_t before = starts & upTo;
      if (before != 0) {
        const int startBit = 63 - std::countl_zero(before);
        lastStart = at + static_cast<size_t>(startBit);
        lines += byte_scan::CountBits(lf & ((uint64_t{1} << startBit) - 1));
      }
      return lastStart;
    }
    lines += byte_scan::CountBits(lf);
    if (lf != 0) lastStart = at + static_cast<size_t>(64 - std::countl_zero(lf));
    startCarry = lf >> 63;
    crCarry = cr >> 63;
    at += 64;
  }
  // The rest from the last start (the lines before it are counted), the
  // plain way.
  at = lastStart;
#endif
  size_t rest = 0;
  const size_t stop = SkipPlainLinesPlain(data, at, end, letter, rest);
  lines += rest;
  return stop;
}

}  // namespace word_scan
