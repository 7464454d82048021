// The INI text rules: how a value is found in a settings file's bytes and
// how writing one value changes them, with the observable behaviour of the
// Windows profile functions (GetPrivateProfileStringW,
// WritePrivateProfileStringW). Pure functions over bytes; the POSIX platform
// half reads and writes the file around them.
//
// The file's coding:
//   starts with FF FE     ->  UTF-16 LE, written back as UTF-16 LE with its mark
//   starts with EF BB BF  ->  UTF-8, written back as UTF-8 with its mark
//   anything else         ->  Windows-1252, every byte one code unit, every
//                             byte written back unchanged
//
// The lines: a line ends at CR LF, LF or CR. Blanks around a line, a name or
// a value do not count: space, tab, LF, VT, FF, CR and Ctrl-Z (U+001A); other
// control characters do.
//   [name]...   a section header; the name is what stands between [ and the
//               last ], the rest is ignored; a [ without ] opens nothing
//   ; ...       a comment
//   key=value   an entry: the key before the first =, the value after it
//   key         an entry without a value: found like any, read as missing
// Section and key names match without regard to ASCII letter case; the first
// matching section and, in it, the first matching key count. The lines before
// the first header are the section with the empty name: reads never look
// there, writes with an empty section name go there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text.h"

// The longest value a read returns, in UTF-16 code units (the reader's
// buffer holds 2048 with its terminator).
inline constexpr int32_t kIniValueLimit = 2047;

// IniReadValue(fileBytes, section, key, defaultValue)
//
// The value of key in section, without its blanks around it and without one
// pair of matching quotes around it, cut to kIniValueLimit code units. When
// the section or key is missing: defaultValue without its trailing spaces
// (its first character always stays) and without matching quotes, cut the
// same way.
//
//   [s] a = 12          s, a       ->  ‹12›
//   [S] A="x y"         s, a       ->  ‹x y›
//   [s] a='x"           s, a       ->  ‹'x"›  (quotes do not match)
//   [s] a=              s, a       ->  ‹›     (present and empty: no default)
//   [s] ;a=1            s, ;a      ->  default
//   a=1 (no header)     s, a       ->  default
//   a=1 (no header)     ‹›, a      ->  default
//   (empty)             s, a, ‹d·› ->  ‹d›
//   (empty)             s, a, ‹"d"›->  ‹d›
//
// Any bytes at all are read; never fails.
Text IniReadValue(std::string_view fileBytes, TextView section, TextView key, TextView defaultValue);

// IniWriteValue(fileBytes, section, key, value)
//
// The file's bytes after writing key=value into section:
//   key in the section  ->  its value replaced in place; the text up to the
//                           value (spelling, blanks after =) stays
//   key without value   ->  =value added to its line
//   key missing         ->  key=value after the section's last entry (or
//                           after its header when it has none)
//   section missing     ->  [section] and key=value added at the end
//   section empty       ->  into the lines before the first header
// A line added takes the file's first line end (CR LF for a file without
// one); a last line without an end gets one before anything follows it.
// Every other byte stays as it was.
//
//   (empty), Common, machinedir, /tmp  ->  [Common]␍␊machinedir=/tmp␍␊
//
// Never fails.
std::string IniWriteValue(std::string_view fileBytes, TextView section, TextView key, TextView value);
