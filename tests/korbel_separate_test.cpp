#include "separate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "string_list.h"
#include "test_util.h"
#include "text.h"

namespace {

TEST(PartNumberText, PadsOrCutsToTheNumberLength) {
  struct Case { const char* what; int32_t number, length; Text want; };
  const Case cases[] = {
      {"padded",                12,          6,  u"000012"},
      {"exact",                 123456,      6,  u"123456"},
      {"cut to its first digits", 1048575,   6,  u"104857"},
      {"sign stays in front of the digits", -5, 6, u"0000-5"},
      {"sign counts when cut",  INT32_MIN,   6,  u"-21474"},
      {"zero",                  0,           3,  u"000"},
      {"length 0",              12,          0,  u""},
      {"negative length",       12,          -3, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, PartNumberText(c.number, c.length));
  }
}

// Up to the longest name part the whole name; beyond it only its first
// kLongestNamePart + 1 characters, however long the name would be.
TEST(PartName, WholeOrItsBeginningPastTheLongest) {
  const auto zeros = [](int32_t count) { return Text(static_cast<size_t>(count), u'0'); };
  struct Case { const char* what; int32_t number, length; Text want; };
  const Case cases[] = {
      {"padded",                12,        6,           u"P000012"},
      {"length 0",              12,        0,           u"P"},
      {"the longest name",      12,        254,         u"P" + zeros(252) + u"12"},
      {"one over: still whole", 12,        255,         u"P" + zeros(253) + u"12"},
      {"digits cut",            1234,      256,         u"P" + zeros(252) + u"123"},
      {"sign kept",             -5,        256,         u"P" + zeros(254) + u"-"},
      {"the largest length",    INT32_MAX, INT32_MAX,   u"P" + zeros(255)},
      {"the largest, negative", INT32_MIN, INT32_MAX,   u"P" + zeros(255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, PartName(c.number, c.length));
    // The same characters as the whole name, where that can be built.
    if (c.length < 1000) {
      EXPECT_EQ((u"P" + PartNumberText(c.number, c.length)).substr(0, 256), c.want);
    }
  }
}

// The rules of a line say the same of its text and of its ASCII bytes.
TEST(ProgramWords, SameOnTextAndOnBytes) {
  struct Case { const char* what; std::string line; bool ends, numbers; };
  const Case cases[] = {
      {"program end",            "M30",         true,  false},
      {"end inside a line",      "N10 M30 X",   true,  false},
      {"longer word",            "M300",        true,  false},
      {"in a comment",           "(M30)",       true,  false},
      {"lower case",             "m30",         false, false},
      {"split",                  "M3 0",        false, false},
      {"P line",                 "P12",         false, true},
      {"lower-case p",           "p7",          false, true},
      {"P alone",                "P",           false, true},
      {"P line ending a program", "P5 M30",     true,  true},
      {"blank in front",         " P12",        false, false},
      {"tab in front",           "	P12",       false, false},
      {"empty",                  "",            false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Text text = TextFromUtf8(c.line);
    EXPECT_EQ(c.ends, EndsProgram(TextView(text)));
    EXPECT_EQ(c.ends, EndsProgram(std::string_view(c.line)));
    EXPECT_EQ(c.numbers, NumbersProgram(TextView(text)));
    EXPECT_EQ(c.numbers, NumbersProgram(std::string_view(c.line)));
  }
}

TEST(ProgramNumber, TheDigitsAfterTheLetterOrTheFilesWritten) {
  struct Case { const char* what; Text line; int32_t numberLength, filesWritten, want; };
  const Case cases[] = {
      {"padded later",          u"P12",         6, 2, 12},
      {"cut to the length",     u"P1234567",    6, 2, 123456},
      {"spaces in front",       u"P  12",       6, 2, 12},
      {"hexadecimal",           u"P$FFFFF",     6, 2, 1048575},
      {"sign",                  u"P-5",         6, 2, -5},
      {"no number",             u"P12 (TOOL)",  6, 2, 2},
      {"length 0",              u"P12",         0, 3, 3},
      {"nothing after the P",   u"P",           6, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, ProgramNumber(c.line, c.numberLength, c.filesWritten));
  }
}

// One call of savePart: the name and the part list's lines at that moment.
struct Saved {
  std::string name;
  std::vector<std::string> lines;
  bool operator==(const Saved&) const = default;
};

void PrintTo(const Saved& saved, std::ostream* out) {
  *out << saved.name << " {";
  for (const std::string& line : saved.lines) *out << " '" << line << "'";
  *out << " }";
}

// The window of the fast walk; kLineByLine for the plain one beside it.
constexpr int32_t kLineByLine = 0;

// The saves of one separation of input, and how many it counted.
std::vector<Saved> Separate(const TStringList& input, int32_t numberLength, int32_t* filesWritten,
                            int32_t window, const SavePart& alsoSave = nullptr) {
  TStringList partList;
  partList.Append(Text());
  std::vector<Saved> saves;
  const SavePart save = [&](const TStringList& part, const Text& name) {
    Saved saved{Utf8FromText(name), {}};
    for (int32_t i = 0; i < part.Count(); ++i) saved.lines.push_back(Utf8FromText(part.Get(i)));
    saves.push_back(saved);
    if (alsoSave) alsoSave(part, name);
  };
  *filesWritten = window == kLineByLine
                      ? SeparateProgramsLineByLine(input, partList, u"JOB.NC", numberLength, save)
                      : SeparatePrograms(input, partList, u"JOB.NC", numberLength, save, window);
  return saves;
}

std::vector<Saved> Separate(const std::vector<std::string>& inputLines, int32_t numberLength,
                            int32_t* filesWritten, int32_t window) {
  TStringList input;
  for (const std::string& line : inputLines) input.Append(TextFromUtf8(line));
  return Separate(input, numberLength, filesWritten, window);
}

// The order of the saves shows what the files on disk cannot: a part saved
// twice under one name, and which count the fallback number takes.
TEST(SeparatePrograms, SavesEachClosedProgramInOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> input;
    int32_t numberLength;
    std::vector<Saved> want;
  };
  const Case cases[] = {
      {"first under the input's name, later ones by number",
       {"P1", "G0", "M30", "P12", "G1", "M30", "p7", "M30 X"}, 6,
       {{"JOB.NC", {"", "P1", "G0", "M30"}},
        {"P000012", {"", "P12", "G1", "M30"}},
        {"P000007", {"", "p7", "M30 X"}}}},
      {"blank lines dropped, other lines kept untrimmed",
       {"", " \t ", "P1", std::string("\0", 1), " G0 ", "M30", "\r"}, 6,
       {{"JOB.NC", {"", "P1", " G0 ", "M30"}}}},
      {"no P line: the last number again, replacing the earlier part",
       {"P1", "M30", "P12", "G0", "M30", "G1", "M30"}, 6,
       {{"JOB.NC", {"", "P1", "M30"}},
        {"P000012", {"", "P12", "G0", "M30"}},
        {"P000012", {"", "G1", "M30"}}}},
      {"an M30 line alone is dropped and not counted by the fallback",
       {"M30", "P1", "G0", "M30", "G1", "M30", "P12 (TOOL)", "G2", "M30"}, 6,
       {{"JOB.NC", {"", "P1", "G0", "M30"}},
        {"P000001", {"", "G1", "M30"}},
        {"P000002", {"", "P12 (TOOL)", "G2", "M30"}}}},
      {"M300 and (M30) close, m30 does not",
       {"P1", "M300", "P2", "(M30)", "P3", "m30", "M30"}, 6,
       {{"JOB.NC", {"", "P1", "M300"}},
        {"P000002", {"", "P2", "(M30)"}},
        {"P000003", {"", "P3", "m30", "M30"}}}},
      {"a P line with M30 numbers its program, then closes it",
       {"P1", "M30", "G0", "P5 M30"}, 1,
       {{"JOB.NC", {"", "P1", "M30"}}, {"P5", {"", "G0", "P5 M30"}}}},
      {"a P after a blank starts no number",
       {"P7", "M30", " P12", "M30", "\tP13", "M30"}, 6,
       {{"JOB.NC", {"", "P7", "M30"}},
        {"P000007", {"", " P12", "M30"}},
        {"P000007", {"", "\tP13", "M30"}}}},
      {"number length 0: every later part is P alone",
       {"P1", "M30", "P2", "M30", "P3", "M30"}, 0,
       {{"JOB.NC", {"", "P1", "M30"}}, {"P", {"", "P2", "M30"}}, {"P", {"", "P3", "M30"}}}},
      {"lines after the last M30 are not saved",
       {"P1", "G0", "M30", "P2", "G1"}, 6,
       {{"JOB.NC", {"", "P1", "G0", "M30"}}}},
      {"no M30 at all", {"P1", "G0", "G1"}, 6, {}},
      {"empty input", {}, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Windows of a few lines give the same saves as one for the whole input,
    // and so does the line-by-line walk.
    for (const int32_t window : {kLineWindow, 1, 2, 3, kLineByLine}) {
      SCOPED_TRACE(window);
      int32_t filesWritten = -1;
      EXPECT_EQ(c.want, Separate(c.input, c.numberLength, &filesWritten, window));
      EXPECT_EQ(static_cast<int32_t>(c.want.size()), filesWritten);
    }
  }
}

// The fast walk against the line-by-line one on generated programs made
// mostly of the lines that matter, with windows shorter than the input.
TEST(SeparatePrograms, SameAsLineByLineOnGeneratedPrograms) {
  const char* const pieces[] = {"P1", "P12", "p7", " P5", "P12 (X)", "P$1F", "P-3", "M30", "M30",
                                "M300", "(M30)", "m30", "P4 M30", "G0", "", " \t", "X1"};
  const int32_t numberLengths[] = {-1, 0, 1, 3, 6};
  std::mt19937 random(31);
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::string> lines;
    for (size_t n = random() % 20; n > 0; --n) lines.push_back(pieces[random() % std::size(pieces)]);
    const int32_t numberLength = numberLengths[random() % std::size(numberLengths)];
    int32_t wantWritten = 0;
    const std::vector<Saved> want = Separate(lines, numberLength, &wantWritten, kLineByLine);
    for (const int32_t window : {kLineWindow, 1, 2, 3, 5}) {
      int32_t filesWritten = 0;
      const std::vector<Saved> got = Separate(lines, numberLength, &filesWritten, window);
      if (got != want || filesWritten != wantWritten) {
        std::string shown;
        for (const std::string& line : lines) shown.append(1, '[').append(line).append(1, ']');
        FAIL() << "window " << window << ", number length " << numberLength << " differs on " << shown;
      }
    }
  }
}

// A loaded file of over a million lines (more than the walk reads ahead at a
// time) separates as the rules say line by line, and every part saves as its
// lines with CR LF: programs whose lines all end in CR LF, and others with an
// LF or a lone CR, blank lines and blanks in front of a P among them.
TEST(SeparatePrograms, LoadedFileSeparatesAsLineByLine) {
  const std::string folder = MakeScratchFolder("korbel_separate");
  const char* const words[] = {"G01 X1.5", "N10 G0", "M104", "", " \t", "P12", "p7", " P5", "PX1", "M3"};
  const char* const ends[] = {"M30", "M300", "(M30)", "P4 M30"};
  const char* const breaks[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\n", "\r"};
  std::mt19937 random(9);
  std::string bytes;
  for (int32_t line = 0; line < 1100000; ++line) {
    // Some programs keep CR LF throughout, others mix the breaks.
    const bool mixed = (line / 3000) % 3 == 0;
    bytes += random() % 1500 == 0 ? ends[random() % std::size(ends)] : words[random() % std::size(words)];
    bytes += mixed ? breaks[random() % std::size(breaks)] : "\r\n";
  }
  WriteBytes(folder + "/JOB.NC", bytes);
  TStringList input;
  input.LoadFromFile(TextFromUtf8(folder + "/JOB.NC"));
  std::vector<std::string> savedBytes;
  int32_t filesWritten = 0;
  const std::vector<Saved> saves =
      Separate(input, 6, &filesWritten, kLineWindow, [&](const TStringList& part, const Text&) {
        // A new file each time: replacing one waits for the disk.
        const std::string path = folder + "/part" + std::to_string(savedBytes.size() + 1);
        part.SaveToFile(TextFromUtf8(path));
        savedBytes.push_back(ReadBytes(path));
      });
  int32_t wantWritten = 0;
  const std::vector<Saved> want = Separate(input, 6, &wantWritten, kLineByLine);
  EXPECT_EQ(wantWritten, filesWritten);
  EXPECT_EQ(static_cast<int32_t>(want.size()), filesWritten);
  ASSERT_EQ(want.size(), saves.size());
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(want[k], saves[k]);
    std::string lines;
    for (const std::string& line : want[k].lines) lines += line + "\r\n";
    ASSERT_EQ(lines, savedBytes[k]);
  }
  RemoveScratchFolder(folder);
}

}  // namespace
