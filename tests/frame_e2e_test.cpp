// A program on the frame run without a display: what reaches standard error
// and the exit codes. The probe's body does what its first argument says
// (tests/programs/frame_probe.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

const std::string kProbe = FRAME_PROBE_PATH;

TEST(FrameRun, MessagesReportsAndExitCodes) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    std::string stderrPattern;  // the whole of standard error, kAnyAddress for the address
  };
  const Case cases[] = {
      {"nothing to do", {}, 0, ""},
      {"message", {"message", "Hallo Welt"}, 0, "Hallo Welt\n"},
      {"message keeps its line ends", {"message", "a\r\nb"}, 0, "a\r\nb\n"},
      {"empty message", {"message", ""}, 0, "\n"},
      {"failure gets its end mark", {"fail", "Kein Zugriff"}, 1,
       "Exception EFOpenError in Modul frame_probe bei " + kAnyAddress + ".\nKein Zugriff.\n"},
      {"no second dot", {"fail", "Datei fehlt."}, 1,
       "Exception EFOpenError in Modul frame_probe bei " + kAnyAddress + ".\nDatei fehlt.\n"},
      {"empty failure message", {"fail", ""}, 1,
       "Exception EFOpenError in Modul frame_probe bei " + kAnyAddress + ".\n\n"},
      {"memory exhausted", {"oom"}, 1,
       "Exception EOutOfMemory in Modul frame_probe bei " + kAnyAddress + ".\nZu wenig Arbeitsspeicher.\n"},
      {"not a frame failure", {"throw"}, 1, "Exception Exception in Modul frame_probe bei " + kAnyAddress + ".\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunOutcome outcome = RunProgram(kProbe, c.args);
    EXPECT_EQ(c.exitCode, outcome.exitCode);
    EXPECT_EQ("", outcome.stdoutText);
    EXPECT_TRUE(MatchesWithAnyAddress(outcome.stderrText, c.stderrPattern)) << outcome.stderrText;
  }
}

// A display that cannot be reached is the same as none.
TEST(FrameRun, UnreachableDisplayFallsBackToStandardError) {
  const std::vector<std::string> unreachable = {"DISPLAY=:65000"};
  RunOutcome outcome = RunProgram(kProbe, {"message", "Hallo"}, "", unreachable);
  EXPECT_EQ(0, outcome.exitCode);
  EXPECT_EQ("Hallo\n", outcome.stderrText);
  outcome = RunProgram(kProbe, {"fail", "x"}, "", unreachable);
  EXPECT_EQ(1, outcome.exitCode);
  EXPECT_TRUE(
      MatchesWithAnyAddress(outcome.stderrText, "Exception EFOpenError in Modul frame_probe bei " + kAnyAddress + ".\nx.\n"))
      << outcome.stderrText;
}

// Argument 0 is the program file's real path, whatever name started it;
// empty words are no arguments.
TEST(FrameRun, ArgumentsFromArgv) {
  const std::string folder = MakeScratchFolder("frame_args");
  const std::string link = folder + "/probe_link";
  std::filesystem::create_symlink(kProbe, link);
  const RunOutcome outcome = RunProgram(link, {"args", "", "a b", "x\"y"});
  const std::string real = std::filesystem::canonical(kProbe).string();
  EXPECT_EQ(0, outcome.exitCode);
  EXPECT_EQ("", outcome.stdoutText);
  EXPECT_EQ("3\n[" + real + "]\n[args]\n[a b]\n[x\"y]\n[]\n", outcome.stderrText);
  RemoveScratchFolder(folder);
}

}  // namespace
