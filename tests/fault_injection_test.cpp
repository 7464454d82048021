// Faults injected into real runs of the three programs: a disk that fills up
// part way through a save, a read-only target, a folder where a file should
// be, a settings file that cannot be written, an output folder that cannot be
// made, and an input too large for the line document.
//
// Each run must end the way the tools promise (the failure report and exit
// code 1, or korbel's own message), and must lose nothing: every file and
// folder that existed before is still there with the same bytes and mode, a
// link is still a link, and no temporary file stays behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// Every entry below a folder: kind, permission bits and content (bytes for
// small files; size and modification time for large ones, which are not read).
struct Entry {
  char kind = '?';  // f file, d folder, l link
  unsigned mode = 0;
  std::string content;
  bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

Tree Snapshot(const std::string& folder) {
  Tree tree;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
    const std::string path = item.path().string();
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;
    Entry entry;
    entry.mode = info.st_mode & 07777;
    if (S_ISLNK(info.st_mode)) {
      entry.kind = 'l';
      entry.content = fs::read_symlink(item.path()).string();
    } else if (S_ISDIR(info.st_mode)) {
      entry.kind = 'd';
    } else if (info.st_size > (1 << 24)) {
      entry.kind = 'f';
      entry.content = "size " + std::to_string(info.st_size) + ", modified " + std::to_string(info.st_mtim.tv_sec) +
                      "." + std::to_string(info.st_mtim.tv_nsec);
    } else {
      entry.kind = 'f';
      entry.content = ReadBytes(path);
    }
    tree[path.substr(folder.size())] = entry;
  }
  return tree;
}

// What changed between two snapshots, one line per path.
std::string Changes(const Tree& before, const Tree& after) {
  std::string out;
  for (const auto& [path, entry] : before) {
    const auto found = after.find(path);
    if (found == after.end()) {
      out += "gone: " + path + "\n";
    } else if (!(found->second == entry)) {
      out += "changed: " + path + "\n";
    }
  }
  for (const auto& [path, entry] : after) {
    if (!before.count(path)) out += "added: " + path + "\n";
  }
  return out;
}

// The failure report on standard error: the failure's kind from its first
// line, and the rest (the message with its end mark).
struct Report {
  std::string kind;
  std::string message;
};
Report ParseReport(const std::string& stderrText) {
  const ReportRead report = ReadFailureReport(stderrText);
  if (!report.found) return {"<no failure report>", stderrText};
  return {report.kind, report.rest};
}

// count numbered lines: prefix, the number, suffix, CR LF.
std::string Lines(const std::string& prefix, int count, const std::string& suffix = "") {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += prefix + std::to_string(i) + suffix + "\r\n";
  return bytes;
}

// An NC program of about 64 KiB with work for vasto.
const std::string kLongProgram = "%\r\nM104\r\n" + Lines("G1 X", 5000) + "M80\r\nM81\r\nM30\r\n";
// A figure layout of about 64 KiB with a block for lumbrant.
const std::string kLongLayout = "<layouts>\r\n<figureLayout id=\"1\"/>\r\n" + Lines("<position x=\"", 3000, "\"/>") +
                                "</layouts>\r\n";

// Far below the outputs above, far above any failure report.
constexpr long long kSmallDisk = 8192;

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("faults"); }
  void TearDown() override { RemoveScratchFolder(folder_); }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string Install(const std::string& tool) { return CopyProgram(ToolProgram(tool), folder_); }

  // Runs the tool on input and checks that the run ended with the failure
  // report for kind, its message starting with messageStart, and that the
  // folder is as before, except for the paths in added.
  void ExpectFailureLosesNothing(const std::string& tool, const std::string& input, long long sizeLimit,
                                 const std::string& kind, const std::string& messageStart,
                                 const std::set<std::string>& added = {}) {
    const std::string program = Install(tool);
    const Tree before = Snapshot(folder_);
    const RunOutcome outcome = sizeLimit > 0
                                   ? RunToolWithFileSizeLimit(program, {ProgramArg(input)}, sizeLimit, folder_)
                                   : RunTool(program, {ProgramArg(input)}, folder_);
    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_EQ("", outcome.stdoutText);
    const Report report = ParseReport(outcome.stderrText);
    EXPECT_EQ(kind, report.kind) << outcome.stderrText;
    EXPECT_EQ(0u, report.message.rfind(messageStart, 0)) << report.message;

    Tree after = Snapshot(folder_);
    for (const std::string& path : added) {
      EXPECT_EQ(1u, after.erase("/" + path)) << "missing: " << path;
    }
    EXPECT_EQ("", Changes(before, after));
  }

  std::string folder_;
};

