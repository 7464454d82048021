// korbel run as a program: a copy beside its own korbel.ini in a scratch
// folder, the machine directory inside that folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// Every run must leave standard output empty.
#define EXPECT_RUN(outcome, wantExit, wantStderr)              \
  do {                                                         \
    EXPECT_EQ(wantExit, (outcome).exitCode);                   \
    EXPECT_EQ(std::string(wantStderr), (outcome).stderrText);  \
    EXPECT_EQ("", (outcome).stdoutText);                       \
  } while (0)

// The failure report on standard error: the second line on (the message
// with its end mark), when the first line names failureName; otherwise a
// note that shows what came instead.
std::string ReportMessage(const RunOutcome& outcome, const std::string& failureName) {
  const ReportRead report = ReadFailureReport(outcome.stderrText);
  // A report of another kind counts as no report. The text returned then holds the whole of
  // standard error, so a failed comparison shows what the program wrote.
  if (!report.found || report.kind != failureName) {
    return "<no " + failureName + " report: " + outcome.stderrText + ">";
  }
  return report.rest;
}

// The default machine directory as this side of the test sees it: /tmp, or
// c:\temp inside the Wine prefix.
std::string DefaultMachineDir() { return UnderWine() ? WinePrefix() + "/drive_c/temp" : "/tmp"; }

