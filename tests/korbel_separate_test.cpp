#include "separate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "string_list.h"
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
                            int32_t* filesWritten) {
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
                                   });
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
    int32_t filesWritten = -1;
    EXPECT_EQ(c.want, Separate(c.input, c.numberLength, &filesWritten));
    EXPECT_EQ(static_cast<int32_t>(c.want.size()), filesWritten);
  }
}

}  // namespace
