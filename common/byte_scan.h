// Byte kernels: the scans that touch every byte of a file (line breaks, the
// ASCII check, widening ASCII, the '<' of a tag), each a fast form beside a
// plain twin with the same signature that says what it computes.
//
// The fast forms compare sixteen bytes at once with SSE2 where the machine
// has it (every x86-64, so both real builds) and use eight-byte words or the
// plain twin where it has not. They sit in this header because they run once
// per line or per 64 bytes and must inline into the loops that call them.
// The plain twins are short loops, always compiled, so tests hold every fast
// form to its twin on every machine; those that are not templates live in
// byte_scan.cpp.
//
// Positions and counts are byte offsets into data; no kernel reads outside
// the range it is given, keeps state or fails.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace byte_scan {

// ---------------------------------------------------------------------------
// Line breaks in single-byte units

// FindByteBreak(data, from, end)
//
// The first CR or LF byte in [from, end), or end when there is none.
//
//   "ab\ncd", 0, 5  ->  2
//   "ab\ncd", 3, 5  ->  5     (none: end)
//   "\r\n",   0, 2  ->  0
//   any,      4, 4  ->  4
size_t FindByteBreakPlain(const unsigned char* data, size_t from, size_t end);

// Sixteen bytes at a time, then eight: the lowest flagged byte of the
// zero-byte test is exact.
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

// FindByteBreakSeeing(data, from, end, byte, look)
//
// FindByteBreak(data, from, end), calling look(at) on the way for every
// place at before the break that holds byte, at rising: one pass finds a
// line's end and the places where what a rule looks for in it may start.
//
//   "a<b\r<", 0, 5, '<'  ->  look(1); 3
//   "<<",     0, 2, '<'  ->  look(0), look(1); 2
//   "\n<",    0, 2, '<'  ->  no call; 0
template <typename Look>
size_t FindByteBreakSeeingPlain(const unsigned char* data, size_t from, size_t end, unsigned char byte, Look look) {
  for (size_t at = from; at < end; ++at) {
    if (data[at] == '\n' || data[at] == '\r') return at;
    if (data[at] == byte) look(at);
  }
  return end;
}

// Sixteen bytes at a time, both masks from one load; the last few bytes of
// the range one by one. Most lines end within 64 bytes, so those are taken
// first as one mask of each: the line's end then costs no branch that
// depends on its length.
template <typename Look>
[[gnu::always_inline]] inline size_t FindByteBreakSeeing(const unsigned char* data, size_t from, size_t end,
                                                         unsigned char byte, Look look) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
  if (i + 64 <= end) {
    uint64_t breaks = 0;
    uint64_t seen = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16 * k));
      const __m128i isBreak = _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr));
      breaks |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(isBreak))} << (16 * k);
      seen |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))} << (16 * k);
    }
    if (breaks != 0) seen &= (breaks & (0 - breaks)) - 1;
    for (; seen != 0; seen &= seen - 1) look(i + static_cast<size_t>(std::countr_zero(seen)));
    if (breaks != 0) return i + static_cast<size_t>(std::countr_zero(breaks));
    i += 64;
  }
  while (i + 16 <= end) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const unsigned breaks =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
    unsigned seen = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    if (breaks != 0) {
      for (seen &= (breaks & (0u - breaks)) - 1; seen != 0; seen &= seen - 1) {
        look(i + static_cast<size_t>(std::countr_zero(seen)));
      }
      return i + static_cast<size_t>(std::countr_zero(breaks));
    }
    for (; seen != 0; seen &= seen - 1) look(i + static_cast<size_t>(std::countr_zero(seen)));
    i += 16;
  }
#endif
  return FindByteBreakSeeingPlain(data, i, end, byte, look);
}

// BreakMask(data, at, count)
//
// Bit k set when data[at + k] is a CR or an LF, for count <= 64; the bits
// from count up are clear.
//
//   "a\rb\n",   0, 4   ->  0b1010
//   "a\rb\n",   1, 2   ->  0b01
//   64 x "\n",  0, 64  ->  all 64 bits
//   any,        0, 0   ->  0
uint64_t BreakMaskPlain(const unsigned char* data, size_t at, size_t count);

// A whole block is four compares of sixteen bytes; a shorter one (the last
// of a scan) goes byte by byte.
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
  return BreakMaskPlain(data, at, count);
}

// ByteMasks(at, count, cr, lf)
//
// Sets bit k of cr when at[k] is a CR and bit k of lf when it is an LF, for
// count <= 64; every other bit of both is clear.
//
//   "\r\n\r", 3  ->  cr 0b101, lf 0b010
//   "a\n",    2  ->  cr 0,     lf 0b10
//   any,      0  ->  cr 0,     lf 0
void ByteMasksPlain(const unsigned char* at, size_t count, uint64_t& cr, uint64_t& lf);

