// The M80 fold: vasto's one rewrite rule over a line document.
//
// Every line that reads "M80" (TrimBlanks of it equals "M80", case-sensitive)
// is folded into the nearest line above it that reads "M104": that line
// becomes exactly "M104 M180", the "M80" line goes, and so does an "M81" line
// directly after it. Line 0 is never examined, neither as an "M80" nor as an
// "M104". The line that moves up into a removed line's place is not examined
// for "M80" (it may still be found later as an "M104").
//
//   %, M104, X10, M80, M81, Y20   ->  %, M104 M180, X10, Y20
//   %, M104, M80, M82             ->  %, M104 M180, M82
//   %, M104, M80, M104, M80, M30  ->  %, M104 M180, M104 M180, M30
//   %, M104, M80, M80, M30        ->  %, M104 M180, M80, M30
//   %, X10, M80, M30              ->  unchanged (no M104 above)
//   M104, M80, M30                ->  unchanged (line 0 is never examined)
//   %, M104, M80                  ->  %, M104 M180 (nothing after the M80)
//   %, ··M104, M80⇥, M30          ->  %, M104 M180, M30
//   %, M104, m80, M30             ->  unchanged
//   %, M104 M180, M80             ->  unchanged (no longer reads M104)
//
// Never fails: every index it uses lies inside the document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ascii_word.h"
#include "line_window.h"
#include "string_list.h"
#include "text.h"

// The fold's words, for the linear pass and the upward search alike: the
// lines it looks for (each read with its blanks trimmed, case-sensitive) and
// the text a folded line becomes.
inline constexpr AsciiWord kM80Word("M80");
inline constexpr AsciiWord kM81Word("M81");
inline constexpr AsciiWord kM104Word("M104");
inline constexpr AsciiWord kFoldedLine("M104 M180");

// What a line reads, as far as the fold cares.
enum class FoldWord : uint8_t { kOther, kM80, kM81, kM104 };

// The word that the line, blanks trimmed, equals exactly, or kOther. The line
// as TStringList::GetAscii gives it.
FoldWord FoldWordOf(std::string_view line);

// FoldM80Lines(document, window)
//
// The fold in one linear pass: what the lines read is found ahead of it,
// window lines at a time (LineWindow), the "M104" lines above the
// current one are kept on a stack instead of searched for, and lines are
// removed only at the current index, which rises, so the document's gap
// keeps each Delete cheap and lines nobody touched stay as they were loaded.
// The window changes only the speed and the memory it takes (a byte a line).
void FoldM80Lines(TStringList& document, int32_t window = kLineWindow);

// FoldM80LinesBySearch(document)
//
// The same fold written the plain way: an upward search from every "M80"
// line and a Delete for every removed line. Quadratic on large documents;
// the reference the linear pass is checked against.
void FoldM80LinesBySearch(TStringList& document);
