// Code pages: the byte codings a text file may be in, as portable C++.
//
// Windows-1252 (the ANSI code page on POSIX), UTF-8 and UTF-16 in both byte
// orders, with the conversion rules of MultiByteToWideChar and
// WideCharToMultiByte. The POSIX platform half and the line document use
// these; nothing here touches the system.
//
// Two kinds of entry point: appending to a Text or std::string, and raw
// pointer forms for hot loops that write into a buffer the caller sized
// (the maximum output per input unit is given with each).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "text.h"

namespace code_pages {

inline constexpr uint32_t kWindows1252 = 1252;
inline constexpr uint32_t kUtf8 = 65001;
inline constexpr uint32_t kUtf16Le = 1200;
inline constexpr uint32_t kUtf16Be = 1201;

// ---------------------------------------------------------------------------
// Windows-1252

// Windows1252Unit(byte)
//
// Every byte is one code unit, and Windows1252Byte gives the byte back.
// 0x80..0x9F are the typographic characters of Windows-1252; the five bytes
// it leaves undefined stand for the C1 controls of the same value, as on
// Windows.
//
//   0x41 -> U+0041   0x80 -> U+20AC   0x81 -> U+0081   0x9F -> U+0178
//   0xA0 -> U+00A0   0xFF -> U+00FF
inline constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};
inline char16_t Windows1252Unit(unsigned char byte) {
  return (byte >= 0x80 && byte < 0xA0) ? kWindows1252High[byte - 0x80] : byte;
}

// Windows1252Byte(unit)
//
// The byte for unit, or '?' when Windows-1252 has none (the code page's
// default character). Each code unit is one byte, so a surrogate pair
// becomes "??".
//
//   U+20AC -> 0x80   U+0081 -> 0x81   U+0080 -> '?'   U+0100 -> '?'
char Windows1252Byte(char16_t unit);

// Writes exactly size code units to out; returns the end.
char16_t* DecodeWindows1252(const char* bytes, size_t size, char16_t* out);
// Writes exactly size bytes to out; returns the end.
char* EncodeWindows1252(const char16_t* text, size_t size, char* out);

void AppendDecodedWindows1252(const char* bytes, size_t size, Text& out);
void AppendEncodedWindows1252(const char16_t* text, size_t size, std::string& out);

// ---------------------------------------------------------------------------
// UTF-8

// IsWellFormedUtf8(bytes, size)
//
// True when the bytes are well-formed UTF-8 (MB_ERR_INVALID_CHARS accepts
// them). Rejected: a stray trail byte, C0/C1 and other overlong forms,
// surrogates spelled in UTF-8 (ED A0..BF), anything above U+10FFFF (F4 90 up,
// F5..FF), and a sequence cut short by the end or by a non-trail byte.
// Noncharacters such as U+FFFF are well-formed. The empty run is.
bool IsWellFormedUtf8(const char* bytes, size_t size);

// Decodes bytes that IsWellFormedUtf8 accepted: at most size code units.
// Returns the end. Ill-formed input gives unspecified units, never a fault.
char16_t* DecodeWellFormedUtf8(const char* bytes, size_t size, char16_t* out);

// DecodeUtf8Strict: appends the text and returns true, or returns false and
// leaves out as it was when the bytes are not well-formed.
bool AppendDecodedUtf8Strict(const char* bytes, size_t size, Text& out);

// DecodeUtf8 without checks: each maximal ill-formed part becomes U+FFFD.
//
//   C3 A4      -> U+00E4
//   C3 41      -> U+FFFD U+0041
//   E2 82      -> U+FFFD           (one part: a cut-short sequence)
//   C0 AF      -> U+FFFD U+FFFD    (C0 never starts a sequence)
void AppendDecodedUtf8Lenient(const char* bytes, size_t size, Text& out);

// EncodeUtf8 without checks: a surrogate pair becomes four bytes, a lone
// surrogate the three bytes of U+FFFD (EF BF BD). At most 3 bytes per code
// unit. Returns the end.
char* EncodeUtf8(const char16_t* text, size_t size, char* out);
void AppendEncodedUtf8(const char16_t* text, size_t size, std::string& out);

// ---------------------------------------------------------------------------
// UTF-16

// Each pair of bytes is one code unit taken unchanged; an odd last byte is
// dropped. Writes size / 2 code units; returns the end.
char16_t* DecodeUtf16(const char* bytes, size_t size, bool bigEndian, char16_t* out);
// Two bytes per code unit. Returns the end.
char* EncodeUtf16(const char16_t* text, size_t size, bool bigEndian, char* out);

void AppendDecodedUtf16(const char* bytes, size_t size, bool bigEndian, Text& out);
void AppendEncodedUtf16(const char16_t* text, size_t size, bool bigEndian, std::string& out);

}  // namespace code_pages
