// Several files in one start (several_files.h), run as the programs: each
// file after ":files:" a run of its own, one message at the end, exit code 1
// when any run failed; every other command line handles argument 1 alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = "P1\r\nG0\r\nM30\r\nP12\r\nG1\r\nM30\r\n";
const std::string kFirstPart = "\r\nP1\r\nG0\r\nM30\r\n";

class SeveralFiles : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("several"); }
  void TearDown() override { RemoveScratchFolder(folder_); }

  // The tool copied into the scratch folder, with settings as given.
  std::string Tool(const std::string& name, const std::string& settings) {
    WriteBytes(folder_ + "/" + name + ".ini", settings);
    return CopyProgram(ToolProgram(name), folder_);
  }
  std::string Korbel() {
    return Tool("korbel", "[Common]\r\nmachinedir=" + ProgramArg(folder_ + "/machine") + "\r\nPrgNumberLen=6\r\n");
  }
  // NAME.NC in the scratch folder, its argument.
  std::string Input(const std::string& name, const std::string& bytes) {
    WriteBytes(folder_ + "/" + name, bytes);
    return ProgramArg(folder_ + "/" + name);
  }
  std::string Part(const std::string& base, const std::string& name) const {
    return ReadBytes(folder_ + "/machine/" + base + "/" + name);
  }

  std::string folder_;
};

// korbel on three files, the second's part file blocked by a folder: the
// first and the third are written, one message names each file's count and
// the second's failure report, exit code 1.
TEST_F(SeveralFiles, KorbelReportsEachFileInOneMessage) {
  const std::string korbel = Korbel();
  const std::vector<std::string> args = {":files:", Input("A.NC", kProgram), Input("B.NC", kProgram),
                                         Input("C.NC", kProgram)};
  fs::create_directories(folder_ + "/machine/B/B.NC");

  const RunOutcome outcome = RunTool(korbel, args, folder_);

  EXPECT_EQ(1, outcome.exitCode);
  EXPECT_EQ("", outcome.stdoutText);
  const std::string module = UnderWine() ? "korbel.exe" : "korbel";
  const std::string blocked = ProgramArg(folder_ + "/machine/B/B.NC");
  const std::string head = "A.NC: 2 Dateien erzeugt.\nB.NC: Exception EFCreateError in Modul " + module + " bei ";
  const std::string text = outcome.stderrText;
  ASSERT_GE(text.size(), head.size() + 16) << text;
  EXPECT_TRUE(MatchesWithAnyAddress(text.substr(0, head.size() + 16), head + kAnyAddress)) << text;
  const std::string rest = text.substr(head.size() + 16);
  const std::string second = ".\nDatei \"" + blocked + "\" kann nicht erstellt werden. ";
  EXPECT_EQ(0u, rest.rfind(second, 0)) << text;
  const std::string tail = ".\nC.NC: 2 Dateien erzeugt.\n";
  ASSERT_GE(rest.size(), second.size() + tail.size()) << text;
  EXPECT_EQ(tail, rest.substr(rest.size() - tail.size())) << text;
  EXPECT_EQ(std::string::npos, rest.substr(second.size(), rest.size() - second.size() - tail.size()).find('\n'))
      << text;
  EXPECT_EQ(kFirstPart, Part("A", "A.NC"));
  EXPECT_EQ(kFirstPart, Part("C", "C.NC"));
  EXPECT_EQ("\r\nP12\r\nG1\r\nM30\r\n", Part("C", "P000012"));
}

TEST_F(SeveralFiles, KorbelWithoutFailuresEndsWithExitCodeZero) {
  const std::string korbel = Korbel();
  const RunOutcome outcome =
      RunTool(korbel, {":files:", Input("A.NC", kProgram), ProgramArg(folder_ + "/MISSING.NC"), Input("C.NC", "G0\r\nM30\r\n")},
              folder_);
  EXPECT_EQ(0, outcome.exitCode);
  EXPECT_EQ("", outcome.stdoutText);
  EXPECT_EQ("A.NC: 2 Dateien erzeugt.\nMISSING.NC: File not Found:" + ProgramArg(folder_ + "/MISSING.NC") +
                "\nC.NC: 1 Dateien erzeugt.\n",
            outcome.stderrText);
}

// vasto and lumbrant show nothing of their own: only a failure is shown, and
// the files after it are handled still.
TEST_F(SeveralFiles, QuietToolsShowOnlyFailures) {
  struct Case {
    const char* tool;
    std::string input, output;
  };
  const Case cases[] = {
      {"vasto", "%\r\nM104\r\nM80\r\n", "%\r\nM104 M180\r\n"},
      {"lumbrant", "<a>\r\n  <figureLayout id=\"7\"/>\r\n  <stop/>\r\n</a>\r\n",
       "<a>\r\n  <figureLayout id=\"7\">\r\n    <after>\r\n      <stop/>\r\n    </after>\r\n  </figureLayout>\r\n</a>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // test=1 writes NAME.tap beside each input; B.tap is a folder.
    const std::string tool = Tool(c.tool, "[common]\r\ntest=1\r\n");
    fs::create_directory(folder_ + "/B.tap");
    const std::vector<std::string> args = {":files:", Input("A.NC", c.input), Input("B.NC", c.input),
                                           Input("C.NC", c.input)};

    RunOutcome outcome = RunTool(tool, args, folder_);

    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_EQ(0u, outcome.stderrText.rfind("B.NC: Exception EFCreateError in Modul ", 0)) << outcome.stderrText;
    EXPECT_EQ(std::string::npos, outcome.stderrText.find("A.NC:")) << outcome.stderrText;
    EXPECT_EQ(std::string::npos, outcome.stderrText.find("C.NC:")) << outcome.stderrText;
    EXPECT_EQ(c.output, ReadBytes(folder_ + "/A.tap"));
    EXPECT_EQ(c.output, ReadBytes(folder_ + "/C.tap"));

    fs::remove(folder_ + "/B.tap");
    outcome = RunTool(tool, args, folder_);
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_EQ("", outcome.stderrText);
    EXPECT_EQ(c.output, ReadBytes(folder_ + "/B.tap"));
  }
}

// Without the marker first, argument 1 is the file and the rest is ignored.
TEST_F(SeveralFiles, EveryOtherCommandLineHandlesArgumentOneAlone) {
  const std::string korbel = Korbel();
  const std::string a = Input("A.NC", kProgram);
  const std::string b = Input("B.NC", kProgram);
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"two files", {a, b}},
      {"the marker second", {a, ":files:", b}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_ + "/machine");
    const RunOutcome outcome = RunTool(korbel, c.args, folder_);
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_EQ("2 Dateien erzeugt.\n", outcome.stderrText);
    EXPECT_EQ(kFirstPart, Part("A", "A.NC"));
    EXPECT_FALSE(PathExists(folder_ + "/machine/B"));
  }
}

// A file named like the marker is a file (no such name exists on Windows).
TEST_F(SeveralFiles, FileNamedLikeTheMarkerIsAFile) {
  if (UnderWine()) GTEST_SKIP() << "no file can be named :files: on Windows";
  const std::string korbel = Korbel();
  WriteBytes(folder_ + "/:files:", kProgram);
  const RunOutcome outcome = RunTool(korbel, {":files:", Input("A.NC", kProgram)}, folder_);
  EXPECT_EQ(0, outcome.exitCode);
  EXPECT_EQ("2 Dateien erzeugt.\n", outcome.stderrText);
  EXPECT_EQ(kFirstPart, Part(":files:", ":files:"));
  EXPECT_FALSE(PathExists(folder_ + "/machine/A"));
}

}  // namespace
