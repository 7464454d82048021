// Finding line breaks in a file's bytes, for code units of one byte or of
// two (UTF-16 in either byte order). A CR, an LF, or a CR LF ends a line; a
// break at the very end starts no further line.
//
//   "A\r\nB\nC\rD"  ->  lines "A", "B", "C", "D"
//   "A\r\n"         ->  "A"
//   "A\n\nB"        ->  "A", "", "B"
//   ""              ->  (none)
//
// Each function is written once over a Units type that says how a unit
// lies in the bytes; a codec (encodings.h) holds them instantiated for its
// units. Single-byte units are looked at 64 bytes at a time, as one mask of
// the breaks among them (byte_scan.h): a line then costs a step through the
// mask rather than a search (a careful loop over memchr took about twice as
// long). UTF-16 units go one by one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "byte_scan.h"
#include "line_document/encodings.h"

namespace line_document {

// Units of one byte: the byte kernels.
struct ByteUnits {
  static constexpr size_t kBytes = 1;
  static char16_t At(const unsigned char* data, size_t at) { return data[at]; }
  static size_t FindBreak(const unsigned char* data, size_t from, size_t end) {
    return byte_scan::FindByteBreak(data, from, end);
  }
  template <typename OnBreak>
  static void ForEachBreak(const unsigned char* data, size_t begin, size_t end, OnBreak onBreak) {
    byte_scan::ForEachBreak(data, begin, end, onBreak);
  }
};

// UTF-16 code units in one byte order.
template <bool kBigEndian>
struct Utf16Units {
  static constexpr size_t kBytes = 2;
  static char16_t At(const unsigned char* data, size_t at) { return byte_scan::Utf16At(data, at, kBigEndian); }
  static size_t FindBreak(const unsigned char* data, size_t from, size_t end) {
    return byte_scan::FindUnitBreak(data, from, end, kBigEndian);
  }
  template <typename OnBreak>
  static void ForEachBreak(const unsigned char* data, size_t begin, size_t end, OnBreak onBreak) {
    for (size_t at = begin; at < end; at += 2) {
      const char16_t unit = At(data, at);
      if (unit == u'\n' || unit == u'\r') onBreak(at);
    }
  }
};

// The first CR or LF unit at or after offset in [.., end), else end.
template <typename Units>
size_t LineEndAt(const unsigned char* data, size_t offset, size_t end) {
  return Units::FindBreak(data, offset, end);
}

// Where the next line starts after the break (CR, LF or CR LF) at lineEnd
// of [.., end); end when none follows.
template <typename Units>
size_t AfterBreakAt(const unsigned char* data, size_t lineEnd, size_t end) {
  size_t at = lineEnd;
  if (at < end && Units::At(data, at) == u'\r') at += Units::kBytes;
  if (at < end && Units::At(data, at) == u'\n') at += Units::kBytes;
  return at;
}

// SplitByteLines(data, begin, end, onLine)
//
// Calls onLine(offset, lineEnd) for each line of [begin, end) of one-byte
// units, from a line start on, as the line ends come (byte_scan.h's
// ForEachLineEnd, which also says whether every break is a CR LF). Returns
// true when every break between two of those lines is a CR LF; a lone
// break after the last line may make it false.
//
//   "A\r\nB\r\n"  ->  true      "A\r\nB\nC"  ->  false
template <typename OnLine>
bool SplitByteLines(const unsigned char* data, size_t begin, size_t end, OnLine onLine) {
  size_t lineStart = begin;
  const bool crLf = byte_scan::ForEachLineEnd(data, begin, end, [&](size_t at) {
    onLine(lineStart, at);
    lineStart = AfterBreakAt<ByteUnits>(data, at, end);
  });
  if (lineStart < end) onLine(lineStart, end);
  return crLf;
}

// The most lines 64 units can end: FindLines needs room for that many.
inline constexpr size_t kLinesPerBlock = 64;

// FindLines(data, at, end, lines, room)
//
// The lines of [at, end), from a line start on, into lines, up to room
// (at least kLinesPerBlock) of them; at moves to the start of the first
// line not given. Returns how many it gave; 0 only when at == end.
//
//   "A\r\nB\nC", at 0, room 64  ->  {0,1} {3,4} {5,6}, at 6
//   "\r\n\r\n",  at 0, room 64  ->  {0,0} {2,2}, at 4
template <typename Units>
size_t FindLines(const unsigned char* data, size_t& at, size_t end, LineSpan* lines, size_t room) {
  constexpr size_t kBlock = kLinesPerBlock * Units::kBytes;
  size_t count = 0;
  size_t lineStart = at;
  size_t block = at;
  // Whole blocks while room is left for every break one may hold; a line
  // still open when the room runs out is looked at again next time.
  while (block < end && count + kLinesPerBlock <= room) {
    const size_t blockEnd = std::min(end, block + kBlock);
    Units::ForEachBreak(data, block, blockEnd, [&](size_t found) {
      if (found < lineStart) return;  // the LF of a CR LF
      lines[count++] = {lineStart, found};
      lineStart = AfterBreakAt<Units>(data, found, end);
    });
    block = blockEnd;
  }
  if (block >= end && lineStart < end && count < room) {
    lines[count++] = {lineStart, end};
    lineStart = end;
  }
  at = lineStart;
  return count;
}

// Splits [begin, end) of a file's bytes, from a line start on: calls
// onLine(offset, lineEnd) for each line, and returns true when every break
// between two of them is a CR LF (SplitByteLines). The codec's findLines gives
// the lines a batch at a time, so it is asked once per batch, not per line;
// one-byte units, most files, split inline with the same Units the
// codec's functions are made of.
template <typename OnLine>
bool SplitLines(const Codec& codec, const unsigned char* data, size_t begin, size_t end, OnLine onLine) {
  if (codec.unitBytes == ByteUnits::kBytes) return SplitByteLines(data, begin, end, onLine);
  const size_t crLfBytes = 2 * codec.unitBytes;
  size_t lineEnd = begin - crLfBytes;
  bool crLf = true;
  LineSpan lines[4 * kLinesPerBlock];
  for (size_t at = begin; at < end;) {
    const size_t count = codec.findLines(data, at, end, lines, 4 * kLinesPerBlock);
    for (size_t i = 0; i < count; ++i) {
      onLine(lines[i].start, lines[i].end);
      crLf &= lines[i].start - lineEnd == crLfBytes;
      lineEnd = lines[i].end;
    }
  }
  return crLf;
}

// The end of the line that starts at offset: codec.lineEnd, inline for
// one-byte units, as it runs once per line read.
inline size_t LineEndOf(const Codec& codec, const unsigned char* data, size_t offset, size_t end) {
  if (codec.unitBytes == ByteUnits::kBytes) return ByteUnits::FindBreak(data, offset, end);
  return codec.lineEnd(data, offset, end);
}

// Whether [begin, end), from a line start on, holds exactly `lines` line
// breaks and each is a CR LF: then it is that many whole lines, each with
// its CR LF.
//
//   "A\r\nB\r\n", 2  ->  true
//   "A\r\nB\n", 2    ->  false (an LF alone)
//   "A\r\nB\r\n", 1  ->  false (a line more)
template <typename Units>
bool CrLfLinesPlain(const unsigned char* data, size_t begin, size_t end, size_t lines) {
  size_t found = 0;
  for (size_t at = begin; at < end; at += Units::kBytes) {
    const char16_t unit = Units::At(data, at);
    if (unit == u'\n') return false;  // an LF after a CR is stepped over below
    if (unit != u'\r') continue;
    at += Units::kBytes;
    if (at >= end || Units::At(data, at) != u'\n') return false;
    ++found;
  }
  return found == lines;
}

// Single bytes a mask of 64 at a time: every LF right after a CR, every CR
// right before an LF.
template <typename Units>
bool CrLfLines(const unsigned char* data, size_t begin, size_t end, size_t lines) {
  if constexpr (Units::kBytes != 1) {
    return CrLfLinesPlain<Units>(data, begin, end, lines);
  } else {
    size_t found = 0;
    uint64_t carry = 0;  // the block before ended in a CR
    for (size_t block = begin; block < end; block += 64) {
      const size_t count = std::min<size_t>(64, end - block);
      uint64_t cr = 0;
      uint64_t lf = 0;
      byte_scan::ByteMasks(data + block, count, cr, lf);
      const uint64_t afterCr = (cr << 1) | carry;
      const uint64_t inBlock = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
      if (lf != (afterCr & inBlock)) return false;
      carry = (cr >> (count - 1)) & 1;
      found += byte_scan::CountBits(lf);
    }
    return carry == 0 && found == lines;
  }
}

}  // namespace line_document
