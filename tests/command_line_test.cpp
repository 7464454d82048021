/*
 * Checks how one command line is cut into words and how the arguments are then taken from those
 * words. Word 0 is the program, and ArgumentsOfWords is fed with SplitCommandLine's result, so the
 * table covers both steps together. A second test looks at the bare words, where an empty word is
 * still visible.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "tool_frame.h"

namespace {

TEST(SplitCommandLine, CommandLinesGiveTheirArguments) {
  struct Case {
    const char* what;
    Text line;
    Text word0;
    int32_t count;
    Text argument1, argument2;
  };
  const Case cases[] = {
      {"plain", u"korbel D:\\nc\\A.NC", u"korbel", 1, u"D:\\nc\\A.NC", u""},
      {"quoted with blank", u"korbel \"D:\\my nc\\A.NC\"", u"korbel", 1, u"D:\\my nc\\A.NC", u""},
      {"quotes mid-word", u"korbel D:\\my\" \"nc\\A.NC", u"korbel", 1, u"D:\\my nc\\A.NC", u""},
      {"backslash before quote", u"korbel \"D:\\nc\\\"A.NC", u"korbel", 1, u"D:\\nc\\A.NC", u""},
      {"empty pair skipped", u"korbel \"\" A.NC", u"korbel", 1, u"A.NC", u""},
      {"several blanks", u"korbel A.NC   B.NC", u"korbel", 2, u"A.NC", u"B.NC"},
      {"quoted then plain", u"korbel \"A\"B", u"korbel", 1, u"AB", u""},
      {"no arguments", u"korbel", u"korbel", 0, u"", u""},
      {"only a pair", u"korbel \"\"", u"korbel", 0, u"", u""},
      {"quoted blank", u"korbel \" \"", u"korbel", 1, u" ", u""},
      {"lone quote at end", u"korbel \"", u"korbel", 0, u"", u""},
      {"quoted program", u"\"D:\\my tools\\korbel\" A.NC", u"D:\\my tools\\korbel", 1, u"A.NC", u""},
      {"unquoted program with blank", u"D:\\my tools\\korbel A.NC", u"D:\\my", 2, u"tools\\korbel", u"A.NC"},
      {"tab separates", u"korbel\tA.NC\tB.NC", u"korbel", 2, u"A.NC", u"B.NC"},
      {"tab inside quotes", u"korbel \"A\tB\"", u"korbel", 1, u"A\tB", u""},
      {"control characters separate", u"\r\n korbel\x01" u"A.NC\x1f", u"korbel", 1, u"A.NC", u""},
      {"no-break space is no blank", u"korbel \u00C4\u00A0B", u"korbel", 1, u"\u00C4\u00A0B", u""},
      {"zero code ends the text", Text(u"korbel A.NC\0B.NC", 16), u"korbel", 1, u"A.NC", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Text> words = SplitCommandLine(c.line);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(c.word0, words[0]);
    const std::vector<Text> arguments = ArgumentsOfWords(words);
    EXPECT_EQ(c.count, static_cast<int32_t>(arguments.size()));
    // A missing argument is compared as an empty text; the count above tells the two apart.
    EXPECT_EQ(c.argument1, arguments.size() > 0 ? arguments[0] : Text());
    EXPECT_EQ(c.argument2, arguments.size() > 1 ? arguments[1] : Text());
  }
}

// Pairs of double quotes in front of a word are skipped, not taken as an
// empty word; only a lone double quote at the very end gives one.
TEST(SplitCommandLine, EmptyWordOnlyFromLoneQuoteAtEnd) {
  EXPECT_EQ((std::vector<Text>{u"korbel", u""}), SplitCommandLine(u"korbel \""));
  EXPECT_EQ((std::vector<Text>{u"korbel"}), SplitCommandLine(u"korbel \"\""));
  EXPECT_EQ((std::vector<Text>{u"korbel", u"A.NC"}), SplitCommandLine(u"korbel \"\" \"\"\"\" A.NC"));
  // Without any word there is no program word either, so words[0] needs a check before it is read.
  EXPECT_TRUE(SplitCommandLine(u"").empty());
  EXPECT_TRUE(SplitCommandLine(u" \t ").empty());
}

}  // namespace
