/*
 * Checks how lines are recognised as fold words and how M80 lines are folded into an M104 above
 * them. Each helper fills a fresh TStringList, folds it in place and copies the lines out again,
 * so one vector comparison covers count, order and text. Hand-written tables hold both versions to
 * fixed results; generated programs then hold the linear pass to the upward search. The last test
 * runs only the linear pass, on a long input.
 */
#include "fold.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "string_list.h"
#include "text.h"

namespace {

using namespace std::string_literals;
using Lines = std::vector<Text>;

// Appends without clearing, so document must come in empty for it to equal lines.
void Fill(TStringList& document, const Lines& lines) {
  for (const Text& line : lines) document.Append(line);
}

Lines LinesOf(const TStringList& document) {
  Lines lines;
  for (int32_t i = 0; i < document.Count(); ++i) lines.push_back(document.Get(i));
  return lines;
}

// The default window, 1048576 lines, is longer than any program here (the longest has 200001), so
// window ends are met only where a test passes a small one.
Lines FoldedLinear(const Lines& lines, int32_t window = 1 << 20) {
  TStringList document;
  Fill(document, lines);
  FoldM80Lines(document, window);
  return LinesOf(document);
}

Lines FoldedBySearch(const Lines& lines) {
  TStringList document;
  Fill(document, lines);
  FoldM80LinesBySearch(document);
  return LinesOf(document);
}

TEST(FoldWordOf, TrimsBlanksAndComparesExactlyInBothForms) {
  // line is a std::string because one row holds a NUL byte: with the s suffix the NUL and the
  // blank after it stay part of the line, where a plain literal would end at the NUL.
  struct Case { const char* what; std::string line; FoldWord want; };
  const Case cases[] = {
      {"plain M80",           "M80",          FoldWord::kFold},
      {"blanks around",       " \tM80\r\0 "s, FoldWord::kFold},
      {"plain M81",           "M81",          FoldWord::kAfterFold},
      {"plain M104",          "M104",         FoldWord::kInto},
      {"indented M104",       "  M104",       FoldWord::kInto},
      {"lower case",          "m80",          FoldWord::kOther},
      {"with a comment",      "M80 (X)",      FoldWord::kOther},
      {"already folded",      "M104 M180",    FoldWord::kOther},
      {"no-break space",      "\xA0M80",      FoldWord::kOther},
      {"UTF-8 no-break space", "\xC2\xA0M80", FoldWord::kOther},
      {"empty",               "",             FoldWord::kOther},
      {"M8",                  "M8",           FoldWord::kOther},
      {"a blank after only",  "M104 ",        FoldWord::kInto},
      {"a word's beginning",  "M10",          FoldWord::kOther},
      {"a word and more",     "M1040",        FoldWord::kOther},
      {"another byte last",   "M82",          FoldWord::kOther},
      {"longer than any",     "M104M104M",    FoldWord::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, FoldWordOf(c.line));
    // The plain twin's form: the line's text, one unit a byte, trimmed.
    Text text;
    // Without the cast a signed char would widen 0xA0 to 0xFFA0; with it the unit is 0x00A0, the
    // no-break space, which must not be trimmed either.
    for (const char byte : c.line) text.push_back(static_cast<unsigned char>(byte));
    EXPECT_EQ(c.want, FoldWordOfText(TrimmedView(text)));
  }
}

// Both versions must give the listed result.
TEST(FoldM80Lines, Cases) {
  struct Case { const char* what; Lines input, want; };
  // In the row with three M80 after two M104, the M80 at index 3 folds into index 2 and takes the
  // M81 with it. The next M80 moves to index 3 and is passed over; the one after it, now at index
  // 4, folds into index 1.
  const Case cases[] = {
      {"fold, and the following M81 goes",
       {u"%", u"M104", u"X10", u"M80", u"M81", u"Y20"}, {u"%", u"M104 M180", u"X10", u"Y20"}},
      {"the line after M80 is not M81 and stays",
       {u"%", u"M104", u"M80", u"M82"}, {u"%", u"M104 M180", u"M82"}},
      {"each M80 into the nearest M104 above it",
       {u"%", u"M104", u"M80", u"M104", u"M80", u"M30"}, {u"%", u"M104 M180", u"M104 M180", u"M30"}},
      {"nearest M104, not the first",
       {u"%", u"M104", u"X1", u"M104", u"X2", u"M80", u"M80x"}, {u"%", u"M104", u"X1", u"M104 M180", u"X2", u"M80x"}},
      {"second M80 moves into the first's place and is not examined",
       {u"%", u"M104", u"M104", u"M80", u"M80", u"M30"}, {u"%", u"M104", u"M104 M180", u"M80", u"M30"}},
      {"M80 after a removed M81 is not examined",
       {u"%", u"M104", u"M104", u"M80", u"M81", u"M80", u"M30"}, {u"%", u"M104", u"M104 M180", u"M80", u"M30"}},
      {"the line after the moved one is examined again",
       {u"%", u"M104", u"M104", u"M80", u"M81", u"M80", u"M80", u"M30"},
       {u"%", u"M104 M180", u"M104 M180", u"M80", u"M30"}},
      {"an M104 that moves up is still found later",
       {u"%", u"M104", u"M80", u"M104", u"X", u"M80"}, {u"%", u"M104 M180", u"M104 M180", u"X"}},
      {"no M104 above",
       {u"%", u"X10", u"M80", u"M30"}, {u"%", u"X10", u"M80", u"M30"}},
      {"M104 below does not count",
       {u"%", u"M80", u"M104", u"M30"}, {u"%", u"M80", u"M104", u"M30"}},
      {"line 0 is never examined",
       {u"M104", u"M80", u"M30"}, {u"M104", u"M80", u"M30"}},
      {"M80 on line 0 stays",
       {u"M80", u"M104", u"M80"}, {u"M80", u"M104 M180"}},
      {"M80 on the last line is folded",
       {u"%", u"M104", u"M80"}, {u"%", u"M104 M180"}},
      {"M80 and M81 as the last two lines",
       {u"%", u"M104", u"M80", u"M81"}, {u"%", u"M104 M180"}},
      {"trimming makes the line read M80",
       {u"%", u"M104", u"M80  \t", u"M30"}, {u"%", u"M104 M180", u"M30"}},
      {"the line does not read M80",
       {u"%", u"M104", u"M80 (X)", u"M30"}, {u"%", u"M104", u"M80 (X)", u"M30"}},
      {"comparison is case-sensitive",
       {u"%", u"M104", u"m80", u"M30"}, {u"%", u"M104", u"m80", u"M30"}},
      {"the replaced line carries no blanks",
       {u"%", u"  M104", u"M80", u"\tM81 ", u"M30"}, {u"%", u"M104 M180", u"M30"}},
      {"a folded line is not found again",
       {u"%", u"M104", u"M80", u"X", u"M80"}, {u"%", u"M104 M180", u"X", u"M80"}},
      {"lines untouched by a fold keep their bytes",
       {u"%", u"  M104  ", u"X10  ", u"M81", u"\tM80"}, {u"%", u"M104 M180", u"X10  ", u"M81"}},
      {"empty document", {}, {}},
      {"one line", {u"M80"}, {u"M80"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both results are held to want, not to each other, so a mistake the two versions share still
    // shows.
    EXPECT_EQ(c.want, FoldedLinear(c.input));
    EXPECT_EQ(c.want, FoldedBySearch(c.input));
  }
}

// The linear pass against the plain upward search on generated programs made
// mostly of the words that matter, with blanks around them.
TEST(FoldM80Lines, SameAsUpwardSearchOnGeneratedPrograms) {
  // M104, M80 and M81 stand twice among the 13 entries, which makes folds and leftover words
  // frequent even in short programs.
  const Text pieces[] = {u"M104", u"M80", u"M81", u"M104", u"M80", u"M81",  u"X10",
                         u"",     u"M30", u"m80", u"M104 M180", u"M82", u"%"};
  const Text blanks[] = {u"", u"", u"", u" ", u"\t", u"  "};
  // The fixed seed and plain remainders, in place of a library distribution, give the same
  // programs with every standard library.
  std::mt19937 random(20240611);
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 23, so empty documents are covered too.
    const int length = static_cast<int>(random() % 24);
    Lines input;
    for (int i = 0; i < length; ++i) {
      // The braces matter: their elements are evaluated left to right, so the three draws keep
      // their order, which plain function arguments would not promise.
      input.push_back(JoinTexts({blanks[random() % std::size(blanks)], pieces[random() % std::size(pieces)],
                                 blanks[random() % std::size(blanks)]}));
    }
    const Lines want = FoldedBySearch(input);
    // Windows shorter than the program read what the lines say again
    // after lines were removed.
    for (const int32_t window : {1 << 20, 1, 2, 3, 5}) {
      const Lines got = FoldedLinear(input, window);
      if (want != got) {
        // Brackets make blanks at the ends and empty lines visible in the message.
        std::string shown;
        for (const Text& line : input) {
          shown.append(1, '[').append(Utf8FromText(line)).append(1, ']');
        }
        // FAIL leaves the test at the first difference; the printed lines and window are enough to
        // repeat it.
        FAIL() << "window " << window << " differs on " << shown;
      }
    }
  }
}

// Deep nesting: every M80 finds the M104 kept furthest down the stack so far.
TEST(FoldM80Lines, LongRunsOfM104ThenM80) {
  // A line-by-line search upward would pass 2i lines for the M80 numbered i from 0, about 2.5
  // billion in all, so only the linear pass runs here.
  constexpr int kRun = 50000;
  Lines input{u"%"};
  for (int i = 0; i < kRun; ++i) input.push_back(u"M104");
  for (int i = 0; i < kRun; ++i) {
    input.push_back(u"M80");
    input.push_back(u"M81");
    // The X takes the place of the removed pair and is the line passed over; without it the next
    // M80 would be skipped and stay.
    input.push_back(u"X");
  }
  // The first M80 uses the M104 at index 50000 and the last the one at index 1, so none is left
  // plain and 100001 lines remain.
  Lines want{u"%"};
  for (int i = 0; i < kRun; ++i) want.push_back(u"M104 M180");
  for (int i = 0; i < kRun; ++i) want.push_back(u"X");
  EXPECT_EQ(want, FoldedLinear(input));
}

}  // namespace
