/*
 * Checks the text functions against tables of inputs and expected results: trimming, searching,
 * copying and deleting by position, and converting numbers and UTF-8. Positions count from 1 in
 * UTF-16 code units; 0 means not found from TextPos and no error in errorPos. The table loops give
 * SCOPED_TRACE the row's name or value, so a failure tells which row it came from, and many
 * results are compared as Units strings to make blanks and U+0000 visible. Two tests add random
 * round trips from fixed seeds, so a failure there can be repeated.
 */
#include "text.h"

#include <gtest/gtest.h>

#include "test_util.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(TextLength, CountsCodeUnits) {
  EXPECT_EQ(0, TextLength(u""));
  EXPECT_EQ(3, TextLength(u"M80"));
  // The length is passed because a plain literal would end at its first U+0000.
  EXPECT_EQ(2, TextLength(Text(u"\0\0", 2)));
  EXPECT_EQ(2, TextLength(u"\U0001F600"));  // a surrogate pair counts as two
}

// A blank is any unit up to U+0020, so control characters and U+0000 go as well, while U+0021 and
// U+00A0 stay. Only the ends are trimmed: the U+0000 between a and b survives.
TEST(TrimBlanks, Table) {
  struct Case { const char* what; Text text, want; };
  const Case cases[] = {
      {"empty",               u"",                   u""},
      {"only spaces",         u"   ",                u""},
      {"tab, U+0000, space",  Text(u"\t\0 ", 3),     u""},
      {"both ends",           u"  M80\t",            u"M80"},
      {"nothing to trim",     u"M80",                u"M80"},
      {"inner blank kept",    u" a b ",              u"a b"},
      {"U+00A0 not a blank",  u"\u00A0x\u00A0",      u"\u00A0x\u00A0"},
      {"U+0020 and U+0021",   u"\x20!\x20",          u"!"},
      {"control characters",  u"\x1F\r\nM30\x01",    u"M30"},
      {"inner U+0000 kept",   Text(u" a\0b ", 5),    Text(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Units(c.want), Units(TrimBlanks(c.text)));
    // TrimmedView has to agree with TrimBlanks on every row, so a change to the rule must be made
    // to both.
    EXPECT_EQ(Units(c.want), Units(TrimmedView(c.text)));
  }
}

// Every length the word steps meet, with one high byte in every place.
TEST(IsAsciiOnly, AnyHighByteAnywhere) {
  // 0x7F is the highest ASCII byte and 0x80 the lowest byte beyond it, so a limit that is off by
  // one shows up. Lengths 0 to 20 put the high byte in 210 places, including the bytes left over
  // after the last full word. At length 0 the inner loop does not run, and only the empty input is
  // checked, which counts as ASCII.
  for (size_t length = 0; length <= 20; ++length) {
    const std::string ascii(length, '\x7F');
    EXPECT_TRUE(IsAsciiOnly(ascii)) << length;
    for (size_t at = 0; at < length; ++at) {
      std::string high = ascii;
      high[at] = '\x80';
      EXPECT_FALSE(IsAsciiOnly(high)) << length << " " << at;
    }
  }
}

// The units next to a..z are ` and {, those next to A..Z are @ and [; the row holding them catches
// a range that is one too wide. Letters outside ASCII, such as é and the full-width a, and
// surrogates, paired or lone, pass through unchanged.
TEST(UpperAscii, OnlyLettersAtoZChange) {
  struct Case { const char* what; Text text, want; };
  const Case cases[] = {
      {"element",         u"<figure id=",          u"<FIGURE ID="},
      {"letter digit",    u"p12",                  u"P12"},
      {"accented kept",   u"é ß à",                u"é ß à"},
      {"empty",           u"",                     u""},
      {"neighbours of a..z", u"`az{@AZ[",          u"`AZ{@AZ["},
      {"surrogates kept", u"a\U0001F600z\xD800",   u"A\U0001F600Z\xD800"},
      {"full width a",    u"\uFF41",               u"\uFF41"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Units(c.want), Units(UpperAscii(c.text)));
  }
}

// The result counts from the front of the text even when the search starts later: "ab" in "abab"
// from 2 gives 3. Zero stands for no match, an empty pattern, a start below 1 and a start too late
// for the pattern to fit. With a start of INT32_MAX, adding the pattern length to it in 32 bits
// would overflow.
TEST(TextPos, Table) {
  struct Case { const char* what; Text pattern, text; int32_t start, want; };
  const Case cases[] = {
      {"found",                   u"M30", u"N10 M30",  1, 5},
      {"text shorter",            u"M30", u"M3",       1, 0},
      {"case-sensitive",          u"M30", u"m30",      1, 0},
      {"empty pattern",           u"",    u"M30",      1, 0},
      {"empty text",              u"M30", u"",         1, 0},
      {"both empty",              u"",    u"",         1, 0},
      {"overlapping",             u"aa",  u"aaa",      1, 1},
      {"first occurrence",        u"abc", u"xxabcabc", 1, 3},
      {"from start",              u"ab",  u"abab",     2, 3},
      {"cannot fit",              u"ab",  u"abab",     4, 0},
      {"start 0",                 u"ab",  u"abab",     0, 0},
      {"negative start",          u"ab",  u"abab",    -1, 0},
      {"fits exactly at the end", u"ab",  u"abab",     3, 3},
      {"start past the end",      u"b",   u"ab",       3, 0},
      {"huge start",              u"b",   u"ab",       INT32_MAX, 0},
      {"whole text",              u"M30", u"M30",      1, 1},
      {"not found",               u"M31", u"M30 M30",  1, 0},
      {"U+0000 is a unit",        Text(u"\0b", 2), Text(u"a\0b", 3), 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, TextPos(c.pattern, c.text, c.start));
  }
}

// A start below 1 is taken as 1 and the count stays as it is, so start 0 with count 2 gives "ab"
// and not "a". The run ends with the text, and a count of zero or less copies nothing. Start 3
// with count INT32_MAX must give "cde", so start + count may not be computed in 32 bits. Positions
// are code units, hence a copy can split a surrogate pair.
TEST(CopyRun, Table) {
  struct Case { const char* what; Text text; int32_t start, count; Text want; };
  const Case cases[] = {
      {"one",                      u"abcde", 1,  1, u"a"},
      {"stops at the end",         u"abcde", 2,  6, u"bcde"},
      {"start 0 counts from 1",    u"abcde", 0,  2, u"ab"},
      {"start -1",                 u"abcde", -1, 1, u"a"},
      {"last",                     u"abcde", 5,  1, u"e"},
      {"past the end",             u"abcde", 6,  1, u""},
      {"count 0",                  u"abcde", 2,  0, u""},
      {"negative count",           u"abcde", 2, -3, u""},
      {"empty text",               u"",     -1,  1, u""},
      {"one unit, start 0",        u"/",     0,  1, u"/"},
      {"two units, start 1",       u"/>",    1,  1, u"/"},
      {"short text, start 2",      u"P",     2,  6, u""},
      {"extreme start",            u"abcde", INT32_MIN, 2, u"ab"},
      {"extreme count",            u"abcde", 3, INT32_MAX, u"cde"},
      {"start at INT32_MAX",       u"abcde", INT32_MAX, INT32_MAX, u""},
      {"cuts a surrogate pair",    u"\U0001F600", 2, 1, u"\xDE00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Units(c.want), Units(CopyRun(c.text, c.start, c.count)));
  }
}

TEST(CopyRun, SecondToLastByLength) {
  // In the first three calls the start is the length minus one: -1, 0 and 1. The empty text has
  // nothing to give, and for "x" the start 0 is taken as 1, which yields x itself. The last call
  // reads unit 5 of 7, the digit before the slash.
  EXPECT_EQ(u"", CopyRun(u"", -1, 1));
  EXPECT_EQ(u"x", CopyRun(u"x", 0, 1));
  EXPECT_EQ(u"x", CopyRun(u"xy", 1, 1));
  EXPECT_EQ(u"7", CopyRun(u" id=7/>", 5, 1));
}

// Unlike CopyRun, a start below 1 deletes nothing: start 0 leaves "abcde" whole. The same start
// and count can therefore copy a unit there and remove none here. A run past the end is cut short,
// so start 4 with count 10 leaves "abc".
TEST(DeleteRun, Table) {
  struct Case { const char* what; Text text; int32_t start, count; Text want; };
  const Case cases[] = {
      {"one inside",               u"abcde",  4,  1, u"abce"},
      {"from the front",           u"abcde",  1,  2, u"cde"},
      {"stops at the end",         u"abcde",  4, 10, u"abc"},
      {"last",                     u"abcde",  5,  1, u"abcd"},
      {"start past the end",       u"abcde",  6,  1, u"abcde"},
      {"start 0 changes nothing",  u"abcde",  0,  1, u"abcde"},
      {"count 0",                  u"abcde",  2,  0, u"abcde"},
      {"negative count",           u"abcde",  2, -1, u"abcde"},
      {"empty text",               u"",      -1,  1, u""},
      {"one unit, start 0",        u"/",      0,  1, u"/"},
      {"two units, start 1",       u"/>",     1,  1, u">"},
      {"self-closing slash",       u" id=7/>", 6, 1, u" id=7>"},
      {"extreme count",            u"abcde",  2, INT32_MAX, u"a"},
      {"extreme start",            u"abcde",  INT32_MIN, 3, u"abcde"},
      {"whole text",               u"abcde",  1,  5, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // DeleteRun changes its argument in place and the rows are const, so it works on a copy.
    Text text = c.text;
    DeleteRun(text, c.start, c.count);
    EXPECT_EQ(Units(c.want), Units(text));
  }
}

// Negative counts must give an empty text. Turned straight into an unsigned length, -2 would ask
// for an enormous string.
TEST(RepeatChar, Table) {
  EXPECT_EQ(u"   ", RepeatChar(u' ', 3));
  EXPECT_EQ(u"", RepeatChar(u' ', 0));
  EXPECT_EQ(u"", RepeatChar(u' ', -2));
  EXPECT_EQ(u"", RepeatChar(u' ', INT32_MIN));
  EXPECT_EQ(u"0000", RepeatChar(u'0', 4));
  EXPECT_EQ(Text(2, u'\0'), RepeatChar(u'\0', 2));
}

// INT32_MIN has no positive counterpart in int32_t, so a conversion that first negates the value
// in that type would overflow on the last row.
TEST(IntToDecimal, Table) {
  struct Case { int32_t value; Text want; };
  const Case cases[] = {
      {0, u"0"},
      {7, u"7"},
      {-5, u"-5"},
      {10, u"10"},
      {1000000, u"1000000"},
      {2147483647, u"2147483647"},
      {-2147483647, u"-2147483647"},
      {INT32_MIN, u"-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.want, IntToDecimal(c.value));
  }
}

TEST(IntToDecimal, ParsesBack) {
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    // The cast spreads the 32-bit draws over the whole int32_t range, so negative values come up
    // as often as positive ones.
    const int32_t value = static_cast<int32_t>(random());
    const ParsedInt32 parsed = ParseInt32(IntToDecimal(value));
    ASSERT_EQ(value, parsed.value);
    // Zero shows that the parser read the text to its end and did not stop early on a matching
    // value.
    ASSERT_EQ(0, parsed.errorPos);
  }
}

// The accepted form is leading spaces, at most one sign, an optional hexadecimal prefix ($, x, X,
// 0x or 0X) and digits. errorPos is the position of the first unit that does not fit, or one past
// the end when digits are still missing: three spaces give 4. The value read so far is kept, so
// "12a" gives 12 with errorPos 3. A U+0000 ends the text, and what follows it is ignored.
TEST(ParseInt32, Table) {
  // Unicode counts these as digits too, but the parser takes only ASCII ones and stops at position
  // 1.
  const char16_t arabicIndic[] = u"\u0661\u0662";
  const char16_t fullWidth[] = u"\uFF11\uFF12";
  // Another decimal digit is taken only while the value so far is at most 214748364, which is
  // INT32_MAX / 10. 3000000000 stands at 300000000 after nine digits, so the tenth is refused and
  // errorPos is 10. 2147483648 does take its tenth digit, wraps to INT32_MIN and reports position
  // 10 as well.
  struct Case { const char* what; Text text; int32_t value, errorPos; };
  // Hexadecimal numbers may fill all 32 bits without an error, so $FFFFFFFF is -1, and a minus
  // then makes it 1. Leading zeros are free, but a ninth significant digit is refused: $100000000
  // keeps 0x10000000, or 268435456, and reports position 10, counting the dollar sign.
  const Case cases[] = {
      {"empty",                      u"",                     0,           1},
      {"one space",                  u" ",                    0,           2},
      {"three spaces",               u"   ",                  0,           4},
      {"plain",                      u"12",                   12,          0},
      {"leading space",              u" 12",                  12,          0},
      {"trailing space",             u"12 ",                  12,          3},
      {"tab is not skipped",         u"\t12",                 0,           1},
      {"minus",                      u"-12",                  -12,         0},
      {"plus",                       u"+12",                  12,          0},
      {"spaces then minus",          u"  -5",                 -5,          0},
      {"space after sign",           u"- 12",                 0,           2},
      {"two signs",                  u"+-5",                  0,           2},
      {"sign only",                  u"-",                    0,           2},
      {"minus zero",                 u"-0",                   0,           0},
      {"zero",                       u"0",                    0,           0},
      {"leading zeros",              u"00012",                12,          0},
      {"letter after",               u"12a",                  12,          3},
      {"inner space",                u"1 2",                  1,           2},
      {"exponent not read",          u"1e3",                  1,           2},
      {"U+0000 ends the text",       Text(u"12\0" "34", 5),   12,          0},
      {"0x",                         u"0x1A",                 26,          0},
      {"0X",                         u"0X1a",                 26,          0},
      {"dollar",                     u"$1A",                  26,          0},
      {"x",                          u"x1A",                  26,          0},
      {"X",                          u"X1a",                  26,          0},
      {"minus dollar",               u"-$10",                 -16,         0},
      {"minus x",                    u"-x10",                 -16,         0},
      {"space minus 0x",             u" -0x10",               -16,         0},
      {"dollar alone",               u"$",                    0,           2},
      {"x alone",                    u"x",                    0,           2},
      {"X alone",                    u"X",                    0,           2},
      {"0x alone",                   u"0x",                   0,           3},
      {"0X alone",                   u"0X",                   0,           3},
      {"0x bad digit",               u"0xG",                  0,           3},
      {"sign after dollar",          u"$-1",                  0,           2},
      {"0x then space",              u"0x1 ",                 1,           4},
      {"five hex digits",            u"$FFFFF",               1048575,     0},
      {"hex max positive",           u"$7FFFFFFF",            2147483647,  0},
      {"hex 80000000",               u"$80000000",            INT32_MIN,   0},
      {"hex all ones",               u"$FFFFFFFF",            -1,          0},
      {"minus hex all ones",         u"-$FFFFFFFF",           1,           0},
      {"hex leading zeros free",     u"$0000000001",          1,           0},
      {"nine hex digits",            u"$100000000",           268435456,   10},
      {"nine hex Fs",                u"$FFFFFFFFF",           -1,          10},
      {"decimal max",                u"2147483647",           2147483647,  0},
      {"decimal min",                u"-2147483648",          INT32_MIN,   0},
      {"decimal leading zeros",      u"00000000002147483647", 2147483647,  0},
      {"one above max",              u"2147483648",           INT32_MIN,   10},
      {"one below min",              u"-2147483649",          2147483647,  11},
      {"ten digits too big",         u"3000000000",           300000000,   10},
      {"Arabic-Indic digits",        arabicIndic,             0,           1},
      {"full-width digits",          fullWidth,               0,           1},
      // Beyond the listed edges: how the conversion stops.
      {"00x is decimal",             u"00x1",                 0,           3},
      {"hex then letter",            u"$1G",                  1,           3},
      {"minus hex 80000000",         u"-$80000000",           INT32_MIN,   0},
      {"eleven digits",              u"21474836470",          2147483647,  11},
      {"tab after number",           u"7\t",                  7,           2},
      {"U+0000 first",               Text(u"\0" "12", 3),     0,           1},
      {"lower-case hex",             u"$abcdef",              0xABCDEF,    0},
      {"minus max",                  u"-2147483647",          -2147483647, 0},
      {"2147483649",                 u"2147483649",           -2147483647, 10},
      {"4294967296",                 u"4294967296",           429496729,   10},
  };
  // In the rows with U+0000 the literal is split before the digits, because "\034" would be read
  // as a single octal escape.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ParsedInt32 parsed = ParseInt32(c.text);
    // The value is compared on the error rows too, so the partial result is part of what callers
    // may rely on.
    EXPECT_EQ(c.value, parsed.value);
    EXPECT_EQ(c.errorPos, parsed.errorPos);
  }
}

TEST(TextEquals, Table) {
  struct Case { const char* what; Text a, b; bool want; };
  const Case cases[] = {
      {"same",              u"M80", u"M80",  true},
      {"case differs",      u"M80", u"m80",  false},
      {"trailing space",    u"M80", u"M80 ", false},
      {"both empty",        u"",    u"",     true},
      {"empty and space",   u"",    u" ",    false},
      {"U+0000 counts",     u"M80", Text(u"M80\0", 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, TextEquals(c.a, c.b));
    // Both orders are tried, since a comparison over the first text's length alone would find
    // "M80" equal to "M80 " one way round.
    EXPECT_EQ(c.want, TextEquals(c.b, c.a));
  }
}

// No separator is added between operands, and empty ones leave no trace. An empty list gives an
// empty text.
TEST(JoinTexts, OperandsInOrder) {
  EXPECT_EQ(u"", JoinTexts({}));
  EXPECT_EQ(u"", JoinTexts({u"", u""}));
  EXPECT_EQ(u"M104 M180", JoinTexts({u"M104", u" ", u"", u"M180"}));
  EXPECT_EQ(Text(u"a\0b", 3), JoinTexts({u"a", Text(u"\0", 1), u"b"}));
}

TEST(TextFromAscii, Widens) {
  EXPECT_EQ(u"File not Found:", TextFromAscii("File not Found:"));
  // The view carries its length, so the final U+0000 is widened like any other unit and does not
  // end the text.
  EXPECT_EQ(Text(u"a\0", 2), TextFromAscii(std::string_view("a\0", 2)));
}

// A four-byte sequence becomes a surrogate pair; the highest code point, F4 8F BF BF, gives DBFF
// DFFF.
TEST(TextFromUtf8, WellFormedDecodes) {
  struct Case { const char* what; std::string bytes; Text want; };
  const Case cases[] = {
      {"ascii",         "M30",                         u"M30"},
      {"two bytes",     "\xC3\xA4",                   u"ä"},
      {"three bytes",   "\xE2\x82\xAC",               u"€"},
      {"four bytes",    "\xF0\x9F\x98\x80",           u"\U0001F600"},
      {"highest",       "\xF4\x8F\xBF\xBF",           u"\U0010FFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Units(c.want), Units(TextFromUtf8(c.bytes)));
    // The way back must restore exactly the bytes the row started from.
    EXPECT_EQ(c.bytes, Utf8FromText(c.want));
  }
}

// Every byte b that is not part of a well-formed sequence becomes the unit 0xDC00 + b, so C0 AF
// turns into DCC0 DCAF. One unit per byte, and not one mark per broken sequence, is what lets
// Utf8FromText restore the input. Well-formed UTF-8 never yields a lone surrogate, so escapes
// cannot be confused with decoded text.
TEST(TextFromUtf8, IllFormedBytesBecomeEscapes) {
  struct Case { const char* what; std::string bytes; Text want; };
  const Case cases[] = {
      {"lone trail",        "\x80",              u"\xDC80"},
      {"overlong",          "\xC0\xAF",          u"\xDCC0\xDCAF"},
      {"truncated",         "\xE2\x82",          u"\xDCE2\xDC82"},
      {"encoded surrogate", "\xED\xA0\x80",      u"\xDCED\xDCA0\xDC80"},
      {"above U+10FFFF",    "\xF4\x90\x80\x80",  u"\xDCF4\xDC90\xDC80\xDC80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Units(c.want), Units(TextFromUtf8(c.bytes)));
  }
}

// ED B2 80 spells U+DC80. Decoded as that unit it would come back as the single byte 80, so it
// must become three escapes. The second input spells D83D and DE00; decoded to those, they would
// come back as the four bytes F0 9F 98 80 in place of six.
TEST(TextFromUtf8, ArbitraryBytesRoundTrip) {
  // Hand-picked traps first: an escape code point spelled as UTF-8, and two
  // encoded surrogate halves that must not merge into one pair.
  std::vector<std::string> inputs = {
      "\xED\xB2\x80",
      "\xED\xA0\xBD\xED\xB8\x80",
      std::string("a\xFF\xFE\x00z", 5),
      std::string(1, '\0'),
  };
  std::mt19937 random(1252);
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 11, so empty inputs occur and sequences are often cut off by the end.
    std::string bytes(random() % 12, '\0');
    // Mostly bytes from the lead and trail ranges, so sequences form often.
    for (char& b : bytes) b = static_cast<char>(random() % 3 == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
    inputs.push_back(bytes);
  }
  for (const std::string& bytes : inputs) {
    // ASSERT stops at the first mismatch and prints the decoded units.
    ASSERT_EQ(bytes, Utf8FromText(TextFromUtf8(bytes))) << Units(TextFromUtf8(bytes));
  }
}

// A lone surrogate outside the escapes U+DC80 to U+DCFF is written in the usual three-byte
// pattern, so D800 gives ED A0 80. This does not round-trip: TextFromUtf8 reads those bytes as
// three escapes.
TEST(Utf8FromText, LoneSurrogatesGetThreeBytes) {
  EXPECT_EQ("\xED\xA0\x80", Utf8FromText(u"\xD800"));
  // The literals are split so that the a is not taken as one more digit of the hexadecimal escape.
  EXPECT_EQ("\xED\xBF\xBF" "a", Utf8FromText(u"\xDFFF" "a"));
}

}  // namespace
