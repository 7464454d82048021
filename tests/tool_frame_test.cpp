/*
 * Checks the text helpers that give a tool its title, its failure report and its argument list.
 * The helpers are called directly with paths, module bases and word lists written out here, so no
 * program has to be started or made to fail. The folder delimiter is an argument too, which lets
 * Windows and POSIX paths be checked in the same run.
 */
#include "tool_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TitleFromProgramPath, NameUpToFirstDotWithRestLowered) {
  struct Case {
    const char* what;
    Text path;
    char16_t delimiter;
    Text want;
  };
  // 3 + 247 + 1 + 4 units make 255. The cut comes before the search for the dot, so the name ends
  // at the cut.
  const Text longFolder = u"C:\\" + Text(247, u'x') + u"\\LongName.exe";  // 255 units end in "\Long"
  const Case cases[] = {
      {"plain", u"C:\\tools\\korbel.exe", u'\\', u"korbel"},
      {"two dots, capitals", u"C:\\tools\\TOOL.V2.EXE", u'\\', u"Tool"},
      {"no dot", u"C:\\tools\\VASTO", u'\\', u"Vasto"},
      {"dot in folder only", u"C:\\v1.2\\LUMBRANT", u'\\', u"Lumbrant"},
      {"no folder", u"KORBEL.EXE", u'\\', u"Korbel"},
      {"leading dot", u"C:\\tools\\.EXE", u'\\', u""},
      {"one character", u"C:\\tools\\K.EXE", u'\\', u"K"},
      {"Latin-1 lowered, first kept", u"C:\\\u00C4RGER.EXE", u'\\', u"\u00C4rger"},
      {"only the first 255 units", longFolder, u'\\', u"Long"},
      {"POSIX path", u"/opt/nc/VASTO", u'/', u"Vasto"},
      {"backslash is a name character on POSIX", u"/opt/A\\B.x", u'/', u"A\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, TitleFromProgramPath(c.path, c.delimiter));
  }
}

TEST(FailureReportText, TwoLinesWithEndMark) {
  struct Case {
    const char* what;
    const char* className;
    Text module;
    uintptr_t address;
    Text message, want;
  };
  // The address is padded to 16 hexadecimal digits. The end mark is added only to a message that
  // is not empty and does not already end in a dot.
  const Case cases[] = {
      {"end mark added", "EFOpenError", u"korbel.exe", 0x1A2B, u"Kein Zugriff",
       u"Exception EFOpenError in Modul korbel.exe bei 0000000000001A2B.\r\nKein Zugriff.\r\n"},
      {"no second dot", "EStringListError", u"vasto.exe", 0xABCDEF0123456789, u"Index au\u00DFerhalb.",
       u"Exception EStringListError in Modul vasto.exe bei ABCDEF0123456789.\r\nIndex au\u00DFerhalb.\r\n"},
      {"empty message", "Exception", u"lumbrant", 0,
       u"", u"Exception Exception in Modul lumbrant bei 0000000000000000.\r\n\r\n"},
      {"a lone dot", "EInOutError", u"x", 1, u".", u"Exception EInOutError in Modul x bei 0000000000000001.\r\n.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, FailureReportText(c.className, c.module, c.address, c.message));
  }
}

// The first line takes 65 units with its line end, so 959 of the 2000 message units fit. The end
// mark and last line end are cut off.
TEST(FailureReportText, CutTo1024Units) {
  const Text text = FailureReportText("EFOpenError", u"korbel.exe", 0x10, Text(2000, u'x'));
  const Text head = u"Exception EFOpenError in Modul korbel.exe bei 0000000000000010.\r\n";
  ASSERT_EQ(1024u, text.size());
  EXPECT_EQ(head, text.substr(0, head.size()));
  EXPECT_EQ(Text(1024 - head.size(), u'x'), text.substr(head.size()));
}

// With a module, 0x401234 - 0x400000 gives 0x1234. Without one the base is ignored and 0x1000 is
// taken off. Address 0 stays 0 instead of wrapping around.
TEST(ReportedAddress, RelativeToModuleOr4096) {
  EXPECT_EQ(0x1234u, ReportedAddress(0x401234, true, 0x400000));
  EXPECT_EQ(0x4000u, ReportedAddress(0x5000, false, 0x400000));
  EXPECT_EQ(0u, ReportedAddress(0, true, 0x400000));
  EXPECT_EQ(0u, ReportedAddress(0, false, 0));
}

TEST(ModuleNameFromPath, PartAfterLastDelimiterAtMost260) {
  EXPECT_EQ(u"korbel.exe", ModuleNameFromPath(u"C:\\tools\\korbel.exe", u'\\'));
  EXPECT_EQ(u"korbel.exe", ModuleNameFromPath(u"korbel.exe", u'\\'));
  EXPECT_EQ(Text(260, u'n'), ModuleNameFromPath(u"C:\\" + Text(300, u'n'), u'\\'));
}

TEST(ArgumentsOfWords, DropsWordZeroAndEmptyWords) {
  EXPECT_EQ((std::vector<Text>{u"A.NC", u"B.NC"}), ArgumentsOfWords({u"korbel", u"A.NC", u"B.NC"}));
  EXPECT_EQ((std::vector<Text>{u"A.NC"}), ArgumentsOfWords({u"korbel", u"", u"A.NC", u""}));
  EXPECT_TRUE(ArgumentsOfWords({}).empty());
  EXPECT_TRUE(ArgumentsOfWords({u"korbel"}).empty());
}

}  // namespace
