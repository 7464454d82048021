// The M80 fold: vasto's one rewrite rule over a line document.
//
// Every line that reads "M80" (TrimBlanks of it equals "M80", case-sensitive)
// is folded into the nearest line above it that reads "M104": that line
// becomes exactly "M104 M180", the "M80" line goes, and so does an "M81" line
// directly after it. The words are one table, kFoldWords, below. Line 0 is never examined, neither as an "M80" nor as an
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

// Up to 8 bytes as one number, the first in the lowest bits: two words of
// the same size are equal when their numbers are.
constexpr uint64_t PackedWord(std::string_view bytes) {
  uint64_t packed = 0;
  for (size_t k = 0; k < bytes.size() && k < 8; ++k) packed |= uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
  return packed;
}

// What a line is to the fold.
//
//   kInto       the line an "M80" below it folds into (it becomes kFoldedLine)
//   kFold       the line folded into the nearest kInto line above, and removed
//   kAfterFold  removed too when it directly follows a removed kFold line
//   kOther      anything else
enum class FoldWord : uint8_t { kOther, kFold, kAfterFold, kInto };

// A word of the fold's table: the line's text (blanks trimmed,
// case-sensitive, ASCII of up to kLongest characters) and what such a line
// is to the fold, in the two forms of AsciiWord (ascii_word.h) made from one
// literal.
class FoldWordRow {
 public:
  static constexpr size_t kLongest = 8;  // PackedWord holds them
  template <size_t N>
  consteval FoldWordRow(const char (&word)[N], FoldWord what) : what_(what), size_(N - 1) {
    static_assert(N - 1 <= kLongest, "a fold word holds up to kLongest characters");
    for (size_t k = 0; k + 1 < N; ++k) {
      if (static_cast<unsigned char>(word[k]) > 0x7F) throw "a fold word holds ASCII only";
      bytes_[k] = word[k];
      units_[k] = static_cast<char16_t>(word[k]);
    }
  }
  constexpr std::string_view Bytes() const { return {bytes_, size_}; }
  // The bytes as one number (PackedWord).
  constexpr uint64_t Packed() const { return PackedWord(Bytes()); }
  constexpr TextView Units() const { return {units_, size_}; }
  constexpr FoldWord What() const { return what_; }

 private:
  char bytes_[kLongest] = {};
  char16_t units_[kLongest] = {};
  FoldWord what_;
  size_t size_;
};

// The fold's words, for the linear pass and the upward search alike: a new
// word is one row.
inline constexpr FoldWordRow kFoldWords[] = {
    {"M104", FoldWord::kInto},
    {"M80", FoldWord::kFold},
    {"M81", FoldWord::kAfterFold},
};
// The text a folded line becomes.
inline constexpr AsciiWord kFoldedLine("M104 M180");

// The word of the table that the line, blanks trimmed, equals exactly, or
// kOther. FoldWordOf takes the line as TStringList::GetAscii gives it,
// FoldWordOfText its text (the plain twin's form).
FoldWord FoldWordOf(std::string_view line);
FoldWord FoldWordOfText(TextView line);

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
