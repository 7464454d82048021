// Text primitives: the operations the rewriting rules are written in.
//
// A Text is a sequence of UTF-16 code units; any value, U+0000 included, may
// occur. Positions count from 1, lengths, positions and counts are signed
// 32-bit. No primitive fails, consults a locale or keeps state.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>


using Text = std::u16string;
using TextView = std::u16string_view;

// TextLength(text)
//
// The number of code units; a surrogate pair counts as two.
int32_t TextLength(TextView text);

// IsBlank(unit)
//
// A blank is any code unit from U+0000 to U+0020. U+00A0 is not a blank.
inline bool IsBlank(char16_t unit) { return unit <= 0x20; }

// TrimBlanks(text)
//
// Drops every leading and trailing blank; blanks between non-blanks stay.
//
//   ‹›          ->  ‹›
//   ‹⇥∅·›       ->  ‹›
//   ‹··M80⇥›    ->  ‹M80›
//   ‹·a·b·›     ->  ‹a·b›
//   ‹U+00A0 x›  ->  unchanged
Text TrimBlanks(TextView text);

// TrimmedView(text)
//
// The same run as TrimBlanks, as a view into text (no copy).
TextView TrimmedView(TextView text);

// TrimmedAscii(bytes)
//
// TrimmedView for a line's ASCII bytes (TStringList::GetAscii): bytes up to
// 0x20 are the blanks.
inline std::string_view TrimmedAscii(std::string_view bytes) {
  size_t first = 0;
  size_t last = bytes.size();
  while (first < last && static_cast<unsigned char>(bytes[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(bytes[last - 1]) <= 0x20) --last;
  return bytes.substr(first, last - first);
}

// IsAsciiOnly(bytes)
//
// Whether every byte is below 0x80: a line's ASCII bytes (GetAscii) that
// are one byte per code unit.
bool IsAsciiOnly(std::string_view bytes);

// UpperAscii(text)
//
// a to z become A to Z; every other code unit (é, ß, surrogates) is copied.
// The result has the argument's length.
Text UpperAscii(TextView text);

// TextPos(pattern, text, start)
//
// The first position p >= start at which pattern occurs in text, compared
// code unit by code unit; 0 for none.
//
//   ‹M30›, ‹N10·M30›, 1  ->  5
//   ‹M30›, ‹m30›, 1      ->  0   (case-sensitive)
//   ‹›, any, 1           ->  0
//   ‹ab›, ‹abab›, 2      ->  3
//   ‹ab›, ‹abab›, 4      ->  0   (cannot fit)
//   any, any, 0          ->  0
int32_t TextPos(TextView pattern, TextView text, int32_t start);

// CopyRun(text, start, count)
//
// At most count code units from start. A start below 1 is taken as 1 without
// shortening the run.
//
//   ‹abcde›, 2, 6   ->  ‹bcde›
//   ‹abcde›, 0, 2   ->  ‹ab›
//   ‹abcde›, 6, 1   ->  ‹›
//   ‹abcde›, 2, -3  ->  ‹›
Text CopyRun(TextView text, int32_t start, int32_t count);

// DeleteRun(text, start, count)
//
// Removes up to count code units from start, in place. A start below 1 or
// above the length, or a count of 0 or less, changes nothing (a start below
// 1 is not moved to 1, unlike in CopyRun).
//
//   ‹abcde›, 4, 10  ->  ‹abc›
//   ‹abcde›, 0, 1   ->  ‹abcde›
//   ‹/>›, 1, 1      ->  ‹>›
void DeleteRun(Text& text, int32_t start, int32_t count);

// RepeatChar(unit, count)
//
// count copies of unit; empty for a count of 0 or less.
Text RepeatChar(char16_t unit, int32_t count);

// IntToDecimal(value)
//
// ASCII decimal digits, "-" in front of a negative value, no leading zeros.
//
//   0 -> ‹0›   -5 -> ‹-5›   -2147483648 -> ‹-2147483648›
Text IntToDecimal(int32_t value);

// ParseInt32(text)
//
// Converts leading spaces, one optional sign, then decimal digits or a
// hexadecimal prefix ("0x", "0X", "$", "x", "X") with hexadecimal digits.
// errorPos is 0 when the whole text converted, otherwise the position where
// the conversion stopped; value holds what was converted so far either way.
// A U+0000 code unit ends the text.
//
//   ‹›            ->  0, 1
//   ‹·12›         ->  12, 0
//   ‹12·›         ->  12, 3
//   ‹⇥12›         ->  0, 1     (only spaces are skipped)
//   ‹-$10›        ->  -16, 0
//   ‹0x›          ->  0, 3
//   ‹$FFFFFFFF›   ->  -1, 0
//   ‹$100000000›  ->  268435456, 10
//   ‹2147483648›  ->  -2147483648, 10
//   ‹-2147483649› ->  2147483647, 11
//
// Never fails.
struct ParsedInt32 {
  int32_t value;
  int32_t errorPos;
};
ParsedInt32 ParseInt32(TextView text);

// TextEquals(a, b)
//
// Same length and the same code unit at every position.
inline bool TextEquals(TextView a, TextView b) { return a == b; }

// JoinTexts({a, b, ...})
//
// The operands' code units one after another.
Text JoinTexts(std::initializer_list<TextView> parts);

// TextFromAscii(text)
//
// Widens an ASCII literal; for the tools' fixed texts.
Text TextFromAscii(std::string_view ascii);

// TextFromUtf8(bytes), Utf8FromText(text)
//
// Conversions for file names and messages handed between the frame and
// POSIX. They round-trip any bytes: a byte that is not part of well-formed
// UTF-8 becomes the lone surrogate U+DC80 + byte and goes back to that byte.
// Other lone surrogates are written as the three bytes UTF-8 would give them.
// Not for file contents, which the line document codes itself.
Text TextFromUtf8(std::string_view bytes);
std::string Utf8FromText(TextView text);