inline void ByteMasks(const unsigned char* at, size_t count, uint64_t& cr, uint64_t& lf) {
#if defined(__SSE2__)
  if (count == 64) {
    cr = 0;
    lf = 0;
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
  ByteMasksPlain(at, count, cr, lf);
}

// ForEachBreak(data, begin, end, onBreak)
//
// Calls onBreak(at) for every CR or LF byte in [begin, end), at rising.
//
//   "a\r\nb\n", 0, 5  ->  onBreak(1), onBreak(2), onBreak(4)
//   "abc",      0, 3  ->  no call
template <typename OnBreak>
void ForEachBreakPlain(const unsigned char* data, size_t begin, size_t end, OnBreak onBreak) {
  for (size_t at = begin; at < end; ++at) {
    if (data[at] == '\n' || data[at] == '\r') onBreak(at);
  }
}

// The breaks of 64 bytes at a time as one mask, so a break costs a step
// through the mask rather than a search.
template <typename OnBreak>
inline void ForEachBreak(const unsigned char* data, size_t begin, size_t end, OnBreak onBreak) {
  for (size_t block = begin; block < end; block += 64) {
    const size_t count = end - block < 64 ? end - block : 64;
    for (uint64_t mask = BreakMask(data, block, count); mask != 0; mask &= mask - 1) {
      onBreak(block + static_cast<size_t>(std::countr_zero(mask)));
    }
  }
}

// ForEachLineEnd(data, begin, end, onEnd)
//
// Calls onEnd(at) for every line end in [begin, end), at rising: a CR, or
// an LF that does not follow a CR (at begin it follows none). Returns
// whether every break is a CR LF: each LF follows a CR and each CR is
// followed by an LF, but for a CR as the last byte, which none follows.
//
//   "a\r\nb\r\n", 0, 6  ->  onEnd(1), onEnd(4); true
//   "a\r\nb\n",    0, 5  ->  onEnd(1), onEnd(4); false
//   "a\rb\r",       0, 4  ->  onEnd(1), onEnd(3); false (the first CR)
//   "\nb",          0, 2  ->  onEnd(0); false
template <typename OnEnd>
bool ForEachLineEndPlain(const unsigned char* data, size_t begin, size_t end, OnEnd onEnd) {
  bool crLf = true;
  for (size_t at = begin; at < end; ++at) {
    if (data[at] == '\r') {
      onEnd(at);
      if (at + 1 < end && data[at + 1] != '\n') crLf = false;
    } else if (data[at] == '\n' && (at == begin || data[at - 1] != '\r')) {
      onEnd(at);
      crLf = false;
    }
  }
  return crLf;
}

// The masks of CRs and LFs of 64 bytes at a time: an LF right after a CR is
// no end, and in a file of CR LF breaks every LF is one.
template <typename OnEnd>
inline bool ForEachLineEnd(const unsigned char* data, size_t begin, size_t end, OnEnd onEnd) {
  uint64_t carry = 0;  // the block before ended in a CR
  uint64_t wrong = 0;  // LFs after no CR, CRs before no LF
  for (size_t block = begin; block < end; block += 64) {
    const size_t count = end - block < 64 ? end - block : 64;
    uint64_t cr = 0;
    uint64_t lf = 0;
    ByteMasks(data + block, count, cr, lf);
    const uint64_t afterCr = (cr << 1) | carry;
    const uint64_t inBlock = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    wrong |= lf ^ (afterCr & inBlock);
    carry = cr >> 63;
    for (uint64_t ends = cr | (lf & ~afterCr); ends != 0; ends &= ends - 1) {
      onEnd(block + static_cast<size_t>(std::countr_zero(ends)));
    }
  }
  return wrong == 0;
}

// ---------------------------------------------------------------------------
// Line breaks in UTF-16 units

// Utf16At(data, at, bigEndian)
//
// The code unit of the two bytes at data[at], in that byte order.
//
//   {0x41, 0x00}, 0, little  ->  U+0041
//   {0x41, 0x00}, 0, big     ->  U+4100
inline char16_t Utf16At(const unsigned char* data, size_t at, bool bigEndian) {
  return bigEndian ? static_cast<char16_t>((data[at] << 8) | data[at + 1])
                   : static_cast<char16_t>((data[at + 1] << 8) | data[at]);
}

// FindUnitBreak(data, from, end, bigEndian)
//
// FindByteBreak for UTF-16 code units: the byte offset of the first unit
// U+000D or U+000A in [from, end), or end; from and end are offsets of units.
// A CR or LF byte inside another unit is no break. One form only: a unit
// loop, too rare (UTF-16 files) to earn a fast twin.
//
//   {0x0D, 0x0A, 0x0A, 0x00}, 0, 4, little  ->  2
//   {0x0D, 0x0A, 0x0A, 0x00}, 0, 4, big     ->  4   (U+0D0A, U+0A00)
inline size_t FindUnitBreak(const unsigned char* data, size_t from, size_t end, bool bigEndian) {
  for (size_t i = from; i < end; i += 2) {
    const char16_t unit = Utf16At(data, i, bigEndian);
    if (unit == u'\n' || unit == u'\r') return i;
  }
  return end;
}

// ---------------------------------------------------------------------------
// Bit counts

// CountBits(v)
//
// The number of bits set in v.
//
//   0                   ->  0
//   0b1011              ->  3
//   0x8000000000000001  ->  2
//   ~0                  ->  64
size_t CountBitsPlain(uint64_t v);

// Without a bit-count instruction in the processors the build targets
// (x86-64 before POPCNT), std::popcount is a call into the compiler's
// library; this stays a few instructions inline.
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

// ---------------------------------------------------------------------------
// ASCII

// AsciiOnly(bytes)
//
// Whether every byte is below 0x80.
//
//   ""            ->  true
//   "M80 X1.5"    ->  true
//   "\x7F"        ->  true
//   "ab\x80"      ->  false
bool AsciiOnlyPlain(std::string_view bytes);

inline bool AsciiOnly(std::string_view bytes) {
#if defined(__SSE2__)
  // Sixteen bytes at a time, the last sixteen overlapping the ones before.
  if (bytes.size() >= 16) {
    const char* data = bytes.data();
    __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + bytes.size() - 16));
    for (size_t i = 0; i + 16 <= bytes.size(); i += 16) {
      any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
    }
    return _mm_movemask_epi8(any) == 0;
  }
