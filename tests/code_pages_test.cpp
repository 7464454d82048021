/*
 * Checks conversions between bytes and UTF-16 code units for Windows-1252, UTF-8 and UTF-16, with
 * tables of edge cases and with sweeps over whole value ranges. The Append functions add to the
 * text they are given, so a test starts from an empty one, or from known content to show that a
 * refusal adds nothing. Unpaired surrogates become a question mark in Windows-1252 and U+FFFD in
 * UTF-8, but pass through UTF-16.
 */
#include "code_pages.h"

#include <gtest/gtest.h>

#include "test_util.h"

#include <cstdio>
#include <string>

namespace {

using namespace code_pages;

TEST(Windows1252, EveryByteComesBack) {
  for (int value = 0; value < 256; ++value) {
    SCOPED_TRACE(value);
    const char byte = static_cast<char>(value);
    Text decoded;
    AppendDecodedWindows1252(&byte, 1, decoded);
    ASSERT_EQ(1u, decoded.size());
    EXPECT_EQ(Windows1252Unit(static_cast<unsigned char>(value)), decoded[0]);
    std::string encoded;
    AppendEncodedWindows1252(decoded.data(), 1, encoded);
    EXPECT_EQ(std::string(1, byte), encoded);
    // Outside 0x80..0x9F the byte value is the code unit.
    if (value < 0x80 || value >= 0xA0) {
      EXPECT_EQ(value, decoded[0]);
    }
  }
}

// 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the control code of the same value, so they survive a
// round trip, while 0x80 beside them becomes U+20AC.
TEST(Windows1252, HighControlsAndTypography) {
  struct Case { unsigned char byte; char16_t unit; };
  const Case cases[] = {
      {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F},
      {0x90, 0x0090}, {0x96, 0x2013}, {0x9D, 0x009D}, {0x9F, 0x0178},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(c.unit, Windows1252Unit(c.byte));
    EXPECT_EQ(static_cast<char>(c.byte), Windows1252Byte(c.unit));
  }
}

// A unit counts as representable if its byte decodes back to it. U+003F gives 0x3F and returns, so
// it counts. U+0100 also gives 0x3F, which returns as U+003F, so it takes the other branch and has
// to be a question mark.
TEST(Windows1252, EveryCodeUnitEncodesToItsByteOrQuestionMark) {
  int representable = 0;
  for (int value = 0; value < 0x10000; ++value) {
    const char16_t unit = static_cast<char16_t>(value);
    const unsigned char byte = static_cast<unsigned char>(Windows1252Byte(unit));
    if (Windows1252Unit(byte) == unit) {
      ++representable;
    } else {
      ASSERT_EQ('?', byte) << "U+" << std::hex << value;
    }
  }
  // A byte decodes to one unit, so 256 counted units need 256 different bytes: no two bytes share
  // a unit.
  EXPECT_EQ(256, representable);
}

TEST(Windows1252, UnrepresentableBecomeQuestionMarks) {
  // Eight code units give eight bytes. U+0080 becomes 3F because byte 0x80 belongs to the euro
  // sign, and the pair for U+1F600 gives two question marks, one for each surrogate.
  const Text text = u"a\u0080\u0100\u20AC\U0001F600\xD800\uFFFD";
  std::string encoded;
  AppendEncodedWindows1252(text.data(), text.size(), encoded);
  EXPECT_EQ("61 3F 3F 80 3F 3F 3F 3F", Hex(encoded));
}

// The checker and the strict decoder must agree on each row. Many rows sit at a limit: E0 A0 80 is
// the smallest three-byte form, E0 9F BF just below it is overlong; ED 9F BF precedes the
// surrogates, ED A0 80 is the first.
TEST(Utf8, WellFormedness) {
  struct Case { const char* what; std::string bytes; bool wellFormed; };
  const Case cases[] = {
      {"empty",                 "",                         true},
      {"ascii with U+0000",     std::string("a\0b", 3),     true},
      {"two bytes",             "\xC3\xA4",                 true},
      {"smallest two",          "\xC2\x80",                 true},
      {"smallest three",        "\xE0\xA0\x80",             true},
      {"before surrogates",     "\xED\x9F\xBF",             true},
      {"after surrogates",      "\xEE\x80\x80",             true},
      {"U+FFFF noncharacter",   "\xEF\xBF\xBF",             true},
      {"smallest four",         "\xF0\x90\x80\x80",         true},
      {"U+10FFFF",              "\xF4\x8F\xBF\xBF",         true},
      {"long ascii run then ä", std::string(21, 'x') + "\xC3\xA4" + std::string(9, 'y'), true},
      {"stray trail",           "\x80",                     false},
      {"C0 overlong",           "\xC0\xAF",                 false},
      {"C1 overlong",           "\xC1\xBF",                 false},
      {"E0 overlong",           "\xE0\x9F\xBF",             false},
      {"F0 overlong",           "\xF0\x8F\xBF\xBF",         false},
      {"high surrogate",        "\xED\xA0\x80",             false},
      {"low surrogate",         "\xED\xBF\xBF",             false},
      {"above U+10FFFF",        "\xF4\x90\x80\x80",         false},
      {"F5 lead",               "\xF5\x80\x80\x80",         false},
      {"FF",                    "\xFF",                     false},
      {"C3 then ascii",         "\xC3\x41",                 false},
      {"cut by the end",        "\xE2\x82",                 false},
      {"four cut by the end",   "\xF0\x9F\x98",             false},
      {"trail missing inside",  "\xE2\x82\x41",             false},
      {"bad byte after a run",  std::string(16, 'x') + "\xFE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.wellFormed, IsWellFormedUtf8(c.bytes.data(), c.bytes.size()));
    // Text already in the output shows that a refusal leaves nothing behind, even when valid
    // characters come first, as with 16 x before FE.
    Text out = u"kept";
    EXPECT_EQ(c.wellFormed, AppendDecodedUtf8Strict(c.bytes.data(), c.bytes.size(), out));
    if (!c.wellFormed) {
      EXPECT_EQ(u"kept", out);
    }
  }
}

TEST(Utf8, StrictDecoding) {
  struct Case { const char* what; std::string bytes; Text want; };
  const Case cases[] = {
      {"ascii",      "M30",                    u"M30"},
      {"two bytes",  "\xC3\xA4",               u"\u00E4"},
      {"euro",       "\xE2\x82\xAC",           u"\u20AC"},
      {"U+FFFF",     "\xEF\xBF\xBF",           u"\uFFFF"},
      {"pair",       "\xF0\x9F\x98\x80",       u"\U0001F600"},
      {"highest",    "\xF4\x8F\xBF\xBF",       u"\U0010FFFF"},
      {"mixed",      "a\xC3\xA4\xF0\x90\x80\x80z", u"a\u00E4\U00010000z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Text out;
    ASSERT_TRUE(AppendDecodedUtf8Strict(c.bytes.data(), c.bytes.size(), out));
    EXPECT_EQ(Units(c.want), Units(out));
  }
}

// A sequence that starts well and is cut short gives one U+FFFD, as E2 82 does. Bytes that fit no
// sequence count singly: A0 may not follow ED, so ED A0 80 gives three. The byte that breaks a
// sequence is kept, like 41 after C3.
TEST(Utf8, LenientDecodingReplacesEachIllFormedPart) {
  struct Case { const char* what; std::string bytes; Text want; };
  const Case cases[] = {
      {"well-formed",        "a\xC3\xA4",             u"a\u00E4"},
      {"C3 then ascii",      "\xC3\x41",              u"\uFFFD\u0041"},
      {"cut by the end",     "\xE2\x82",              u"\uFFFD"},
      {"C0 never leads",     "\xC0\xAF",              u"\uFFFD\uFFFD"},
      {"encoded surrogate",  "\xED\xA0\x80",          u"\uFFFD\uFFFD\uFFFD"},
      {"cut four then x",    "\xF0\x9F\x98x",         u"\uFFFDx"},
      {"stray trails",       "\x80\x80",              u"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Text out;
    AppendDecodedUtf8Lenient(c.bytes.data(), c.bytes.size(), out);
    EXPECT_EQ(Units(c.want), Units(out));
  }
}

// Rows stand where the length changes: U+07FF takes two bytes, U+0800 three. Each unpaired
// surrogate becomes EF BF BD. One literal is split before its a, which would otherwise be read as
// a hex digit of the escape.
TEST(Utf8, Encoding) {
  struct Case { const char* what; Text text; std::string want; };
  const Case cases[] = {
      {"ascii",               u"M30",             "M30"},
      {"U+007F",              u"\u007F",          "\x7F"},
      {"U+0080",              u"\u0080",          "\xC2\x80"},
      {"U+07FF",              u"\u07FF",          "\xDF\xBF"},
      {"U+0800",              u"\u0800",          "\xE0\xA0\x80"},
      {"U+FFFF",              u"\uFFFF",          "\xEF\xBF\xBF"},
      {"pair",                u"\U0001F600",      "\xF0\x9F\x98\x80"},
      {"lone high",           u"\xD83D",          "\xEF\xBF\xBD"},
      {"lone low",            u"\xDE00" "a",      "\xEF\xBF\xBD" "a"},
      {"low before high",     u"\xDE00\xD83D",    "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"U+0000",              Text(u"\0", 1),     std::string("\0", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    AppendEncodedUtf8(c.text.data(), c.text.size(), out);
    EXPECT_EQ(Hex(c.want), Hex(out));
  }
}

TEST(Utf8, EveryScalarValueRoundTrips) {
  Text all;
  for (uint32_t point = 0; point <= 0x10FFFF; ++point) {
    // Surrogates are no scalar values; alone they would encode as U+FFFD and not come back.
    if (point >= 0xD800 && point <= 0xDFFF) continue;
    if (point < 0x10000) {
      all.push_back(static_cast<char16_t>(point));
    } else {
      // U+1F600 less 0x10000 is 0xF600: the upper bits, 0x3D, give D83D and the lower ten, 0x200,
      // give DE00.
      all.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    }
  }
  std::string bytes;
  AppendEncodedUtf8(all.data(), all.size(), bytes);
  Text back;
  ASSERT_TRUE(AppendDecodedUtf8Strict(bytes.data(), bytes.size(), back));
  // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of over two million
  // units.
  EXPECT_TRUE(back == all);
  Text lenient;
  AppendDecodedUtf8Lenient(bytes.data(), bytes.size(), lenient);
  EXPECT_TRUE(lenient == all);
}

// No byte order mark is written; the caller names the order, true for big-endian. The lone D800 at
// the end comes back unchanged.
TEST(Utf16, BothByteOrders) {
  const Text text = u"a\u00E4\u20AC\U0001F600\xD800";
  std::string little, big;
  AppendEncodedUtf16(text.data(), text.size(), false, little);
  AppendEncodedUtf16(text.data(), text.size(), true, big);
  EXPECT_EQ("61 00 E4 00 AC 20 3D D8 00 DE 00 D8", Hex(little));
  EXPECT_EQ("00 61 00 E4 20 AC D8 3D DE 00 D8 00", Hex(big));
  Text fromLittle, fromBig;
  AppendDecodedUtf16(little.data(), little.size(), false, fromLittle);
  AppendDecodedUtf16(big.data(), big.size(), true, fromBig);
  EXPECT_EQ(Units(text), Units(fromLittle));
  EXPECT_EQ(Units(text), Units(fromBig));
}

TEST(Utf16, OddLastByteIsDropped) {
  // The length is passed because the literal holds a zero byte. 41 00 makes one unit and 42 has no
  // partner.
  const std::string bytes("\x41\x00\x42", 3);
  Text out;
  AppendDecodedUtf16(bytes.data(), bytes.size(), false, out);
  EXPECT_EQ(u"A", out);
  out.clear();
  AppendDecodedUtf16(bytes.data(), 1, true, out);
  EXPECT_EQ(u"", out);
}

}  // namespace
