// Text as the dialogs and standard error show it: the fixed rules the
// platform halves apply to a message before handing it to the system. Pure
// text, tested on every platform; no locale takes part.
#pragma once

#include <string>

#include "text.h"

// SimpleLowerCase(text)
//
// Lowers the capitals of Latin-1, Latin Extended-A, Greek and Cyrillic, one
// code unit for one, by a fixed table; everything else stays. The POSIX
// build's lowering for the application title (Windows asks CharLowerBuffW).
//
//   AZaz09.-_           ->  azaz09.-_
//   ÄÖØÞ                ->  äöøþ
//   × ß ÷ µ             ->  unchanged
//   Ā Ł Œ Ÿ Ž           ->  ā ł œ ÿ ž
//   Α Σ Ω Ά  / А Я Ё    ->  α σ ω ά  / а я ё
//   a surrogate pair    ->  unchanged
Text SimpleLowerCase(TextView text);

// DisplayUtf8(text)
//
// Text as a dialog library takes it: well-formed UTF-8 that ends at the
// first U+0000, as a C string would; a lone surrogate shows as U+FFFD (where
// Utf8FromText keeps it, to round-trip a file name's bytes).
//
//   "Straße"            ->  53 74 72 61 C3 9F 65
//   "a", U+0000, "b"    ->  61
//   U+D83D U+DE00       ->  F0 9F 98 80
//   U+D800 "x"          ->  EF BF BD 78
//   U+DC80              ->  EF BF BD
std::string DisplayUtf8(TextView text);

// LineFeedsOnly(text)
//
// Every CR LF pair becomes one LF; a CR or LF on its own stays. The failure
// report's text as standard error shows it.
//
//   a CR LF b CR LF     ->  a LF b LF
//   a CR b LF           ->  unchanged
//   CR CR LF            ->  CR LF
Text LineFeedsOnly(TextView text);
