// The fold over a file's bytes against the fold over its lines and their
// save: for every kind of file, the same bytes.
#include "byte_fold.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "file_rewrite.h"
#include "fold.h"
#include "string_list.h"

namespace {

using namespace std::string_literals;

// What the program saves for a file through its lines: the reference.
std::string SavedThroughLines(const std::string& file, bool bySearch) {
  TStringList document;
  FileRewrite::FromBytes(file).LoadInto(document);
  if (bySearch) {
    FoldM80LinesBySearch(document);
  } else {
    FoldM80Lines(document);
  }
  return SavedBytes(document);
}

std::string SavedAsBytes(const FileRewrite& file) {
  return file.SavedBytes([&](FileRewrite::Out& out) { FoldM80Bytes(file.Content(), out); });
}

std::string Shown(const std::string& bytes) {
  std::string shown;
  for (const char c : bytes) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  return shown;
}

// Files of every kind: marks, breaks, a last line with and without one,
// line 0, blanks around the words, bytes of other characters.
TEST(FoldM80Bytes, SameBytesAsTheLinesSaved) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string file;
    std::string want;  // what both write; empty: only that they agree
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"a UTF-8 mark alone", bom, bom},
      {"CR LF", "%\r\nM104\r\nX1\r\nM80\r\nM81\r\nY2\r\n", "%\r\nM104 M180\r\nX1\r\nY2\r\n"},
      {"last line without a break", "%\r\nM104\r\nX1\r\nM80\r\nM81\r\nY2", "%\r\nM104 M180\r\nX1\r\nY2\r\n"},
      {"LF", "%\nM104\nX1\nM80\nM81\nY2\n", "%\r\nM104 M180\r\nX1\r\nY2\r\n"},
      {"CR", "%\rM104\rX1\rM80\rM81\rY2\r", "%\r\nM104 M180\r\nX1\r\nY2\r\n"},
      {"mixed breaks", "%\nM104\rM80\n", "%\r\nM104 M180\r\n"},
      {"LF CR is two breaks", "%\n\rM104\n\rM80\n\r", "%\r\n\r\nM104 M180\r\n\r\n\r\n"},
      {"a lone CR at the end", "%\r\nM104\r\nM80\r", "%\r\nM104 M180\r\n"},
      {"a break at the very end only", "\r\n", "\r\n"},
      {"empty lines", "\r\n\n\r\r\n", "\r\n\r\n\r\n\r\n"},
      {"line 0 is never examined", "M104\r\nM80\r\nM30\r\n", "M104\r\nM80\r\nM30\r\n"},
      {"an M80 on line 0", "M80\r\nM104\r\nM80\r\n", "M80\r\nM104 M180\r\n"},
      {"no M104 above", "%\r\nX10\r\nM80\r\nM30\r\n", "%\r\nX10\r\nM80\r\nM30\r\n"},
      {"blanks around the words", "%\r\n  M104\r\nM80\t\r\nM30", "%\r\nM104 M180\r\nM30\r\n"},
      {"nested", "%\r\nM104\r\nM104\r\nM80\r\nM80\r\nX\r\nM80\r\n", "%\r\nM104 M180\r\nM104 M180\r\nM80\r\nX\r\n"},
      {"the line after a fold", "%\r\nM104\r\nM80\r\nM80\r\nM30\r\n", "%\r\nM104 M180\r\nM80\r\nM30\r\n"},
      {"an M104 moves up", "%\r\nM104\r\nM80\r\nM81\r\nM104\r\nM80\r\n", "%\r\nM104 M180\r\nM104 M180\r\n"},
      {"an M104 that waits to the end", "%\r\nM104\r\nX1\nM104\r\nM80\r\nY\r", "%\r\nM104\r\nX1\r\nM104 M180\r\nY\r\n"},
      {"UTF-8 with its mark", bom + "%\r\n(Fr\xC3\xA4ser)\r\nM104\r\nM80\r\nM81\r\nM30",
       bom + "%\r\n(Fr\xC3\xA4ser)\r\nM104 M180\r\nM30\r\n"},
      {"Windows-1252", "%\r\n(Ma\xDF)\nM104\r\nM80\r\nM30", "%\r\n(Ma\xDF)\r\nM104 M180\r\nM30\r\n"},
      {"a byte 0x85 in Windows-1252", "%\r\nM104\x85\r\nM104\r\nM80\r\n", "%\r\nM104\x85\r\nM104 M180\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileRewrite file = FileRewrite::FromBytes(c.file);
    ASSERT_TRUE(file.AsBytes());
    const std::string got = SavedAsBytes(file);
    EXPECT_EQ(SavedThroughLines(c.file, false), got);
    EXPECT_EQ(SavedThroughLines(c.file, true), got);
    if (!c.want.empty()) {
      EXPECT_EQ(Shown(c.want), Shown(got));
    }
  }
}