TEST_F(FaultInjection, DiskFullWhileSavingKeepsTheOldFile) {
  struct Case {
    const char* what;
    const char* tool;
    const char* input;
    const std::string& bytes;
    const char* settings;
  };
  const Case cases[] = {
      {"vasto over its input", "vasto", "A.NC", kLongProgram, nullptr},
      {"vasto over an older A.tap", "vasto", "A.NC", kLongProgram, "[common]\r\ntest=1\r\n"},
      {"lumbrant over its input", "lumbrant", "LAYOUT.XML", kLongLayout, nullptr},
      {"lumbrant over an older LAYOUT.tap", "lumbrant", "LAYOUT.XML", kLongLayout, "[common]\r\ntest=1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveScratchFolder(folder_);
    fs::create_directory(folder_);
    WriteBytes(Path(c.input), c.bytes);
    if (c.settings != nullptr) {
      WriteBytes(Path(std::string(c.tool) + ".ini"), c.settings);
      const std::string tap = fs::path(c.input).replace_extension(".tap").string();
      WriteBytes(Path(tap), "the older result\r\n");
    }
    ExpectFailureLosesNothing(c.tool, Path(c.input), kSmallDisk, "EWriteError", "Stream-Schreibfehler.\n");
  }
}

TEST_F(FaultInjection, DiskFullThroughALinkKeepsLinkAndTarget) {
  fs::create_directory(Path("real"));
  WriteBytes(Path("real/A.NC"), kLongProgram);
  fs::create_symlink("real/A.NC", Path("A.NC"));
  ExpectFailureLosesNothing("vasto", Path("A.NC"), kSmallDisk, "EWriteError", "Stream-Schreibfehler.\n");
}

// korbel keeps the parts it wrote before the failure; an older part of the
// failing name stays as it was.
TEST_F(FaultInjection, KorbelDiskFullAtTheSecondPart) {
  WriteBytes(Path("korbel.ini"), "[Common]\r\nmachinedir=" + ProgramArg(Path("machine")) + "\r\n");
  fs::create_directories(Path("machine/JOB"));
  WriteBytes(Path("machine/JOB/P000012"), "an older part\r\n");
  WriteBytes(Path("JOB.NC"), "P1\r\nG0 X1\r\nM30\r\nP12\r\n" + Lines("G1 X", 5000) + "M30\r\n");
  ExpectFailureLosesNothing("korbel", Path("JOB.NC"), kSmallDisk, "EWriteError", "Stream-Schreibfehler.\n",
                            {"machine/JOB/JOB.NC"});
  EXPECT_EQ("\r\nP1\r\nG0 X1\r\nM30\r\n", ReadBytes(Path("machine/JOB/JOB.NC")));
}

TEST_F(FaultInjection, TargetThatCannotBeCreatedStaysAsItWas) {
  struct Case {
    const char* what;
    const char* tool;
    const char* input;
    const char* settings;
    const char* target;  // the file the save must create
    void (*block)(const std::string& target);
  };
  const auto readOnly = [](const std::string& target) {
    if (!PathExists(target)) WriteBytes(target, "an older result\r\n");
    chmod(target.c_str(), 0444);
  };
  const auto folder = [](const std::string& target) {
    fs::create_directory(target);
    WriteBytes(target + "/inside", "kept\r\n");
  };
  const Case cases[] = {
      {"vasto, read-only input", "vasto", "A.NC", nullptr, "A.NC", readOnly},
      {"vasto, A.tap is a folder", "vasto", "A.NC", "[common]\r\ntest=1\r\n", "A.tap", folder},
      {"lumbrant, read-only LAYOUT.tap", "lumbrant", "LAYOUT.XML", "[common]\r\ntest=1\r\n", "LAYOUT.tap",
       readOnly},
      {"lumbrant, LAYOUT.tap is a folder", "lumbrant", "LAYOUT.XML", "[common]\r\ntest=1\r\n", "LAYOUT.tap",
       folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveScratchFolder(folder_);
    fs::create_directory(folder_);
    WriteBytes(Path(c.input), std::string(c.tool) == "vasto" ? kLongProgram : kLongLayout);
    c.block(Path(c.target));
    if (c.settings != nullptr) WriteBytes(Path(std::string(c.tool) + ".ini"), c.settings);
    ExpectFailureLosesNothing(c.tool, Path(c.input), 0, "EFCreateError",
                              "Datei \"" + ProgramArg(Path(c.target)) + "\" kann nicht erstellt werden.");
  }
}

TEST_F(FaultInjection, KorbelPartThatIsAFolder) {
  WriteBytes(Path("korbel.ini"), "[Common]\r\nmachinedir=" + ProgramArg(Path("machine")) + "\r\n");
  fs::create_directories(Path("machine/JOB/P000012"));
  WriteBytes(Path("machine/JOB/P000012/inside"), "kept\r\n");
  WriteBytes(Path("JOB.NC"), "P1\r\nG0\r\nM30\r\nP12\r\nG1\r\nM30\r\n");
  ExpectFailureLosesNothing("korbel", Path("JOB.NC"), 0, "EFCreateError",
                            "Datei \"" + ProgramArg(Path("machine/JOB/P000012")) + "\" kann nicht erstellt werden.",
                            {"machine/JOB/JOB.NC"});
}

// A folder where korbel.ini belongs: no settings file exists, so the first
// run writes one, and that fails before any folder or part is made.
TEST_F(FaultInjection, KorbelSettingsThatCannotBeWritten) {
  fs::create_directory(Path("korbel.ini"));
  WriteBytes(Path("JOB.NC"), "P1\r\nG0\r\nM30\r\n");
  const std::string settingsName = UnderWine() ? ProgramArg(Path("korbel.ini"))
                                               : (fs::canonical(folder_) / "korbel.ini").string();
  ExpectFailureLosesNothing("korbel", Path("JOB.NC"), 0, "EIniFileException",
                            "In " + settingsName + " kann nicht geschrieben werden.\n");
}

// An output folder below a plain file cannot be made: korbel says so, writes
// nothing and ends normally.
TEST_F(FaultInjection, KorbelOutputFolderThatCannotBeMade) {
  WriteBytes(Path("plain"), "a file, not a folder\r\n");
  WriteBytes(Path("korbel.ini"), "[Common]\r\nmachinedir=" + ProgramArg(Path("plain/machine")) + "\r\n");
  WriteBytes(Path("JOB.NC"), "P1\r\nG0\r\nM30\r\n");
  const std::string program = Install("korbel");
  const Tree before = Snapshot(folder_);

  const RunOutcome outcome = RunTool(program, {ProgramArg(Path("JOB.NC"))}, folder_);

  EXPECT_EQ(0, outcome.exitCode);
  EXPECT_EQ("", outcome.stdoutText);
  EXPECT_EQ("Konnte Verzeichnis nicht erzeugen:" + ProgramArg(Path("plain/machine")) + (UnderWine() ? "\\" : "/") +
                "JOB\n0 Dateien erzeugt.\n",
            outcome.stderrText);
  EXPECT_EQ("", Changes(before, Snapshot(folder_)));
}

// A file over 2 GiB (sparse: it takes no disk) is refused before anything is
// written; it is never read in part and saved cut.
TEST_F(FaultInjection, FileTooLargeIsRefusedBeforeAnythingIsWritten) {
  for (const char* tool : {"vasto", "lumbrant", "korbel"}) {
    SCOPED_TRACE(tool);
    RemoveScratchFolder(folder_);
    fs::create_directory(folder_);
    const std::string input = Path("HUGE.NC");
    WriteBytes(input, "");
    ASSERT_EQ(0, truncate(input.c_str(), (1LL << 31) + 1));
    ExpectFailureLosesNothing(tool, input, 0, "EFOpenError",
                              "Datei " + ProgramArg(input) + " kann nicht geöffnet werden.");
  }
}

// With test=1 the input stays as it was, also when its NAME.tap is the input
// itself: the create failure comes before anything is written.
TEST_F(FaultInjection, TestModeNeverWritesOverItsInput) {
  struct Case {
    const char* what;
    const char* tool;
    const char* input;    // the argument
    const char* tapFile;  // the input's own file, which NAME.tap names
    bool link;            // input is a link to tapFile
    bool wineOnly;        // names differing in letter case only are one file on Windows
  };
  const Case cases[] = {
      {"vasto on A.tap", "vasto", "A.tap", "A.tap", false, false},
      {"lumbrant on LAYOUT.tap", "lumbrant", "LAYOUT.tap", "LAYOUT.tap", false, false},
      {"vasto on a link to A.tap", "vasto", "A.NC", "A.tap", true, false},
      {"lumbrant on a link to LAYOUT.tap", "lumbrant", "LAYOUT.XML", "LAYOUT.tap", true, false},
      {"vasto on A.TAP", "vasto", "A.TAP", "A.TAP", false, true},
  };
  for (const Case& c : cases) {
    if (c.wineOnly && !UnderWine()) continue;
    SCOPED_TRACE(c.what);
    RemoveScratchFolder(folder_);
    fs::create_directory(folder_);
    WriteBytes(Path(c.tapFile), std::string(c.tool) == "vasto" ? kLongProgram : kLongLayout);
    if (c.link) fs::create_symlink(c.tapFile, Path(c.input));
    WriteBytes(Path(std::string(c.tool) + ".ini"), "[common]\r\ntest=1\r\n");
    const std::string tapName = fs::path(c.input).replace_extension(".tap").string();
    ExpectFailureLosesNothing(
        c.tool, Path(c.input), 0, "EFCreateError",
        "Datei \"" + ProgramArg(Path(tapName)) + "\" kann nicht erstellt werden. Sie ist die Eingabedatei selbst.\n");
  }
}

// Windows takes / for \ in a path: NAME.tap goes beside the input, never to
// a name made from a folder's extension.
TEST_F(FaultInjection, TestModeWithForwardSlashesWritesBesideTheInput) {
  struct Case {
    const char* what;
    const char* tool;
    const char* input;
    const char* tap;
  };
  const Case cases[] = {
      {"vasto, folder with a dot", "vasto", "x.d/A", "x.d/A.tap"},
      {"vasto, extension replaced", "vasto", "x.d/A.NC", "x.d/A.tap"},
      {"lumbrant, folder with a dot", "lumbrant", "x.d/LAYOUT", "x.d/LAYOUT.tap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveScratchFolder(folder_);
    fs::create_directory(folder_);
    fs::create_directory(Path("x.d"));
    const bool vasto = std::string(c.tool) == "vasto";
    WriteBytes(Path(c.input), vasto ? "%\r\nM104\r\nM80\r\nM30\r\n" : "<a/>\r\n<stop/>\r\n");
    WriteBytes(Path(std::string(c.tool) + ".ini"), "[common]\r\ntest=1\r\n");
    const std::string program = Install(c.tool);
    Tree before = Snapshot(folder_);
    // The path as the user wrote it: forward slashes, behind a drive under Wine.
    const std::string slashed = (UnderWine() ? "Z:" : "") + Path(c.input);

    const RunOutcome outcome = RunTool(program, {slashed}, folder_);

    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_EQ("", outcome.stderrText);
    EXPECT_EQ(vasto ? "%\r\nM104 M180\r\nM30\r\n" : "<a>\r\n  <after>\r\n    <stop/>\r\n  </after>\r\n</a>\r\n",
              ReadBytes(Path(c.tap)));
    Tree after = Snapshot(folder_);
    EXPECT_EQ(1u, after.erase("/" + std::string(c.tap)));
    EXPECT_EQ("", Changes(before, after));
  }
}

// PrgNumberLen makes every later part name "P" and that many characters: up
// to the longest name a file system takes, parts are written; beyond it the
// part fails at once with the create failure, its name never built in full.
TEST_F(FaultInjection, KorbelPartNameLongerThanAnyFileSystemTakes) {
  struct Case {
    const char* what;
    long long numberLength;
    bool fits;
  };
  const Case cases[] = {
      {"six digits", 6, true},
      {"the longest name", 254, true},
      {"one character too long", 255, false},
      {"the largest setting", 2147483647, false},
  };
  for (const Case& c : cases) {
    // Under Wine the whole path is held to 260 characters besides.
    if (c.fits && c.numberLength > 100 && UnderWine()) continue;
    SCOPED_TRACE(c.what);
    RemoveScratchFolder(folder_);
    fs::create_directory(folder_);
    WriteBytes(Path("korbel.ini"), "[Common]\r\nmachinedir=" + ProgramArg(Path("machine")) +
                                       "\r\nPrgNumberLen=" + std::to_string(c.numberLength) + "\r\n");
    WriteBytes(Path("JOB.NC"), "P1\r\nG0\r\nM30\r\nP12\r\nG1\r\nM30\r\n");
    // The name, or its first 256 characters: the number 12 after zeros.
    const long long zeros = std::min(c.numberLength - 2, 255LL);
    const std::string name = "P" + std::string(static_cast<size_t>(zeros), '0') + "12";
    const std::string part = Path("machine/JOB/" + name.substr(0, 256));
    if (c.fits) {
      const RunOutcome outcome = RunTool(Install("korbel"), {ProgramArg(Path("JOB.NC"))}, folder_);
      EXPECT_EQ(0, outcome.exitCode);
      EXPECT_EQ("2 Dateien erzeugt.\n", outcome.stderrText);
      EXPECT_EQ("\r\nP12\r\nG1\r\nM30\r\n", ReadBytes(part));
      continue;
    }
    const auto started = std::chrono::steady_clock::now();
    ExpectFailureLosesNothing("korbel", Path("JOB.NC"), 0, "EFCreateError",
                              "Datei \"" + ProgramArg(part) + "\" kann nicht erstellt werden. Der Name hat " +
                                  std::to_string(c.numberLength + 1) +
                                  " Zeichen, mehr als ein Dateisystem erlaubt (255).\n",
                              {"machine", "machine/JOB", "machine/JOB/JOB.NC"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  }
}

// An empty machinedir names no folder: korbel says so and writes nothing,
// also where the root is a folder it could write into.
TEST_F(FaultInjection, KorbelEmptyMachineDirectory) {
  // A name no other run uses, since a fault would make a folder at the root.
  const std::string name = "NCTOOLS_EMPTY_MACHINEDIR_" + fs::path(folder_).filename().string();
  WriteBytes(Path("korbel.ini"), "[Common]\r\nmachinedir=\r\n");
  WriteBytes(Path(name + ".NC"), "P1\r\nG0\r\nM30\r\n");
  const std::string program = Install("korbel");
  const Tree before = Snapshot(folder_);

  const RunOutcome outcome = RunTool(program, {ProgramArg(Path(name + ".NC"))}, folder_);

  const bool madeAtRoot = PathExists("/" + name);
  std::error_code ignored;
  fs::remove_all("/" + name, ignored);
  EXPECT_FALSE(madeAtRoot);
  EXPECT_EQ(0, outcome.exitCode);
  EXPECT_EQ("", outcome.stdoutText);
  EXPECT_EQ("Konnte Verzeichnis nicht erzeugen:" + std::string(UnderWine() ? "\\" : "/") + name +
                "\n0 Dateien erzeugt.\n",
            outcome.stderrText);
  EXPECT_EQ("", Changes(before, Snapshot(folder_)));
}

// Runs program with the shell's redirections in closing (such as "2>&-")
// applied to it; a closed descriptor stays closed into the program.
RunOutcome RunWithClosedDescriptors(const std::string& program, const std::vector<std::string>& args,
                                    const std::string& closing, const std::string& folder) {
  std::vector<std::string> shellArgs{"-c", "exec \"$@\" " + closing, "sh", program};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  return RunProgram("/bin/sh", shellArgs, folder);
}

const char* const kClosings[] = {"2>&-", "1>&- 2>&-", "0<&- 1>&- 2>&-", "0<&-", "1>&-"};

// A program started with descriptor 0, 1 or 2 closed finds it open (on
// /dev/null) before its body runs, so no file it opens takes that place.
TEST_F(FaultInjection, StandardDescriptorsOpenAtStart) {
  if (UnderWine()) GTEST_SKIP() << "POSIX descriptors, which the Windows programs do not have: runs against the Linux build";
  for (const char* closing : kClosings) {
    SCOPED_TRACE(closing);
    EXPECT_EQ(0, RunWithClosedDescriptors(FRAME_PROBE_PATH, {"descriptors"}, closing, folder_).exitCode);
  }
}

// lumbrant's message on a large layout, with standard error closed: the
// message never reaches the saved file.
TEST_F(FaultInjection, MessageWithStandardErrorClosedStaysOutOfTheSave) {
  if (UnderWine()) GTEST_SKIP() << "POSIX descriptors, which the Windows programs do not have: runs against the Linux build";
  // The block under <a> cannot be wrapped: "something goes wrong", and the
  // file is saved as it was. 2^18 lines and more once put the message into it.
  const std::string layout = "<layouts>\r\n<a>\r\n<stop/>\r\n" + Lines("<position x=\"", 270000, "\"/>") +
                             "</layouts>\r\n";
  const std::string program = Install("lumbrant");
  for (const char* closing : kClosings) {
    SCOPED_TRACE(closing);
    WriteBytes(Path("LAYOUT.XML"), layout);
    const RunOutcome outcome = RunWithClosedDescriptors(program, {Path("LAYOUT.XML")}, closing, folder_);
    const std::string saved = ReadBytes(Path("LAYOUT.XML"));
    // The report of a failed run is lost with standard error: a second run
    // shows it; what is left of standard error and the signal say the rest.
    EXPECT_EQ(0, outcome.exitCode) << "signal " << outcome.signal << ", standard error: " << outcome.stderrText
                                   << "\nsecond run: " << RunProgram(program, {Path("LAYOUT.XML")}, folder_).stderrText;
    EXPECT_EQ(std::string::npos, saved.find("something goes wrong"));
    EXPECT_TRUE(saved == layout) << "saved " << saved.size() << " bytes of " << layout.size();
  }
}

// Names of 245 to 255 characters, the most a folder entry may have: the save
// beside the target needs no longer name than the target's own.
TEST_F(FaultInjection, LongestNamesSave) {
  struct Case {
    const char* what;
    const char* tool;
    size_t stem;  // characters before the extension
    const char* extension;
    const char* settings;
    const char* outExtension;  // the saved file's extension
  };
  const Case cases[] = {
      {"vasto over a name of 255 characters", "vasto", 252, ".NC", nullptr, ".NC"},
      {"vasto over a name of 245 characters", "vasto", 242, ".NC", nullptr, ".NC"},
      {"vasto to a NAME.tap of 255 characters", "vasto", 251, ".NC", "[common]\r\ntest=1\r\n", ".tap"},
      {"lumbrant over a name of 255 characters", "lumbrant", 251, ".XML", nullptr, ".XML"},
      {"lumbrant to a NAME.tap of 250 characters", "lumbrant", 246, ".XML", "[common]\r\ntest=1\r\n", ".tap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveScratchFolder(folder_);
    fs::create_directory(folder_);
    const std::string tool = c.tool;
    const std::string bytes = tool == "vasto" ? "%\r\nM104\r\nG1 X1\r\nM80\r\nM30\r\n"
                                              : "<a>\r\n<figureLayout id=\"1\"/>\r\n<position x=\"1\"/>\r\n</a>\r\n";
    // The result the tool gives under a short name.
    fs::create_directory(Path("short"));
    const std::string shortProgram = CopyProgram(ToolProgram(tool), Path("short"));
    WriteBytes(Path("short/A") + c.extension, bytes);
    ASSERT_EQ(0, RunTool(shortProgram, {ProgramArg(Path("short/A") + c.extension)}, Path("short")).exitCode);
    const std::string expected = ReadBytes(Path("short/A") + c.extension);
    fs::remove_all(Path("short"));

    const std::string stem(c.stem, 'n');
    const std::string input = Path(stem + c.extension);
    WriteBytes(input, bytes);
    if (c.settings != nullptr) WriteBytes(Path(tool + ".ini"), c.settings);
    const std::string program = Install(tool);
    const RunOutcome outcome = RunTool(program, {ProgramArg(input)}, folder_);
    EXPECT_EQ(0, outcome.exitCode) << outcome.stderrText;
    EXPECT_EQ("", outcome.stderrText);
    const std::string output = Path(stem + c.outExtension);
    EXPECT_EQ(expected, ReadBytes(output));
    if (c.settings != nullptr) {
      EXPECT_EQ(bytes, ReadBytes(input));
    }
    size_t entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(entry.path().string() == input || entry.path().string() == output ||
                  name == fs::path(program).filename().string() || name == tool + ".ini")
          << "left behind: " << name;
      ++entries;
    }
    EXPECT_LE(entries, 4u);
  }
}

}  // namespace
