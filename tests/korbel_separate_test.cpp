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

std::vector<Saved> Separate(const std::vector<std::string>& inputLines, int32_t numberLength,
                            int32_t* filesWritten, int32_t window) {
  TStringList input;
  for (const std::string& line : inputLines) input.Append(TextFromUtf8(line));
  TStringList partList;
  partList.Append(Text());
  std::vector<Saved> saves;
  *filesWritten = SeparatePrograms(input, partList, u"JOB.NC", numberLength,
                                   [&saves](const TStringList& part, const Text& name) {
                                     Saved saved{Utf8FromText(name), {}};
                                     for (int32_t i = 0; i < part.Count(); ++i) {
                                       saved.lines.push_back(Utf8FromText(part.Get(i)));
                                     }
                                     saves.push_back(saved);
                                   },
                                   window);
  return saves;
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
    // Windows of a few lines give the same saves as one for the whole input.
    for (const int32_t window : {kLineWindow, 1, 2, 3}) {
      SCOPED_TRACE(window);
      int32_t filesWritten = -1;
      EXPECT_EQ(c.want, Separate(c.input, c.numberLength, &filesWritten, window));
      EXPECT_EQ(static_cast<int32_t>(c.want.size()), filesWritten);
    }
  }
}

// The rules line by line on the lines as text, for the test below.
std::vector<Saved> SeparateLineByLine(const TStringList& input, int32_t numberLength) {
  std::vector<Saved> saves;
  std::vector<std::string> part{""};
  int32_t filesWritten = 0;
  int32_t programNumber = 1;
  for (int32_t i = 0; i < input.Count(); ++i) {
    const Text line = input.Get(i);
    if (TrimBlanks(line).empty()) continue;
    part.push_back(Utf8FromText(line));
    if (line[0] == u'P' || line[0] == u'p') {
      const ParsedInt32 parsed = ParseInt32(CopyRun(line, 2, numberLength));
      programNumber = parsed.errorPos == 0 ? parsed.value : filesWritten;
    }
    if (part.back().find("M30") == std::string::npos) continue;
    if (part.size() > 2) {
      const Text name = filesWritten == 0 ? Text(u"JOB.NC") : u"P" + PartNumberText(programNumber, numberLength);
      saves.push_back({Utf8FromText(name), part});
      ++filesWritten;
    }
    part = {""};
  }
  return saves;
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
  TStringList partList;
  partList.Append(Text());
  std::vector<Saved> saves;
  std::vector<std::string> savedBytes;
  const int32_t filesWritten = SeparatePrograms(
      input, partList, u"JOB.NC", 6, [&](const TStringList& part, const Text& name) {
        Saved saved{Utf8FromText(name), {}};
        for (int32_t i = 0; i < part.Count(); ++i) saved.lines.push_back(Utf8FromText(part.Get(i)));
        saves.push_back(saved);
        // A new file each time: replacing one waits for the disk.
        const std::string path = folder + "/part" + std::to_string(saves.size());
        part.SaveToFile(TextFromUtf8(path));
        savedBytes.push_back(ReadBytes(path));
      });
  const std::vector<Saved> want = SeparateLineByLine(input, 6);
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
