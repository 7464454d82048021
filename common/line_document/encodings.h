// The encodings a document is loaded in and saved in, told by the file's
// byte-order mark, and the bytes each one writes for the mark and a line
// break.
//
//   EF BB BF ...   ->  Utf8, content from byte 3
//   FF FE ...      ->  Utf16Le, from byte 2
//   FE FF ...      ->  Utf16Be, from byte 2
//   anything else  ->  Ansi (the system's ANSI code page), from byte 0
#pragma once

#include <cstddef>
#include <cstdint>

namespace line_document {

enum class Encoding { Ansi, Utf8, Utf16Le, Utf16Be };

inline bool IsUtf16(Encoding encoding) { return encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be; }

// The encoding the first bytes of a file name, and how many bytes its mark
// takes. Never fails.
Encoding EncodingOfMark(const unsigned char* data, size_t size, size_t& markSize);

// Whether every byte below 0x80 is the ASCII character it is and every other
// character is bytes from 0x80 up: UTF-8, and ANSI under the single-byte
// table (Windows-1252). Then rules that look for ASCII read the bytes as
// they are.
bool AsciiAsItIs(Encoding encoding, uint32_t ansiCodePage);

// The mark a saved file begins with, into out (room for 4); returns its
// size. ANSI has none, but under the UTF-8 code page the system writes the
// UTF-8 mark.
//
//   Utf8                  ->  EF BB BF
//   Utf16Le / Utf16Be     ->  FF FE / FE FF
//   Ansi, code page 1252  ->  (none)
//   Ansi, code page 65001 ->  EF BB BF
size_t MarkBytes(Encoding encoding, uint32_t ansiCodePage, char* out);

// CR LF as the encoding writes it, into out (room for 4); returns its size.
size_t LineBreakBytes(Encoding encoding, char* out);

}  // namespace line_document
