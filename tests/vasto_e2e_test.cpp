// vasto run as a program: a copy beside its own vasto.ini in a scratch
// folder, the NC program next to it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "fold.h"
#include "string_list.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A normal run: exit code 0 and nothing at all on standard output or error.
#define EXPECT_QUIET_RUN(outcome)            \
  do {                                       \
    EXPECT_EQ(0, (outcome).exitCode);        \
    EXPECT_EQ("", (outcome).stderrText);     \
    EXPECT_EQ("", (outcome).stdoutText);     \
  } while (0)

// Lines, each followed by CR LF.
std::string Crlf(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The failure type named on the first line of the failure report, or what
// came instead.
std::string ReportedFailure(const RunOutcome& outcome) {
  const ReportRead report = ReadFailureReport(outcome.stderrText);
  if (!report.found) return "<no failure report: " + outcome.stderrText + ">";
  return report.kind;
}

class VastoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeScratchFolder("vasto");
    program_ = CopyProgram(ToolProgram("vasto"), folder_);
    settings_ = folder_ + "/vasto.ini";
    input_ = folder_ + "/A.NC";
    tap_ = folder_ + "/A.tap";
  }
  void TearDown() override { RemoveScratchFolder(folder_); }

  RunOutcome Run(const std::vector<std::string>& args) { return RunTool(program_, args, folder_); }
  RunOutcome Run() { return Run({ProgramArg(input_)}); }

  // Every entry of the scratch folder, to see that a run wrote nothing.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
    return names;
  }

  std::string folder_, program_, settings_, input_, tap_;
};

