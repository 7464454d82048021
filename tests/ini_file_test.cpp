// TIniFile over real files: reads, writes, and writes that cannot be done.
#include "ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// googletest builds a new fixture object for each test, so every test starts with its own folder_
// and path_ and none sees files left by another.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeScratchFolder("ini_file");
    // Only the name is set here and the file is not created. FirstRunWritesExactBytes relies on
    // that absence, and tests that need contents call WriteBytes first.
    path_ = folder_ + "/tool.ini";
  }
  void TearDown() override { RemoveScratchFolder(folder_); }

  // The folder's entries, to see that no temporary file stays behind.
  std::string Entries() const {
    std::string names;
    // Directory order is unspecified and each name gets a trailing space, so an exact comparison
    // is only dependable with a single entry, as in "tool.ini ".
    for (const auto& entry : fs::directory_iterator(folder_)) names += entry.path().filename().string() + " ";
    return names;
  }

  std::string folder_;
  std::string path_;
};

// Each row becomes one key in a single file, which is then read back through one object. The
// default of 777 is no row's expected number, so a refused value cannot be mistaken for a
// converted one.
TEST_F(IniFileTest, ReadIntegerConvertsAsParseInt32) {
  struct Case { const char* what; std::string value; int32_t want; };
  const int32_t kDefault = 777;
  // Decimal text must fit the signed 32-bit range, so 2147483648 gives the default. Hexadecimal is
  // taken as a 32-bit pattern instead: 0xFFFFFFFF has eight digits and reads as -1, while
  // 0x100000000 needs a 33rd bit and gives the default.
  const Case cases[] = {
      {"decimal",              "12",            12},
      {"plus sign",            "+12",           12},
      {"leading spaces",       "   12",         12},
      {"0x",                   "0x1F",          31},
      {"0X, small digits",     "0X1f",          31},
      {"x",                    "x1F",           31},
      {"X",                    "X1F",           31},
      {"dollar",               "$1F",           31},
      {"negative hexadecimal", "-0x1F",         -31},
      {"hex digits, no prefix", "1F",           kDefault},
      {"trailing letters",     "12abc",         kDefault},
      {"decimal point",        "3.0",           kDefault},
      {"largest",              "2147483647",    2147483647},
      {"smallest",             "-2147483648",   INT32_MIN},
      {"one above",            "2147483648",    kDefault},
      {"one below",            "-2147483649",   kDefault},
      {"all bits",             "0xFFFFFFFF",    -1},
      {"nine hex digits",      "0x100000000",   kDefault},
      {"0x alone",             "0x",            kDefault},
      {"dollar alone",         "$",             kDefault},
      {"plus alone",           "+",             kDefault},
      {"minus alone",          "-",             kDefault},
      {"empty",                "",              kDefault},
  };
  std::string file = "[common]\r\n";
  // The row index is the key name, so row 3 is written as "k3=0x1F" and the loop below asks for
  // k3. Both loops must number the rows alike.
  for (size_t i = 0; i < std::size(cases); ++i) file += "k" + std::to_string(i) + "=" + cases[i].value + "\r\n";
  WriteBytes(path_, file);
  TIniFile ini(TextFromUtf8(path_));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(cases[i].want, ini.ReadInteger(u"Common", TextFromUtf8("k" + std::to_string(i)), kDefault));
  }
  // A missing key and a missing section both give the default, even though k0 exists under the
  // other section.
  EXPECT_EQ(kDefault, ini.ReadInteger(u"Common", u"missing", kDefault));
  EXPECT_EQ(kDefault, ini.ReadInteger(u"Other", u"k0", kDefault));
}

