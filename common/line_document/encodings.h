// Encodings: everything the line document does differently for the encoding
// a file is in, as one codec per encoding that the other parts call
// through. A codec is a row of constants and a few functions; no part asks
// which encoding it has.
//
//   codec             mark      unit    CR LF         ASCII as bytes  keeps bytes  loading
//   UTF-8             EF BB BF  1       0D 0A         yes             yes          not well formed: EEncodingError
//   UTF-16 LE         FF FE     2, LE   0D 00 0A 00   no              yes          one byte: EEncodingError; odd: last byte dropped
//   UTF-16 BE         FE FF     2, BE   00 0D 00 0A   no              yes          as LE
//   Windows-1252      (none)    1       0D 0A         yes             yes          every byte decodes
//   ANSI code page P  (none)*   1       0D 0A         no              no           the system's decoding, without checks
//
// * a save under P = 65001 begins with EF BB BF, as the system writes it;
// loading never takes it for a mark of P.
//
// A file's first bytes select a codec (CodecOfFile); a document without a
// file saves in the ANSI code page's (CodecOf). The ANSI code page is
// Windows-1252 when the system says 1252 (always on POSIX), else the
// system's own conversions (platform::DecodeBytes, EncodeText) under P.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "text.h"

namespace line_document {

// The limits every row keeps; the parts size their buffers by them, and the
// table does not compile with a row that breaks one (encodings.cpp):
//
//   a code unit of 1 or 2 bytes         the Units types of line_breaks.h
//                                       (a wider unit needs one there first)
//   CR LF of two code units, at most
//     kMostLineBreakBytes bytes         the writer holds one (line_writer.h)
//   at most kMostBytesPerUnit bytes
//     encoded per code unit             the writer encodes in slices of a
//                                       quarter of its buffer
//   no mark begins with a mark of a
//     row before it                     marks are tested in the table's order,
//                                       so that row would never be selected
inline constexpr size_t kMostUnitBytes = 2;
inline constexpr size_t kMostLineBreakBytes = 2 * kMostUnitBytes;
inline constexpr unsigned kMostBytesPerUnit = 4;

// What a document records at loading: the codec is this and the ANSI code
// page of the time.
enum class Encoding { Ansi, Utf8, Utf16Le, Utf16Be };

// A line of a file's bytes: [start, end), its break (if any) after end.
struct LineSpan {
  size_t start;
  size_t end;
};

struct Codec {
  const char* name;      // "UTF-16 LE"
  Encoding encoding;
  uint32_t codePage;     // 65001, 1200, 1201, 1252, or the ANSI code page P
  std::string_view mark;  // what a save writes ahead of the lines
  bool markSelects;       // a file beginning with mark is read in this codec
  std::string_view lineBreak;  // CR LF as this codec writes it
  // Bytes of one code unit: a CR or an LF is one unit, and no unit of
  // another character is either.
  unsigned unitBytes;
  // Every byte below 0x80 is that ASCII character and every byte of any
  // other character is 0x80 or above: rules that look for ASCII read the
  // bytes as they are.
  bool asciiAsItIs;
  // Decoding and encoding again gives the very bytes: a file's bytes go
  // into a save in the same codec as they are.
  bool keepsBytes;
  // Encoding writes at most this many bytes per code unit (at most
  // kMostBytesPerUnit).
  unsigned mostBytesPerUnit;

  // Loading: false when bytes (all after the mark) do not decode
  // (EEncodingError); else the size of what does.
  bool (*content)(const char* bytes, size_t size, size_t& contentSize);
  // Appends the text of bytes, whole characters of what content accepted.
  void (*decode)(const Codec& codec, const char* bytes, size_t size, Text& out);
  // Writes text's bytes to out, room for mostBytesPerUnit * size; returns
  // the end. A surrogate pair must not be cut between two calls.
  char* (*encode)(const Codec& codec, const char16_t* text, size_t size, char* out);
  // encode for units that are each below U+0100, given as bytes.
  char* (*encodeNarrow)(const Codec& codec, const unsigned char* units, size_t size, char* out);

  // Breaks, in [.., end) of a file's bytes from a line start on. lineEnd:
  // the first CR or LF unit at or after offset, else end. afterBreak: where
  // the next line starts after the break at lineEnd (CR, LF or CR LF).
  // findLines: up to room lines from at on into lines, at moved past them
  // (a break at the very end starts no further line); returns how many.
  // crLfLines: whether [begin, end) holds exactly `lines` breaks, each a
  // CR LF.
  size_t (*lineEnd)(const unsigned char* data, size_t offset, size_t end);
  size_t (*afterBreak)(const unsigned char* data, size_t lineEnd, size_t end);
  size_t (*findLines)(const unsigned char* data, size_t& at, size_t end, LineSpan* lines, size_t room);
  bool (*crLfLines)(const unsigned char* data, size_t begin, size_t end, size_t lines);

  // The code units that text and the line [offset, end) share at their
  // beginning (sharedHead) or their end (sharedTail), in whole characters
  // of the file, and the byte where the shared part stops or starts. A
  // codec that cannot see where its characters end shares nothing.
  //
  //   line "  <a/>", text "    <a/>"  ->  sharedTail 5 ("<a/>" and one blank)
  size_t (*sharedHead)(const unsigned char* data, size_t offset, size_t end, TextView text, size_t& headEnd);
  size_t (*sharedTail)(const unsigned char* data, size_t offset, size_t end, TextView text, size_t& tailStart);
};

// Every codec of the table, in the order their marks are tested, the one
// for the ANSI code page P last (P there is 0: CodecOf fills it in).
std::span<const Codec> Codecs();

// The codec of a recorded encoding; Ansi under P gives the row of P's own
// table where there is one (Windows-1252 for 1252), else the system's
// conversions under P. Never fails.
//
//   Utf8, any P      ->  UTF-8
//   Ansi, 1252       ->  Windows-1252
//   Ansi, 932        ->  ANSI code page 932
//   Ansi, 65001      ->  ANSI code page 65001 (saves EF BB BF)
Codec CodecOf(Encoding encoding, uint32_t ansiCodePage);

// The codec a file's first bytes select: the first in the table whose mark
// they begin with (a mark counts only whole), else the ANSI code page's.
// markSize: the bytes that are the mark. Never fails.
//
//   EF BB BF ...   ->  UTF-8, markSize 3
//   FF FE ...      ->  UTF-16 LE, 2
//   FE FF ...      ->  UTF-16 BE, 2
//   EF BB          ->  ANSI code page's, 0
//   (empty)        ->  ANSI code page's, 0
Codec CodecOfFile(const unsigned char* data, size_t size, uint32_t ansiCodePage, size_t& markSize);

// Whether two codecs are the same: the same encoding under the same code
// page.
inline bool SameCodec(const Codec& a, const Codec& b) {
  return a.encoding == b.encoding && a.codePage == b.codePage;
}

}  // namespace line_document
