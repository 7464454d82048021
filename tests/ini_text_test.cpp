/*
 * Checks how single INI values are read from and written into a file held as a string of raw
 * bytes; no disk is touched. Tables pair each input with the exact result: the value or the
 * default for a read, the whole new file for a write. Helpers build byte strings that a plain
 * literal makes awkward, such as UTF-16 text or embedded zeros. The last test joins both
 * directions, sending malformed and random files through a write and then a read.
 */
#include "ini_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Bytes of a literal, U+0000 included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  // The array length counts the closing zero, hence N - 1. Passing a length keeps zeros inside the
  // literal; built from the pointer alone, the string would end at the first one.
  return std::string(literal, N - 1);
}

// A file in UTF-16 LE with its mark, from ASCII-or-BMP text.
std::string Utf16LeFile(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  // Low byte first: U+20AC is appended as AC 20.
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The default is D in most rows, so a result of D means that the default was taken. The row with
// an empty value wants an empty result: an entry that is there without a value does not bring in
// the default.
TEST(IniReadValue, Table) {
  struct Case {
    const char* what;
    std::string file;
    Text section, key, defaultValue, want;
  };
  // The search stops at the first match, for sections and for keys. With [s], b=1, [S], a=2 the
  // second section is not looked into, so a gives D; a bare line a also counts as the match and
  // hides the a=1 below it. One literal is split after \x01 because a hex escape takes every hex
  // digit that follows and would swallow the 1.
  const Case cases[] = {
      {"plain",                    "[s]\r\na=12\r\n",                 u"s", u"a", u"D", u"12"},
      {"blanks around all",        " [ s ] \r\n\t a \t= x y \t\r\n",  u"s", u"a", u"D", u"x y"},
      {"double quotes go",         "[s]\r\na=\" x \"\r\n",            u"s", u"a", u"D", u" x "},
      {"single quotes go",         "[s]\r\na='x'\r\n",                u"s", u"a", u"D", u"x"},
      {"only one pair goes",       "[s]\r\na=\"\"x\"\"\r\n",          u"s", u"a", u"D", u"\"x\""},
      {"unmatched quotes stay",    "[s]\r\na=\"x'\r\n",               u"s", u"a", u"D", u"\"x'"},
      {"a lone quote stays",       "[s]\r\na=\"\r\n",                 u"s", u"a", u"D", u"\""},
      {"empty value, no default",  "[s]\r\na=\r\n",                   u"s", u"a", u"D", u""},
      {"second = is value",        "[s]\r\na=b=c\r\n",                u"s", u"a", u"D", u"b=c"},
      {"missing key",              "[s]\r\nb=1\r\n",                  u"s", u"a", u"D", u"D"},
      {"missing section",          "[t]\r\na=1\r\n",                  u"s", u"a", u"D", u"D"},
      {"empty file",               "",                                u"s", u"a", u"D", u"D"},
      {"default loses end spaces", "",                                u"s", u"a", u" D  ", u" D"},
      {"but not its first",        "",                                u"s", u"a", u" ", u" "},
      {"default loses quotes",     "",                                u"s", u"a", u"\" D \" ", u" D "},
      {"Ctrl-Z, VT, FF are blanks", "[s]\r\na=\x1A\v1\f\r\n",         u"s", u"a", u"D", u"1"},
      {"other controls are not",   "[s]\r\na=\x01" "1\x01\r\n",         u"s", u"a", u"D", u"\x01" u"1\x01"},
      {"section in capitals",      "[COMMON]\r\na=1\r\n",             u"Common", u"a", u"D", u"1"},
      {"section in small letters", "[common]\r\na=1\r\n",             u"Common", u"a", u"D", u"1"},
      {"key in other case",        "[s]\r\nMachineDir=x\r\n",         u"s", u"machinedir", u"D", u"x"},
      {"no locale: ä is not Ä",    "[\xE4]\r\na=1\r\n",               u"\u00C4", u"a", u"D", u"D"},
      {"comment is no entry",      "[s]\r\n;a=1\r\n",                 u"s", u";a", u"D", u"D"},
      {"comment between entries",  "[s]\r\n; note\r\na=1\r\n",        u"s", u"a", u"D", u"1"},
      {"line without =",           "[s]\r\na\r\n",                    u"s", u"a", u"D", u"D"},
      {"it hides a later a=",      "[s]\r\na\r\na=1\r\n",             u"s", u"a", u"D", u"D"},
      {"outside any section",      "a=1\r\n[s]\r\n",                  u"s", u"a", u"D", u"D"},
      {"first of repeated keys",   "[s]\r\na=1\r\na=2\r\n",           u"s", u"a", u"D", u"1"},
      {"first of repeated sections", "[s]\r\nb=1\r\n[S]\r\na=2\r\n",  u"s", u"a", u"D", u"D"},
      {"key of the next section",  "[s]\r\n[t]\r\na=1\r\n",           u"s", u"a", u"D", u"D"},
      {"[ without ] opens nothing", "[s]\r\n[t\r\na=1\r\n",          u"s", u"a", u"D", u"1"},
      {"nor is it a section",      "[t\r\na=1\r\n",                   u"t", u"a", u"D", u"D"},
      {"name to the last ]",       "[a]b] x\r\nk=1\r\n",              u"a]b", u"k", u"D", u"1"},
      {"after ] is ignored",       "[s] junk\r\nk=1\r\n",             u"s", u"k", u"D", u"1"},
      {"empty name: never read",   "k=1\r\n[]\r\nk=2\r\n",            u"", u"k", u"D", u"D"},
      {"LF line ends",             "[s]\nb=0\na=1\n",                 u"s", u"a", u"D", u"1"},
      {"CR line ends",             "[s]\rb=0\ra=1\r",                 u"s", u"a", u"D", u"1"},
      {"no final line end",        "[s]\r\na=1",                      u"s", u"a", u"D", u"1"},
      {"ANSI bytes",               "[s]\r\na=\x80\x81\xE9\r\n",       u"s", u"a", u"D", u"\u20AC\u0081\u00E9"},
      {"UTF-8 mark",               "\xEF\xBB\xBF[s]\r\na=\xC3\xA9\r\n", u"s", u"a", u"D", u"\u00E9"},
      {"UTF-16 LE",                Utf16LeFile(u"[s]\r\na=\u20AC1\r\n"), u"s", u"a", u"D", u"\u20AC1"},
      {"UTF-8 without mark is ANSI", "[s]\r\na=\xC3\xA9\r\n",         u"s", u"a", u"D", u"\u00C3\u00A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, IniReadValue(c.file, c.section, c.key, c.defaultValue));
  }
}

// The limit of 2047 applies to whatever is returned: 3000 characters from the file are cut, and so
// is a default of 3000 when the file is empty.
TEST(IniReadValue, LongValuesAreCut) {
  const std::string value(3000, 'v');
  EXPECT_EQ(Text(2047, u'v'), IniReadValue("[s]\r\na=" + value + "\r\n", u"s", u"a", u""));
  EXPECT_EQ(Text(2047, u'd'), IniReadValue("", u"s", u"a", Text(3000, u'd')));
  // The cut counts UTF-16 code units, not bytes.
  EXPECT_EQ(Text(2047, u'\u20AC'), IniReadValue(std::string("[s]\r\na=") + std::string(3000, '\x80'), u"s", u"a", u""));
}

// Compares the whole file, so a write that disturbs a neighbouring line fails too. A replaced line
// keeps what stands before the old value, blanks included, and loses the blanks after it. A new
// entry goes right below the last entry of its section: z=3 follows x=1, ahead of the blank line
// and the comment that lead to [b].
TEST(IniWriteValue, Table) {
  struct Case {
    const char* what;
    std::string before;
    Text section, key, value;
    std::string want;
  };
  // An added line takes the file's own line end and encoding: é becomes the byte E9 in ANSI but C3
  // A9 after a UTF-8 mark. The arrow U+2192 has no ANSI byte and turns into a question mark. An
  // empty section name means the lines above the first header.
  const Case cases[] = {
      {"new file", "", u"Common", u"machinedir", u"/tmp", "[Common]\r\nmachinedir=/tmp\r\n"},
      {"replace keeps spelling and blanks", "[S]\r\n  Key = old  \r\nb=2\r\n", u"s", u"key", u"new",
       "[S]\r\n  Key = new\r\nb=2\r\n"},
      {"give a key its value", "[s]\r\n a \r\na=2\r\n", u"s", u"a", u"1", "[s]\r\n a=1\r\na=2\r\n"},
      {"replace an empty value", "[s]\r\na=\r\n", u"s", u"a", u"1", "[s]\r\na=1\r\n"},
      {"replace the first of repeated keys", "[s]\r\na=1\r\na=2\r\n", u"s", u"a", u"3", "[s]\r\na=3\r\na=2\r\n"},
      {"into the first of repeated sections", "[s]\r\n[s]\r\na=1\r\n", u"s", u"a", u"2",
       "[s]\r\na=2\r\n[s]\r\na=1\r\n"},
      {"add after the last entry", "[a]\r\nx=1\r\n\r\n; about b\r\n[b]\r\ny=2\r\n", u"a", u"z", u"3",
       "[a]\r\nx=1\r\nz=3\r\n\r\n; about b\r\n[b]\r\ny=2\r\n"},
      {"add to a section without entries", "[a]\r\n\r\n[b]\r\n", u"a", u"z", u"3", "[a]\r\nz=3\r\n\r\n[b]\r\n"},
      {"add section at the end", "[a]\r\nx=1\r\n", u"b", u"y", u"2", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
      {"add after a last line without end", "[a]\r\nx=1", u"a", u"y", u"2", "[a]\r\nx=1\r\ny=2\r\n"},
      {"add section after a line without end", "[a]\r\nx=1", u"b", u"y", u"2", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
      {"empty section: at the start", "[s]\r\nk=1\r\n", u"", u"y", u"2", "y=2\r\n[s]\r\nk=1\r\n"},
      {"empty section: after its entries", "x=0\r\n[s]\r\n", u"", u"y", u"2", "x=0\r\ny=2\r\n[s]\r\n"},
      {"empty section: in place", "x=0\r\n[s]\r\n", u"", u"x", u"2", "x=2\r\n[s]\r\n"},
      {"lines outside sections stay", "x=0\r\n[a]\r\n", u"a", u"x", u"1", "x=0\r\n[a]\r\nx=1\r\n"},
      {"LF file stays LF", "[a]\nx=1\n", u"a", u"y", u"2", "[a]\nx=1\ny=2\n"},
      {"CR file stays CR", "[a]\rx=1\r", u"a", u"y", u"2", "[a]\rx=1\ry=2\r"},
      {"CR file replace", "[a]\rx=1\ry=1\r", u"a", u"x", u"5", "[a]\rx=5\ry=1\r"},
      {"case-free match", "[COMMON]\r\nMachineDir=a\r\n", u"Common", u"machinedir", u"b",
       "[COMMON]\r\nMachineDir=b\r\n"},
      {"ANSI bytes stay, value in ANSI", "[a]\r\nx=\x80\x81\x8D\xFF\r\n", u"a", u"y", u"\u00E9\u2192",
       "[a]\r\nx=\x80\x81\x8D\xFF\r\ny=\xE9?\r\n"},
      {"UTF-8 mark stays", "\xEF\xBB\xBF[a]\r\n", u"a", u"y", u"\u00E9", "\xEF\xBB\xBF[a]\r\ny=\xC3\xA9\r\n"},
      {"UTF-16 LE stays", Utf16LeFile(u"[a]\r\n"), u"a", u"y", u"\u20AC", Utf16LeFile(u"[a]\r\ny=\u20AC\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, IniWriteValue(c.before, c.section, c.key, c.value));
  }
}

// Each call returns a complete file, so the second must be given the result of the first; the
// order of the calls becomes the order of the keys.
TEST(IniWriteValue, FirstRunOfTheSeparator) {
  std::string file = IniWriteValue("", u"Common", u"machinedir", u"/tmp");
  file = IniWriteValue(file, u"Common", u"PrgNumberLen", u"6");
  EXPECT_EQ("[Common]\r\nmachinedir=/tmp\r\nPrgNumberLen=6\r\n", file);
}

// Whatever a file holds, reading and writing finish, a written value reads
// back, and writing it again changes nothing.
TEST(IniText, OddFilesNeverBreakReadOrWrite) {
  struct Case { const char* what; std::string file; };
  std::vector<Case> cases = {
      {"only a CR", "\r"},
      {"only [", "["},
      {"only =", "="},
      {"empty header", "[]\r\n=\r\n"},
      {"UTF-8 mark alone", "\xEF\xBB\xBF"},
      {"UTF-16 mark alone", "\xFF\xFE"},
      {"UTF-16 with an odd byte", Bytes("\xFF\xFE[\0s\0]\0\r\0\n\0a")},
      {"malformed UTF-8 after the mark", "\xEF\xBB\xBF[s]\r\n\xC3\x28\xFF=\xE0\x80\r\n"},
      {"U+0000 inside", Bytes("[s]\r\n\0a=1\0\r\n")},
  };
  std::string every;
  // The counter is an int because a char stays below 256 for ever and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
  cases.push_back({"all 256 bytes", every});
  // A fixed seed, and raw generator output instead of a distribution, give the same files on each
  // platform, so a failing round can be repeated.
  std::mt19937 random(1234);
  const char* prefixes[] = {"", "\xEF\xBB\xBF", "\xFF\xFE"};
  for (int round = 0; round < 30; ++round) {
    std::string garbage = prefixes[round % 3];
    const size_t length = random() % 400;
    for (size_t i = 0; i < length; ++i) {
      // Plenty of the characters the rules look at.
      const char interesting[] = "[]=;\r\n s\"'";
      garbage += random() % 2 ? interesting[random() % 10] : static_cast<char>(random());
    }
    cases.push_back({"random bytes", garbage});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // U+FFFF as default stands apart from an empty value, so an entry that exists without text
    // still counts as present.
    const bool present = IniReadValue(c.file, u"s", u"a", u"\uFFFF") != u"\uFFFF";
    const std::string written = IniWriteValue(c.file, u"s", u"a", u"v1");
    EXPECT_EQ(u"v1", IniReadValue(written, u"s", u"a", u"D"));
    EXPECT_EQ(written, IniWriteValue(written, u"s", u"a", u"v1"));
    // Replacing drops the old value, so the check below is sure to hold only for files that had no
    // such entry.
    if (present) continue;
    // A new entry costs nothing of the old file: it is all still there, in order.
    size_t at = 0;
    // Each search starts after the last hit, so two equal bytes need two places in the new file.
    // Taking the earliest hit loses nothing: it leaves the longest rest for the bytes to come.
    for (char byte : c.file) {
      at = written.find(byte, at);
      // Must stop the test here: npos plus one wraps to 0, and the search would start again from
      // the front.
      ASSERT_NE(std::string::npos, at);
      ++at;
    }
  }
}

}  // namespace