TEST_F(IniFileTest, ReadsWhatTheFileHolds) {
  WriteBytes(path_, "[COMMON]\r\nmachinedir=\r\nPrgNumberLen=\r\ntest=1\r\nlong=" + std::string(3000, 'v') + "\r\n");
  TIniFile ini(TextFromUtf8(path_));
  EXPECT_EQ(TextFromUtf8(path_), ini.FileName());
  // Present but empty: the empty text, not the default; it does not convert.
  EXPECT_EQ(u"", ini.ReadString(u"Common", u"machinedir", u"/tmp"));
  // The same kind of empty entry that reads as empty text above gives the default here, because
  // empty text is not a number.
  EXPECT_EQ(6, ini.ReadInteger(u"Common", u"PrgNumberLen", 6));
  // The section name matches whichever way it is spelled.
  EXPECT_EQ(1, ini.ReadInteger(u"common", u"test", 0));
  // A long value is cut, not refused: of the 3000 characters written, the first 2047 come back.
  EXPECT_EQ(Text(2047, u'v'), ini.ReadString(u"common", u"long", u""));
  EXPECT_EQ(u"d", ini.ReadString(u"common", u"missing", u"d"));
  EXPECT_EQ(u"d", ini.ReadString(u"other", u"test", u"d"));
}

TEST_F(IniFileTest, UnreadableFilesGiveDefaults) {
  struct Case { const char* what; std::string path; };
  fs::create_directory(folder_ + "/folder.ini");
  // The explicit length of 9 is needed because the literal begins with a zero byte; without it the
  // string would end there and be empty.
  WriteBytes(folder_ + "/garbage.ini", std::string("\0\xFF\xFE[\r=\n]\x81", 9) + std::string(5000, '\0'));
  const Case cases[] = {
      {"missing file",       folder_ + "/missing.ini"},
      {"in a missing folder", folder_ + "/nowhere/tool.ini"},
      {"a folder",           folder_ + "/folder.ini"},
      {"binary garbage",     folder_ + "/garbage.ini"},
      {"empty name",         ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIniFile ini(TextFromUtf8(c.path));
    EXPECT_EQ(u"/tmp", ini.ReadString(u"Common", u"machinedir", u"/tmp"));
    EXPECT_EQ(6, ini.ReadInteger(u"Common", u"PrgNumberLen", 6));
  }
  // Reading must not create the file it failed to find.
  EXPECT_FALSE(PathExists(folder_ + "/missing.ini"));
}

TEST_F(IniFileTest, FirstRunWritesExactBytes) {
  {
    TIniFile ini(TextFromUtf8(path_));
    ini.WriteString(u"Common", u"machinedir", u"/tmp");
    // Every write is on disk before it returns, not only at release.
    EXPECT_EQ("[Common]\r\nmachinedir=/tmp\r\n", ReadBytes(path_));
    ini.WriteInteger(u"Common", u"PrgNumberLen", 6);
  }
  // Releasing the object adds nothing further: the bytes are those of the two writes, with CRLF
  // line ends in a file that started out missing.
  EXPECT_EQ("[Common]\r\nmachinedir=/tmp\r\nPrgNumberLen=6\r\n", ReadBytes(path_));
  EXPECT_EQ("tool.ini ", Entries());
}

// N finds the existing n, whose spelling and spaces around the equals sign survive. The new key
// zero goes after the section's last entry, before the blank line, and the new section goes at the
// end. The file's LF line ends are kept for added lines too.
TEST_F(IniFileTest, WritesChangeOnlyTheirEntry) {
  WriteBytes(path_, "; settings\n[common]\nn = 1\n\n[other]\nx=y\n");
  TIniFile ini(TextFromUtf8(path_));
  ini.WriteInteger(u"Common", u"N", -5);
  ini.WriteInteger(u"common", u"zero", 0);
  ini.WriteString(u"new", u"k", u"v");
  EXPECT_EQ("; settings\n[common]\nn = -5\nzero=0\n\n[other]\nx=y\n[new]\nk=v\n", ReadBytes(path_));
  EXPECT_EQ(-5, ini.ReadInteger(u"common", u"n", 0));
}

// A link stays a link; the file it leads to takes the write.
TEST_F(IniFileTest, WriteThroughALink) {
  WriteBytes(path_, "[common]\r\ntest=0\r\n");
  fs::create_symlink(path_, folder_ + "/link.ini");
  TIniFile ini(TextFromUtf8(folder_ + "/link.ini"));
  ini.WriteInteger(u"common", u"test", 1);
  // Renaming a new file onto the link's own name would replace the link with a plain file, so the
  // write has to resolve the link first.
  EXPECT_TRUE(fs::is_symlink(folder_ + "/link.ini"));
  EXPECT_EQ("[common]\r\ntest=1\r\n", ReadBytes(path_));
}

TEST_F(IniFileTest, WriteThatCannotBeDoneRaisesAndKeepsTheFile) {
  const std::string kBefore = "[Common]\r\nmachinedir=/old\r\n";
  WriteBytes(path_, kBefore);
  // On POSIX systems a rename needs write permission on the folder, not on the file being
  // replaced. Refusing this case therefore depends on the file's own permissions being respected.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  WriteBytes(folder_ + "/plain", "not a folder");
  fs::create_directory(folder_ + "/folder.ini");
  struct Case { const char* what; std::string path; };
  const Case cases[] = {
      {"read-only file",        path_},
      {"a folder",              folder_ + "/folder.ini"},
      {"a file where a folder should be", folder_ + "/plain/tool.ini"},
      {"missing folder",        folder_ + "/nowhere/tool.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIniFile ini(TextFromUtf8(c.path));
    try {
      ini.WriteString(u"Common", u"machinedir", u"/tmp");
      // ADD_FAILURE records the failure and carries on, so the remaining cases still run; FAIL
      // would leave the test at once.
      ADD_FAILURE() << "no EIniFileException";
    } catch (const EIniFileException& failure) {
      EXPECT_EQ(TextFromUtf8("In " + c.path + " kann nicht geschrieben werden"), failure.Message());
      EXPECT_STREQ("EIniFileException", failure.ClassName());
    }
    EXPECT_THROW(ini.WriteInteger(u"Common", u"PrgNumberLen", 6), EIniFileException);
  }
  EXPECT_EQ(kBefore, ReadBytes(path_));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
            fs::status(path_).permissions() & fs::perms::all);
  EXPECT_TRUE(fs::is_directory(folder_ + "/folder.ini"));
  EXPECT_EQ("not a folder", ReadBytes(folder_ + "/plain"));
  EXPECT_FALSE(PathExists(folder_ + "/nowhere"));
  // The three entries are tool.ini, plain and folder.ini. A temporary file left by a failed write
  // would make a fourth, and the names are printed if the count is off.
  EXPECT_EQ(3u, static_cast<size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator())))
      << Entries();
}