#endif
  if (bytes.size() >= 4 && bytes.size() <= 8) {
    uint32_t front, back;
    std::memcpy(&front, bytes.data(), 4);
    std::memcpy(&back, bytes.data() + bytes.size() - 4, 4);
    return ((front | back) & 0x80808080u) == 0;
  }
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

// WidenAsciiRun(in, size, out)
//
// Widens the ASCII bytes at the front of in[0, size) to code units in out,
// in whole groups of eight, and returns how many it widened: the length of
// the run of bytes below 0x80 at the front, rounded down to a multiple of 8.
// out[n..] is left as it was. A decoder takes the rest through its table.
//
//   "abcdefghij" (10)        ->  8
//   "abcdefghijklmnop" (16)  ->  16
//   "abc\x80..."             ->  0
//   "" (0)                   ->  0
size_t WidenAsciiRunPlain(const unsigned char* in, size_t size, char16_t* out);

inline size_t WidenAsciiRun(const unsigned char* in, size_t size, char16_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    if (_mm_movemask_epi8(bytes) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
  }
#endif
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, in + i, 8);
    if ((word & 0x8080808080808080ull) != 0) break;
    for (size_t k = 0; k < 8; ++k) out[i + k] = in[i + k];
  }
  return i;
}

// ---------------------------------------------------------------------------
// One byte value

// ForEachByte(bytes, byte, look)
//
// Calls look(at) for every position at which bytes holds byte, at rising,
// until look returns false.
//
//   "a<b<c", '<', look always true   ->  look(1), look(3)
//   "a<b<c", '<', look false at once ->  look(1)
//   "abc",   '<'                     ->  no call
template <typename Look>
void ForEachBytePlain(std::string_view bytes, char byte, Look look) {
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == byte && !look(at)) return;
  }
}

template <typename Look>
inline void ForEachByte(std::string_view bytes, char byte, Look look) {
  const size_t size = bytes.size();
  size_t at = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  auto matches = [&](size_t from) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + from));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
  };
  auto lookAll = [&](size_t from, unsigned found) {
    for (; found != 0; found &= found - 1) {
      if (!look(from + static_cast<size_t>(std::countr_zero(found)))) return false;
    }
    return true;
  };
  for (; at + 16 <= size; at += 16) {
    if (!lookAll(at, matches(at))) return;
  }
  // The rest of a longer run: its last sixteen bytes, without those already
  // looked at.
  if (at < size && size >= 16) {
    const size_t from = size - 16;
    lookAll(from, matches(from) & (~0u << (at - from)));
    return;
  }
#endif
  for (; at < size; ++at) {
    if (bytes[at] == byte && !look(at)) return;
  }
}

}  // namespace byte_scan