// Without a settings file the input is overwritten with the folded program.
TEST_F(VastoTest, FoldsAndOverwrites) {
  struct Case { const char* what; std::string input, want; };
  const Case cases[] = {
      {"fold, and the following M81 goes",
       Crlf({"%", "M104", "X10", "M80", "M81", "Y20"}), Crlf({"%", "M104 M180", "X10", "Y20"})},
      {"the line after M80 is not M81 and stays",
       Crlf({"%", "M104", "M80", "M82"}), Crlf({"%", "M104 M180", "M82"})},
      {"each M80 into the nearest M104 above it",
       Crlf({"%", "M104", "M80", "M104", "M80", "M30"}), Crlf({"%", "M104 M180", "M104 M180", "M30"})},
      {"the second M80 moves into the first's place and is not examined",
       Crlf({"%", "M104", "M104", "M80", "M80", "M30"}), Crlf({"%", "M104", "M104 M180", "M80", "M30"})},
      {"no M104 above",
       Crlf({"%", "X10", "M80", "M30"}), Crlf({"%", "X10", "M80", "M30"})},
      {"line 0 is never examined",
       Crlf({"M104", "M80", "M30"}), Crlf({"M104", "M80", "M30"})},
      {"an M80 on the last line is folded",
       Crlf({"%", "M104", "M80"}), Crlf({"%", "M104 M180"})},
      {"an M80 on the last line, without a line end",
       "%\r\nM104\r\nM80", Crlf({"%", "M104 M180"})},
      {"trimming makes the line read M80",
       Crlf({"%", "M104", "M80  \t", "M30"}), Crlf({"%", "M104 M180", "M30"})},
      {"the line does not read M80",
       Crlf({"%", "M104", "M80 (X)", "M30"}), Crlf({"%", "M104", "M80 (X)", "M30"})},
      {"comparison is case-sensitive",
       Crlf({"%", "M104", "m80", "M30"}), Crlf({"%", "M104", "m80", "M30"})},
      {"the replaced line carries no blanks",
       Crlf({"%", "  M104", "M80", "M30"}), Crlf({"%", "M104 M180", "M30"})},
      {"a folded line is not found again",
       Crlf({"%", "M104 M180", "M80", "M30"}), Crlf({"%", "M104 M180", "M80", "M30"})},
      {"nothing folds: LF, CR and a missing last line end become CR LF",
       "%\nX10 \t\rM30", Crlf({"%", "X10 \t", "M30"})},
      {"only folded lines change, every other byte stays",
       "%\nN1 G0 X1.  \r\n  M104\t\rY\0Z\r\nM80\nM81\r\n(\xE4\xF6\xFC \x80)"s,
       "%\r\nN1 G0 X1.  \r\nM104 M180\r\nY\0Z\r\n(\xE4\xF6\xFC \x80)\r\n"s},
      {"an empty file stays empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(input_, c.input);
    const RunOutcome outcome = Run();
    EXPECT_QUIET_RUN(outcome);
    EXPECT_EQ(c.want, ReadBytes(input_));
    EXPECT_FALSE(PathExists(tap_));
  }
}

// test=1 (as far as the integer conversion goes) sends the result to A.tap
// and leaves A.NC byte for byte; anything else overwrites A.NC.
TEST_F(VastoTest, TestSettingChoosesTheOutput) {
  struct Case { const char* what; const char* settings; bool toTap; };
  const Case cases[] = {
      {"test=1",                 "[common]\r\ntest=1\r\n",            true},
      {"section and key in other case", "[COMMON]\r\nTest=1\r\n",     true},
      {"leading blank",          "[common]\r\ntest= 1\r\n",           true},
      {"hexadecimal",            "[common]\r\ntest=0x1\r\n",          true},
      {"plus sign",              "[common]\r\ntest=+1\r\n",           true},
      {"test=0",                 "[common]\r\ntest=0\r\n",            false},
      {"test=2",                 "[common]\r\ntest=2\r\n",            false},
      {"not a number",           "[common]\r\ntest=x\r\n",            false},
      {"trailing letters",       "[common]\r\ntest=1x\r\n",           false},
      {"empty value",            "[common]\r\ntest=\r\n",             false},
      {"other section",          "[other]\r\ntest=1\r\n",             false},
      {"no settings file",       nullptr,                             false},
  };
  const std::string input = "%\r\nM104\r\nM80\r\nM81\r\nM30";
  const std::string folded = Crlf({"%", "M104 M180", "M30"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(settings_);
    fs::remove(tap_);
    if (c.settings != nullptr) WriteBytes(settings_, c.settings);
    WriteBytes(input_, input);
    const RunOutcome outcome = Run();
    EXPECT_QUIET_RUN(outcome);
    if (c.toTap) {
      EXPECT_EQ(input, ReadBytes(input_));
      EXPECT_EQ(folded, ReadBytes(tap_));
    } else {
      EXPECT_EQ(folded, ReadBytes(input_));
      EXPECT_FALSE(PathExists(tap_));
    }
    // The settings file is only read.
    if (c.settings != nullptr) {
      EXPECT_EQ(c.settings, ReadBytes(settings_));
    } else {
      EXPECT_FALSE(PathExists(settings_));
    }
  }
}

TEST_F(VastoTest, TapReplacesAnExistingTapAndOnlyTheLastExtension) {
  WriteBytes(settings_, "[common]\r\ntest=1\r\n");
  const std::string input = folder_ + "/JOB.12.NC";
  WriteBytes(input, "%\nM104\nM80\n");
  WriteBytes(folder_ + "/JOB.12.tap", "an older, longer result that must not survive\r\n");
  const RunOutcome outcome = Run({ProgramArg(input)});
  EXPECT_QUIET_RUN(outcome);
  EXPECT_EQ(Crlf({"%", "M104 M180"}), ReadBytes(folder_ + "/JOB.12.tap"));
  EXPECT_EQ("%\nM104\nM80\n", ReadBytes(input));
}

// The byte-order mark chooses the encoding, and the result is written in it
// again, mark included.
TEST_F(VastoTest, KeepsTheEncoding) {
  const std::u16string input = u"%\r\n(Fr\u00e4ser \u00d88 \u6f22)\r\nM104\r\nM80\r\nM81\r\nM30";
  const std::u16string want = u"%\r\n(Fr\u00e4ser \u00d88 \u6f22)\r\nM104 M180\r\nM30\r\n";
  struct Case { const char* what; std::string input, want; };
  const Case cases[] = {
      {"UTF-8 with mark",
       "\xEF\xBB\xBF%\r\n(Fr\xC3\xA4ser \xC3\x98" "8 \xE6\xBC\xA2)\r\nM104\r\nM80\r\nM81\r\nM30",
       "\xEF\xBB\xBF%\r\n(Fr\xC3\xA4ser \xC3\x98" "8 \xE6\xBC\xA2)\r\nM104 M180\r\nM30\r\n"},
      {"UTF-16 LE", "\xFF\xFE" + Utf16(input, false), "\xFF\xFE" + Utf16(want, false)},
      {"UTF-16 BE", "\xFE\xFF" + Utf16(input, true), "\xFE\xFF" + Utf16(want, true)},
      {"no mark: one byte per character",
       "%\r\n(Fr\xE4ser \xD8" "8 \xC3\xA4)\r\nM104\r\nM80\r\nM81\r\nM30",
       "%\r\n(Fr\xE4ser \xD8" "8 \xC3\xA4)\r\nM104 M180\r\nM30\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(input_, c.input);
    const RunOutcome outcome = Run();
    EXPECT_QUIET_RUN(outcome);
    EXPECT_EQ(c.want, ReadBytes(input_));
  }
}

// No input file to work on ends the run at once: exit code 0, no output,
// nothing written, not even with test=1.
TEST_F(VastoTest, EndsSilentlyWithoutAnInputFile) {
  WriteBytes(settings_, "[common]\r\ntest=1\r\n");
  fs::create_directory(folder_ + "/B.NC");
  const std::set<std::string> before = Entries();
  struct Case { const char* what; std::vector<std::string> args; };
  const Case cases[] = {
      {"missing file", {ProgramArg(input_)}},
      {"missing folder", {ProgramArg(folder_ + "/none/A.NC")}},
      {"a folder", {ProgramArg(folder_ + "/B.NC")}},
      {"no argument", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunOutcome outcome = Run(c.args);
    EXPECT_QUIET_RUN(outcome);
    EXPECT_EQ(before, Entries());
  }
}

// An output that cannot be written ends with the failure report and exit
// code 1; the input stays as it was.
TEST_F(VastoTest, UnwritableOutputIsReported) {
  const std::string input = Crlf({"%", "M104", "M80", "M30"});

  // test=1 with a folder where A.tap would go.
  WriteBytes(settings_, "[common]\r\ntest=1\r\n");
  WriteBytes(input_, input);
  fs::create_directory(tap_);
  RunOutcome outcome = Run();
  EXPECT_EQ(1, outcome.exitCode);
  EXPECT_EQ("EFCreateError", ReportedFailure(outcome));
  EXPECT_EQ("", outcome.stdoutText);
  EXPECT_EQ(input, ReadBytes(input_));

  // Overwriting a read-only input.
  fs::remove(settings_);
  chmod(input_.c_str(), 0444);
  outcome = Run();
  EXPECT_EQ(1, outcome.exitCode);
  EXPECT_EQ("EFCreateError", ReportedFailure(outcome));
  EXPECT_EQ("", outcome.stdoutText);
  EXPECT_EQ(input, ReadBytes(input_));
}

// The bundled example folds its three M104 groups and keeps the M80 that has
// no M104 above it (line 8).
TEST_F(VastoTest, BundledExample) {
  const std::string example = ReadBytes(kSourceDir + "/examples/vasto/FLANGE12.NC");
  std::vector<std::string> lines;
  for (size_t from = 0, end; (end = example.find("\r\n", from)) != std::string::npos; from = end + 2) {
    lines.push_back(example.substr(from, end - from));
  }
  ASSERT_EQ(45u, lines.size());
  // Line numbers from 1, as an editor shows them.
  const auto line = [&](size_t number) -> std::string& { return lines[number - 1]; };
  ASSERT_EQ("M80", line(8));
  ASSERT_EQ("M104", line(11));
  ASSERT_EQ("  M104", line(22));
  ASSERT_EQ("M104", line(33));
  line(11) = line(22) = line(33) = "M104 M180";
  for (size_t gone : {41, 40, 29, 15, 14}) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(gone - 1));
  std::string want;
  for (const std::string& kept : lines) want += kept + "\r\n";

  WriteBytes(input_, example);
  const RunOutcome outcome = Run();
  EXPECT_QUIET_RUN(outcome);
  EXPECT_EQ(want, ReadBytes(input_));
}

// Files of megabytes: final lines that go out a megabyte at a time, an M104
// that waits over megabytes (to the end, or to its M80), the same with LF
// breaks; the program writes what a save of the folded lines writes.
TEST_F(VastoTest, LongFilesSameAsTheirLinesSaved) {
  // Groups of moves, each opened by an M104 where m104Every says (0: none).
  const auto program = [](const std::string& lineBreak, int m104Every, bool waitsToTheEnd) {
    std::string bytes = "%" + lineBreak + (waitsToTheEnd ? "M104" + lineBreak : "");
    for (int group = 0; group < 4000; ++group) {
      if (m104Every != 0 && group % m104Every != 3) bytes += "M104" + lineBreak;
      for (int move = 0; move < 30; ++move) bytes += "N" + std::to_string(group * 100 + move) + " G01 X1.5 Y2.25" + lineBreak;
      bytes += "M80" + lineBreak + (group % 4 != 0 ? "M81" + lineBreak : "");
    }
    return bytes + "M80" + lineBreak + "M30";
  };
  const struct {
    const char* what;
    std::string input;
  } cases[] = {
      {"CR LF", program("\r\n", 7, false)},
      {"an M104 that waits to the end", program("\r\n", 7, true)},
      {"LF", program("\n", 7, false)},
      {"no M104 in megabytes", program("\r\n", 0, false)},
      {"megabytes between an M104 and its M80", "%\r\nM104\r\n" + program("\r\n", 0, false) + "\r\nM80\r\nX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.input.size(), 2u << 20);
    TStringList document;
    LoadFromBytes(document, c.input);
    FoldM80Lines(document);
    WriteBytes(input_, c.input);
    const RunOutcome outcome = Run();
    EXPECT_QUIET_RUN(outcome);
    EXPECT_TRUE(SavedBytes(document) == ReadBytes(input_));
  }
}

}  // namespace