// The new file beside the target must fit the folder's limit on name length too.
TEST_F(IniFileTest, LongestFileNameCanBeWritten) {
  // 251 letters plus the four of ".ini" make 255, the usual limit for one name. A temporary name
  // formed by adding a suffix to this one would be too long to create.
  const std::string path = folder_ + "/" + std::string(251, 'k') + ".ini";
  TIniFile ini(TextFromUtf8(path));
  ini.WriteInteger(u"Common", u"PrgNumberLen", 6);
  EXPECT_EQ("[Common]\r\nPrgNumberLen=6\r\n", ReadBytes(path));
}

// The message names the path exactly as the object was opened on it.
TEST_F(IniFileTest, FailureNamesThePathAsGiven) {
  fs::create_directory(folder_ + "/x.ini");
  // The path leads to the folder x.ini, so the write must fail. Its doubled slash and dot would
  // vanish if the path were normalised before going into the message.
  TIniFile ini(TextFromUtf8(folder_ + "//./x.ini"));
  try {
    ini.WriteString(u"a", u"b", u"c");
    FAIL() << "no EIniFileException";
  } catch (const EIniFileException& failure) {
    EXPECT_EQ(TextFromUtf8("In " + folder_ + "//./x.ini kann nicht geschrieben werden"), failure.Message());
  }
}

}  // namespace
