/*
 * Checks three independent conversions of UTF-16 text: lowering letters by a fixed rule, making
 * UTF-8 that stays well-formed even with unpaired surrogates, and turning CR LF into LF. The UTF-8
 * conversion stops at the first zero unit, while lowering goes on past it and keeps the length.
 */
#include "display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SimpleLowerCase, FixedRuleWithoutLocale) {
  struct Case {
    const char* what;
    Text text, want;
  };
  // The distance to the small letter is not constant: U+0410 moves up by 0x20, U+0401 by 0x50, and
  // U+0178 goes down to U+00FF. U+00D7 lies between capitals but is a sign and stays.
  const Case cases[] = {
      {"ASCII", u"AZaz09.-_", u"azaz09.-_"},
      {"Latin-1", u"\u00C0\u00D6\u00D8\u00DE", u"\u00E0\u00F6\u00F8\u00FE"},
      {"signs and sharp s stay", u"\u00D7\u00DF\u00F7\u00B5", u"\u00D7\u00DF\u00F7\u00B5"},
      {"Latin Extended-A", u"\u0100\u0141\u0152\u0178\u017D", u"\u0101\u0142\u0153\u00FF\u017E"},
      {"Greek", u"\u0391\u03A3\u03A9\u0386", u"\u03B1\u03C3\u03C9\u03AC"},
      {"Cyrillic", u"\u0410\u042F\u0401", u"\u0430\u044F\u0451"},
      {"surrogates untouched", u"\U0001D400", u"\U0001D400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, SimpleLowerCase(c.text));
  }
}

// One code unit in, one out, and lowering what is lowered changes nothing.
TEST(SimpleLowerCase, KeepsLengthAndIsSettled) {
  Text all;
  // The counter is wider than a code unit, since a 16-bit one would wrap after 0xFFFF and never
  // end the loop.
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) all.push_back(static_cast<char16_t>(unit));
  const Text lowered = SimpleLowerCase(all);
  ASSERT_EQ(all.size(), lowered.size());
  EXPECT_EQ(lowered, SimpleLowerCase(lowered));
}

TEST(DisplayUtf8, WellFormedUpToTheFirstNul) {
  struct Case {
    const char* what;
    Text text;
    std::string want;
  };
  const Case cases[] = {
      {"empty", u"", ""},
      {"ASCII", u"Kein Zugriff", "Kein Zugriff"},
      {"two bytes", u"Stra\u00DFe", "Stra\xC3\x9F" "e"},
      {"three bytes", u"\u20AC", "\xE2\x82\xAC"},
      {"pair is four bytes", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"ends at U+0000", Text(u"a\0b", 3), "a"},
      {"lone high surrogate", Text(u"\xD800x", 2), "\xEF\xBF\xBDx"},
      {"lone low surrogate", Text(u"\xDC80", 1), "\xEF\xBF\xBD"},
      {"high surrogate last", Text(u"x\xDBFF", 2), "x\xEF\xBF\xBD"},
      {"low before high", Text(u"\xDC00\xD800", 2), "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, DisplayUtf8(c.text));
  }
}

// The text is gone through once: CR CR LF becomes CR LF, and that new pair is not replaced again.
TEST(LineFeedsOnly, EachCrLfPairBecomesLf) {
  struct Case {
    const char* what;
    Text text, want;
  };
  const Case cases[] = {
      {"empty", u"", u""},
      {"pairs", u"a\r\nb\r\n", u"a\nb\n"},
      {"lone CR and LF stay", u"a\rb\n", u"a\rb\n"},
      {"CR before a pair", u"\r\r\n", u"\r\n"},
      {"LF CR is no pair", u"\n\r", u"\n\r"},
      {"CR last", u"a\r", u"a\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, LineFeedsOnly(c.text));
  }
}

}  // namespace