// Files whose bytes are not their text's go through the lines.
TEST(FileRewrite, AsBytesOnlyWhereTheBytesAreTheText) {
  struct Case {
    const char* name;
    std::string file;
    bool asBytes;
  };
  const Case cases[] = {
      {"UTF-16 LE", "\xFF\xFE%\0\r\0\n\0"s, false},
      {"UTF-16 BE", "\xFE\xFF\0%\0\r\0\n"s, false},
      {"UTF-8", "\xEF\xBB\xBF%\r\n", true},
      {"no mark", "%\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileRewrite file = FileRewrite::FromBytes(c.file);
    EXPECT_EQ(c.asBytes, file.AsBytes());
    TStringList viaRewrite;
    file.LoadInto(viaRewrite);
    TStringList loaded;
    LoadFromBytes(loaded, c.file);
    EXPECT_EQ(SavedBytes(loaded), SavedBytes(viaRewrite));
  }
}

// Generated files of the words that matter, with blanks, long lines (steps
// of several bytes between the marked lines), every kind of break and mark.
TEST(FoldM80Bytes, SameBytesOnGeneratedFiles) {
  const std::string pieces[] = {"M104", "M80", "M81", "M104", "M80", "M81", "X10", "", "M30",
                                "m80",  "M104 M180", "M82", "%", std::string(40, 'G'), std::string(300, 'Y')};
  const std::string blanks[] = {"", "", "", " ", "\t", "  "};
  const std::string breaks[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  std::mt19937 random(20270103);
  for (int round = 0; round < 20000; ++round) {
    std::string file = random() % 3 == 0 ? "\xEF\xBB\xBF" : "";
    const bool oneBreak = random() % 2 == 0;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) {
      file += blanks[random() % std::size(blanks)] + pieces[random() % std::size(pieces)] +
              blanks[random() % std::size(blanks)];
      if (i + 1 < length || random() % 2 == 0) file += oneBreak ? "\r\n" : breaks[random() % std::size(breaks)];
    }
    const std::string want = SavedThroughLines(file, true);
    const std::string got = SavedAsBytes(FileRewrite::FromBytes(file));
    if (want != got) FAIL() << "differs on " << Shown(file) << "\nwant " << Shown(want) << "\ngot  " << Shown(got);
  }
}

// Every line waits: long runs of M104 before the M80s (marks of megabytes),
// and a bottom M104 that waits while thousands of folds above it come and go.
TEST(FoldM80Bytes, LongWaits) {
  std::string deep = "%\r\n";
  for (int i = 0; i < 1200000; ++i) deep += "M104\r\n";
  for (int i = 0; i < 1300000; ++i) deep += i % 3 == 0 ? "M80\r\nM81\r\n" : "M80\r\n";
  deep += "M30";
  std::string under = "%\r\nM104\r\n";
  for (int i = 0; i < 5000; ++i) under += "M104\r\n" + std::string(i % 200, 'X') + "\r\nM80\r\nM81\r\n";
  under += "M80\nM104\r\nM104\n";
  for (const std::string& file : {deep, under}) {
    EXPECT_EQ(SavedThroughLines(file, false), SavedAsBytes(FileRewrite::FromBytes(file)));
  }
}

}  // namespace
