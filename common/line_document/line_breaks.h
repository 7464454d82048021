// Finding line breaks in a file's bytes. A CR, an LF, or a CR LF ends a
// line; a break at the very end starts no further line.
//
//   "A\r\nB\nC\rD"  ->  lines "A", "B", "C", "D"
//   "A\r\n"         ->  "A"
//   "A\n\nB"        ->  "A", "", "B"
//   ""              ->  (none)
//
// Single-byte units are looked at 64 bytes at a time, as one mask of the
// breaks among them (byte_scan.h): a line then costs a step through the mask
// rather than a search (a careful loop over memchr took about twice as
// long). UTF-16 units go one by one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "byte_scan.h"

namespace line_document {

// Where the next line starts after the break (CR, LF or CR LF) at lineEnd
// of [.., end); end when none follows.
inline size_t AfterBreakAt(const unsigned char* data, size_t lineEnd, size_t end, bool utf16, bool bigEndian) {
  const size_t step = utf16 ? 2 : 1;
  auto unitAt = [&](size_t at) -> char16_t { return utf16 ? byte_scan::Utf16At(data, at, bigEndian) : data[at]; };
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
      const size_t lineEnd = byte_scan::FindUnitBreak(data, at, end, bigEndian);
      onLine(at, lineEnd);
      at = AfterBreakAt(data, lineEnd, end, true, bigEndian);
    }
    return;
  }
  size_t lineStart = begin;
  byte_scan::ForEachBreak(data, begin, end, [&](size_t at) {
    if (at < lineStart) return;  // the LF of a CR LF
    onLine(lineStart, at);
    lineStart = at + 1;
    if (data[at] == '\r' && lineStart < end && data[lineStart] == '\n') ++lineStart;
  });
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
    byte_scan::ByteMasks(data + block, count, cr, lf);
    // Every LF right after a CR, every CR right before an LF.
    const uint64_t afterCr = (cr << 1) | carry;
    const uint64_t inBlock = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    if (lf != (afterCr & inBlock)) return false;
    carry = (cr >> (count - 1)) & 1;
    found += byte_scan::CountBits(lf);
  }
  return carry == 0 && found == lines;
}

}  // namespace line_document