// Each test gets its own copy of the program, because korbel keeps its settings file beside
// itself. Tests that shared one copy would see each other's korbel.ini.
class KorbelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeScratchFolder("korbel");
    program_ = CopyProgram(ToolProgram("korbel"), folder_);
    settings_ = folder_ + "/korbel.ini";
    // Only the name is fixed here. The folder is left for korbel to make, unless a test prepares
    // it first.
    machine_ = folder_ + "/machine";
    fs::create_directory(folder_ + "/in");
  }
  void TearDown() override {
    RemoveScratchFolder(folder_);
    // Set only by tests that let korbel use the default machine directory, which lies outside the
    // scratch folder and would otherwise keep their output.
    if (!defaultOutput_.empty()) RemoveScratchFolder(defaultOutput_);
  }

  // korbel.ini with the machine directory inside the scratch folder.
  void WriteSettings(const std::string& numberLength = "6") {
    // The path is written as the program must see it, which under Wine differs from the path this
    // test uses.
    WriteBytes(settings_, "[Common]\r\nmachinedir=" + ProgramArg(machine_) +
                              "\r\nPrgNumberLen=" + numberLength + "\r\n");
  }
  std::string WriteInput(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/in/" + name;
    WriteBytes(path, bytes);
    return path;
  }
  RunOutcome Run(const std::string& input) { return RunTool(program_, {ProgramArg(input)}, folder_); }

  // The names in the output folder of an input called base.
  std::set<std::string> PartNames(const std::string& base) const {
    std::set<std::string> names;
    std::error_code ignored;
    // With the error code given, a missing folder yields no entries instead of an exception, so
    // "no folder" and "empty folder" both give an empty set. Tests that care about the difference
    // check the folder itself.
    for (const auto& entry : fs::directory_iterator(machine_ + "/" + base, ignored)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  std::string Part(const std::string& base, const std::string& name) const {
    return ReadBytes(machine_ + "/" + base + "/" + name);
  }

  std::string folder_, program_, settings_, machine_;
  std::string defaultOutput_;  // in the default machine directory, removed at the end
};

TEST_F(KorbelTest, WritesEveryProgramToItsOwnPartFile) {
  WriteSettings();
  // Mixes CR LF, LF alone and CR alone as line ends. Blank lines, also those of spaces and tabs
  // only, are dropped, while the blanks around "G0 X10" stay. Each part starts with one blank line
  // that korbel adds itself.
  const std::string input =
      "\r\n"
      "P1\r\n"
      "  G0 X10  \r\n"
      " \t \r\n"
      "M30\r\n"
      "M30\r\n"  // the M30 line alone: dropped, not counted
      "P12\r\n"
      "G1 Y2\n"
      "\r\n"
      "M30 (END)\r\n"
      "P34\r"
      "G2\r\n"
      "M30\r\n"
      "P99\r\n"  // after the last M30: never written
      "G3\r\n";
  const std::string inputPath = WriteInput("JOB12.NC", input);

  const RunOutcome outcome = Run(inputPath);

  EXPECT_RUN(outcome, 0, "3 Dateien erzeugt.\n");
  // The first part takes the input's file name, whatever its P line says. Later ones take P and
  // the number, padded to the six digits of PrgNumberLen.
  EXPECT_EQ((std::set<std::string>{"JOB12.NC", "P000012", "P000034"}), PartNames("JOB12"));
  EXPECT_EQ("\r\nP1\r\n  G0 X10  \r\nM30\r\n", Part("JOB12", "JOB12.NC"));
  EXPECT_EQ("\r\nP12\r\nG1 Y2\r\nM30 (END)\r\n", Part("JOB12", "P000012"));
  EXPECT_EQ("\r\nP34\r\nG2\r\nM30\r\n", Part("JOB12", "P000034"));
  EXPECT_EQ(input, ReadBytes(inputPath));
}

TEST_F(KorbelTest, NamesLaterPartsByTheirPLine) {
  struct Case { const char* what; std::string numberLength, pLine, want; };
  // The first program always has P7, which explains the less obvious names. $FFFFF is 1048575, cut
  // to 104857. "12 (TOOL)" is not a number, so the count of files written so far, 1, is used. A P
  // that does not start the line is not read at all, so the 7 from before stays.
  const Case cases[] = {
      {"padded with zeros",              "6", "P12",        "P000012"},
      {"cut to six characters",          "6", "P1234567",   "P123456"},
      {"hexadecimal, digits cut",        "6", "P$FFFFF",    "P104857"},
      {"negative, padded before sign",   "6", "P-5",        "P0000-5"},
      {"leading spaces converted",       "6", "P  12",      "P000012"},
      {"lower-case p",                   "6", "p12",        "P000012"},
      {"no number: files written",       "6", "P12 (TOOL)", "P000001"},
      {"P after a blank: number kept",   "6", " P12",       "P000007"},
      {"P after a tab: number kept",     "6", "\tP12",      "P000007"},
      {"shorter number length",          "3", "P12345",     "P123"},
      {"number length 0",                "0", "P12",        "P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(c.numberLength);
    // Clears the parts of the case before, which PartNames would otherwise list as well.
    fs::remove_all(machine_);
    const std::string inputPath = WriteInput("JOB.NC", "P7\r\nG0\r\nM30\r\n" + c.pLine + "\r\nG1\r\nM30\r\n");

    EXPECT_RUN(Run(inputPath), 0, "2 Dateien erzeugt.\n");
    EXPECT_EQ((std::set<std::string>{"JOB.NC", c.want}), PartNames("JOB"));
  }
}

TEST_F(KorbelTest, ProgramsCloseOnlyOnUpperCaseM30) {
  WriteSettings();
  // M30 counts anywhere in a line, so M300 and (M30) both close a program. The lower-case m30 does
  // not and stays as an ordinary line of the third part.
  const std::string inputPath =
      WriteInput("JOB.NC", "P1\r\nM300\r\nP2\r\n(M30)\r\nP3\r\nm30\r\nM30\r\n");

  EXPECT_RUN(Run(inputPath), 0, "3 Dateien erzeugt.\n");
  EXPECT_EQ("\r\nP1\r\nM300\r\n", Part("JOB", "JOB.NC"));
  EXPECT_EQ("\r\nP2\r\n(M30)\r\n", Part("JOB", "P000002"));
  EXPECT_EQ("\r\nP3\r\nm30\r\nM30\r\n", Part("JOB", "P000003"));
}

TEST_F(KorbelTest, InputWithoutM30WritesNothing) {
  WriteSettings();
  const std::string inputPath = WriteInput("JOB.NC", "P1\r\nG0\r\nm30\r\n");

  EXPECT_RUN(Run(inputPath), 0, "0 Dateien erzeugt.\n");
  // The output folder is made even when no part follows, so the empty set below means an empty
  // folder, not a missing one.
  EXPECT_TRUE(fs::is_directory(machine_ + "/JOB"));
  EXPECT_EQ(std::set<std::string>{}, PartNames("JOB"));
}

// Part files are ANSI (Windows-1252) without a mark, whatever the input was.
TEST_F(KorbelTest, PartFilesAreAnsiWithCrLf) {
  struct Case { const char* what; std::string input, want; };
  // Characters that Windows-1252 has are converted, such as the euro sign to 0x80, and others
  // become a question mark. Without a mark the bytes pass unchanged, even 0x81, which has no
  // character there. An M30 without a line end still closes the program and gains CR LF.
  const Case cases[] = {
      {"ANSI, bytes above 0x7F kept",
       "P1\nG0 (\x81\xE9\xFF)\nM30", "\r\nP1\r\nG0 (\x81\xE9\xFF)\r\nM30\r\n"},
      {"UTF-8 with mark",
       "\xEF\xBB\xBFP1\r\nG0 (\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD)\r\nM30\r\n",
       "\r\nP1\r\nG0 (\xE9 \x80 ?)\r\nM30\r\n"},
      {"UTF-16 little-endian with mark", Utf16(u"\uFEFFP1\r\nG \u00E9-\u4E2D\r\nM30", false),
       "\r\nP1\r\nG \xE9-?\r\nM30\r\n"},
      {"UTF-16 big-endian with mark", Utf16(u"\uFEFFP1\nG \u00E9\u4E2D\nM30\n", true),
       "\r\nP1\r\nG \xE9?\r\nM30\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings();
    const std::string inputPath = WriteInput("JOB.NC", c.input);

    EXPECT_RUN(Run(inputPath), 0, "1 Dateien erzeugt.\n");
    EXPECT_EQ(c.want, Part("JOB", "JOB.NC"));
    EXPECT_EQ(c.input, ReadBytes(inputPath));
  }
}

TEST_F(KorbelTest, FirstRunCreatesTheSettingsFile) {
  // The default machine directory, with an input name no other run uses.
  const std::string base = fs::path(folder_).filename().string() + "_first";
  // Set before the run, so that TearDown removes the folder even when a check fails.
  defaultOutput_ = DefaultMachineDir() + "/" + base;
  const std::string inputPath = WriteInput(base + ".NC", "P1\r\nM30\r\nP12\r\nM30\r\n");

  EXPECT_RUN(Run(inputPath), 0, "2 Dateien erzeugt.\n");
  // The directory as korbel spells it in its settings, while DefaultMachineDir gives the path by
  // which this test reaches the same folder.
  const std::string machineDir = UnderWine() ? "c:\\temp" : "/tmp";
  EXPECT_EQ("[Common]\r\nmachinedir=" + machineDir + "\r\nPrgNumberLen=6\r\n", ReadBytes(settings_));
  EXPECT_EQ("\r\nP1\r\nM30\r\n", ReadBytes(defaultOutput_ + "/" + base + ".NC"));
  EXPECT_EQ("\r\nP12\r\nM30\r\n", ReadBytes(defaultOutput_ + "/P000012"));
}

TEST_F(KorbelTest, ExistingSettingsFileIsNeverWritten) {
  const std::string base = fs::path(folder_).filename().string() + "_kept";
  defaultOutput_ = DefaultMachineDir() + "/" + base;
  struct Case { const char* what; std::string settings; };
  // The first three cases have no machinedir in [Common], so their parts go to the default
  // directory. The last one does, and it also shows that a lower-case section name and LF line
  // ends are accepted.
  const Case cases[] = {
      {"empty", ""},
      {"another section only", "[Other]\r\nmachinedir=x\r\n"},
      {"machinedir missing", "[Common]\r\nPrgNumberLen=4\r\n"},
      {"PrgNumberLen missing", "[common]\nmachinedir=" + ProgramArg(machine_) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(settings_, c.settings);
    const std::string inputPath = WriteInput(base + ".NC", "P1\r\nM30\r\nP12\r\nM30\r\n");

    EXPECT_RUN(Run(inputPath), 0, "2 Dateien erzeugt.\n");
    EXPECT_EQ(c.settings, ReadBytes(settings_));
  }
  // The last case read machinedir from the file and took the default length.
  EXPECT_EQ((std::set<std::string>{base + ".NC", "P000012"}), PartNames(base));
}

TEST_F(KorbelTest, MissingInputIsReportedAndNothingWritten) {
  // A folder with a fitting name must be reported like a missing file.
  fs::create_directory(folder_ + "/in/folder.NC");
  struct Case { const char* what; std::vector<std::string> args; std::string want; };
  const Case cases[] = {
      {"no argument", {}, "File not Found:\n"},
      {"missing file", {ProgramArg(folder_ + "/in/missing.NC")},
       "File not Found:" + ProgramArg(folder_ + "/in/missing.NC") + "\n"},
      {"a folder", {ProgramArg(folder_ + "/in/folder.NC")},
       "File not Found:" + ProgramArg(folder_ + "/in/folder.NC") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_RUN(RunTool(program_, c.args, folder_), 0, c.want);
    // The input is checked before the settings: a run that finds no input does not even create
    // korbel.ini. The exit code is still 0.
    EXPECT_FALSE(PathExists(settings_));
  }
}

TEST_F(KorbelTest, OutputFolderThatCannotBeMadeIsReported) {
  WriteSettings();
  fs::create_directory(machine_);
  // A plain file under the output folder's name keeps korbel from making the folder. That is
  // reported, but the run still ends with its count of 0 files and exit code 0.
  WriteBytes(machine_ + "/JOB", "not a folder");
  const std::string inputPath = WriteInput("JOB.NC", "P1\r\nM30\r\n");

  EXPECT_RUN(Run(inputPath), 0,
             "Konnte Verzeichnis nicht erzeugen:" + ProgramArg(machine_) +
                 (UnderWine() ? "\\" : "/") + "JOB\n0 Dateien erzeugt.\n");
  EXPECT_EQ("not a folder", ReadBytes(machine_ + "/JOB"));
}

// korbel writes each program as it reads it: bytes that do not decode in
// the first megabyte fail before anything is written, as a load does;
// further on, after the parts before them, and no part follows.
TEST_F(KorbelTest, BytesThatDoNotDecodeEndTheRunWhereTheyAre) {
  // Grows to at least 1.5 MiB, so the first program ends, and the bad bytes come, well past the
  // first megabyte.
  std::string longProgram = "P1\r\n";
  while (longProgram.size() < (3u << 20) / 2) longProgram += "N10 G01 X1.5 Y2.5\r\n";
  longProgram += "M30\r\n";
  // 0xC3 opens a two-byte UTF-8 sequence that "(" cannot complete. The cases put the UTF-8 mark in
  // front, since without it the input would be taken as ANSI and these bytes kept.
  const std::string bad = "P2\r\nG \xC3(\r\nM30\r\nP3\r\nM30\r\n";
  struct Case { const char* what; std::string input; bool firstPart; };
  const Case cases[] = {
      {"within the first megabyte", "\xEF\xBB\xBFP1\r\nM30\r\n" + bad, false},
      {"after a long first program", "\xEF\xBB\xBF" + longProgram + bad, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings();
    fs::remove_all(machine_);
    const RunOutcome outcome = Run(WriteInput("JOB.NC", c.input));
    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_EQ("", outcome.stdoutText);
    EXPECT_EQ(true, ReadFailureReport(outcome.stderrText).found) << outcome.stderrText;
    EXPECT_EQ("EEncodingError", ReadFailureReport(outcome.stderrText).kind) << outcome.stderrText;
    // In the short input P1 is complete and stands before the bad bytes, yet it must not be
    // written, because the failure comes first.
    const std::set<std::string> want = c.firstPart ? std::set<std::string>{"JOB.NC"} : std::set<std::string>{};
    EXPECT_EQ(want, PartNames("JOB"));
    if (c.firstPart) {
      // longProgram has neither blank lines nor bare LFs, so the part equals it but for the added
      // first line.
      EXPECT_EQ("\r\n" + longProgram, Part("JOB", "JOB.NC"));
    }
  }
}

// Programs larger than korbel queues go to their files as they are read:
// the same bytes, and one that makes no part (no M30 after it, or bytes
// that do not decode within it) leaves nothing.
TEST_F(KorbelTest, ProgramsLargerThanTheQueueAreWrittenAsTheyAreRead) {
  // The input and the part it should give are built side by side, to at least 20 MiB, so that they
  // differ only where korbel changes something.
  std::string large = "P2\r\n";
  std::string largePart = "\r\nP2\r\n";
  for (int line = 0; large.size() < (20u << 20); ++line) {
    const std::string text = "N" + std::to_string(line) + " G01 X1.5 Y2.5";
    // Now and then an LF alone and a blank line, which the part leaves out.
    large += text + (line % 5000 == 0 ? "\n \r\n" : "\r\n");
    largePart += text + "\r\n";
  }
  large += "M30\r\n";
  largePart += "M30\r\n";
  // Cuts the five characters of "M30\r\n", which leaves a large program that nothing closes.
  const std::string unended = large.substr(0, large.size() - 5);
  struct Case { const char* what; std::string input; std::set<std::string> names; std::string failure; };
  // In the first case the unended program at the end is again P2, so it would bear the name of a
  // part already written. That part must stay whole and the count remain 3. In the second case P2
  // breaks off at the bad bytes, and no P000002 may be left behind.
  const Case cases[] = {
      {"between small ones", "P1\r\nM30\r\n" + large + "P3\r\nM30\r\n" + unended,
       {"JOB.NC", "P000002", "P000003"}, ""},
      {"bytes that do not decode", "\xEF\xBB\xBFP1\r\nM30\r\n" + unended + "G \xC3(\r\nM30\r\n", {"JOB.NC"},
       "EEncodingError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings();
    fs::remove_all(machine_);
    const RunOutcome outcome = Run(WriteInput("JOB.NC", c.input));
    if (c.failure.empty()) {
      EXPECT_RUN(outcome, 0, "3 Dateien erzeugt.\n");
      EXPECT_EQ(largePart, Part("JOB", "P000002"));
      EXPECT_EQ("\r\nP3\r\nM30\r\n", Part("JOB", "P000003"));
    } else {
      EXPECT_EQ(1, outcome.exitCode);
      EXPECT_EQ(c.failure, ReadFailureReport(outcome.stderrText).kind) << outcome.stderrText;
    }
    EXPECT_EQ("\r\nP1\r\nM30\r\n", Part("JOB", "JOB.NC"));
    EXPECT_EQ(c.names, PartNames("JOB"));
  }
}

TEST_F(KorbelTest, PartFileThatCannotBeCreatedEndsTheRun) {
  struct Case { const char* what; void (*block)(const std::string& path); };
  // Each case prepares the path so that it cannot be created as a file. The lambdas capture
  // nothing, which lets them convert to the plain function pointer.
  const Case cases[] = {
      {"a folder", [](const std::string& path) { fs::create_directory(path); }},
      {"a read-only file",
       [](const std::string& path) {
         WriteBytes(path, "old");
         chmod(path.c_str(), 0444);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings();
    fs::remove_all(machine_);
    fs::create_directories(machine_ + "/JOB");
    const std::string blocked = machine_ + "/JOB/P000012";
    c.block(blocked);
    // P12 meets the blocked name, P1 before it must be written, and P13 after it shows that the
    // run does not go on.
    const std::string inputPath = WriteInput("JOB.NC", "P1\r\nM30\r\nP12\r\nM30\r\nP13\r\nM30\r\n");

    const RunOutcome outcome = Run(inputPath);

    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_EQ("", outcome.stdoutText);
    // The system's reason follows the fixed words, and no final message.
    const std::string message = ReportMessage(outcome, "EFCreateError");
    // rfind with position 0 tests only the start of the message, since the system's reason after
    // it varies.
    EXPECT_EQ(0u, message.rfind("Datei \"" + ProgramArg(blocked) + "\" kann nicht erstellt werden.", 0))
        << message;
    // The one line end closes the message itself. A final "Dateien erzeugt." line would add a
    // second.
    EXPECT_EQ(1, std::count(message.begin(), message.end(), '\n')) << message;
    EXPECT_EQ("\r\nP1\r\nM30\r\n", Part("JOB", "JOB.NC"));
    EXPECT_FALSE(PathExists(machine_ + "/JOB/P000013"));
  }
}

TEST_F(KorbelTest, InputInsideItsOwnOutputFolderIsNeverReplaced) {
  // machinedir/JOB/JOB.NC is both the input and the first part's name.
  WriteSettings();
  fs::create_directories(machine_ + "/JOB");
  const std::string inputPath = machine_ + "/JOB/JOB.NC";
  const std::string input = "P1\r\nG1\r\nM30\r\nP12\r\nG2\r\nM30\r\n";
  WriteBytes(inputPath, input);

  const RunOutcome outcome = Run(inputPath);

  EXPECT_EQ(1, outcome.exitCode);
  EXPECT_EQ("", outcome.stdoutText);
  // The refusal has to come before the file is opened for writing, as that would already empty the
  // input.
  EXPECT_EQ("Datei \"" + ProgramArg(inputPath) + "\" kann nicht erstellt werden. Sie ist die Eingabedatei selbst.\n",
            ReportMessage(outcome, "EFCreateError"));
  EXPECT_EQ(input, ReadBytes(inputPath));
  EXPECT_EQ((std::set<std::string>{"JOB.NC"}), PartNames("JOB"));
}

// A later part's name in the output folder leads to the input: a link to
// it or a second hard link. The run ends there; the parts before stay.
TEST_F(KorbelTest, InputUnderALaterPartNameIsNeverReplaced) {
  struct Case { const char* what; bool hardLink; };
  const Case cases[] = {{"a link to the input", false}, {"a second hard link", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings();
    // Removes the link of the case before, not the file it leads to, so the input can be written
    // anew.
    fs::remove_all(machine_);
    fs::create_directories(machine_ + "/JOB");
    const std::string input = "P1\r\nM30\r\nP12\r\nM30\r\nP13\r\nM30\r\n";
    const std::string inputPath = WriteInput("JOB.NC", input);
    const std::string partPath = machine_ + "/JOB/P000012";
    // A hard link has a path of its own and is no link to follow, so comparing names or resolving
    // links would not reveal the input. Both kinds must be recognised as the same file.
    if (c.hardLink) {
      fs::create_hard_link(inputPath, partPath);
    } else {
      fs::create_symlink(inputPath, partPath);
    }

    const RunOutcome outcome = Run(inputPath);

    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_EQ("", outcome.stdoutText);
    EXPECT_EQ("Datei \"" + ProgramArg(partPath) + "\" kann nicht erstellt werden. Sie ist die Eingabedatei selbst.\n",
              ReportMessage(outcome, "EFCreateError"));
    EXPECT_EQ(input, ReadBytes(inputPath));
    // The prepared name must still be what it was: the symbolic link not replaced by a file, the
    // hard link not turned into a link.
    EXPECT_EQ(c.hardLink, !fs::is_symlink(partPath));
    EXPECT_EQ("\r\nP1\r\nM30\r\n", Part("JOB", "JOB.NC"));
    // P000012 is the entry made above, not a part. P000013 is absent because the run ended before
    // it.
    EXPECT_EQ((std::set<std::string>{"JOB.NC", "P000012"}), PartNames("JOB"));
  }
}

TEST_F(KorbelTest, RelativeMachineDirWithMissingFirstFolderEndsTheRun) {
  // A relative directory of a single name, which does not exist in the folder korbel runs in.
  WriteBytes(settings_, "[Common]\r\nmachinedir=temp\r\n");
  const std::string inputPath = WriteInput("JOB.NC", "P1\r\nM30\r\n");

  const RunOutcome outcome = Run(inputPath);

  EXPECT_EQ(1, outcome.exitCode);
  EXPECT_EQ("", outcome.stdoutText);
  // The message itself spans two lines, and the brackets on the second are empty. ReportMessage
  // returns both, as it keeps all that follows the first line of the report.
  EXPECT_EQ("Verzeichnis kann nicht erstellt werden\n[].\n", ReportMessage(outcome, "EInOutError"));
  EXPECT_FALSE(PathExists(folder_ + "/temp"));
}

}  // namespace
