// The Windows build's message box on a virtual screen: Wine under Xvfb shows
// it with its caption and text, centred, and a key closes it. Runs only with
// NCTOOLS_WINE_BUILD set and Xvfb and xdotool installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

std::string Which(const std::string& name) {
  for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(folder) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// An Xvfb server on a display number it picks itself; stopped on
// destruction.
class VirtualScreen {
 public:
  VirtualScreen() {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const std::string fd = std::to_string(ready[1]);
      execl(Which("Xvfb").c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
            "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualScreen() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class WineDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UnderWine()) GTEST_SKIP() << kRunsUnderWine;
    if (Which("Xvfb").empty() || Which("xdotool").empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
    folder_ = MakeScratchFolder("wine_dialog");
    // A wineserver that started without a display would hold every window
    // back; the programs here start a new one on the virtual screen.
    StopWine();
  }
  void TearDown() override {
    if (folder_.empty()) return;
    StopWine();
    RemoveScratchFolder(folder_);
  }
  std::string folder_;
};

TEST_F(WineDialog, ShowsCaptionAndTextCentredAndAKeyClosesIt) {
  VirtualScreen screen;
  ASSERT_FALSE(screen.Display().empty()) << "Xvfb did not start";
  const std::vector<std::string> env = {"DISPLAY=" + screen.Display()};

  struct Case {
    const char* what;
    std::string programName;  // the probe is copied under this name
    std::vector<std::string> args;
    std::string caption, textPattern, key;  // textPattern: the whole text, kAnyAddress for the address
    int exitCode;
  };
  const Case cases[] = {
      {"message dialog", "twin_probe.exe", {"message", "Hallo Welt: 3 Dateien erzeugt."}, "twin_probe",
       "Hallo Welt: 3 Dateien erzeugt.", "Return", 0},
      {"title from an upper-case name", "TWIN_\u00DCBER.V2.EXE", {"message", "x"}, "Twin_\u00FCber", "x",
       "Return", 0},
      {"failure report", "twin_probe.exe", {"fail", "Datei fehlt"}, "Anwendungsfehler",
       "Exception EFOpenError in Modul twin_probe.exe bei " + kAnyAddress + ".\r\nDatei fehlt.\r\n", "Escape", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string program = folder_ + "/" + c.programName;
    std::filesystem::copy_file(ToolProgram("twin_probe"), program,
                               std::filesystem::copy_options::overwrite_existing);
    std::future<RunOutcome> shown =
        std::async(std::launch::async, [&] { return RunTool(program, c.args, folder_, env); });

    // The reader waits for the dialog inside Wine and writes its text and
    // where it stands.
    const std::string report = folder_ + "/dialog.txt";
    const RunOutcome read =
        RunTool(ToolProgram("dialog_reader"), {c.caption, ProgramArg(report)}, folder_, env);
    EXPECT_EQ(0, read.exitCode) << "no dialog captioned " << c.caption;

    const RunOutcome found = RunProgram(
        "/usr/bin/timeout",
        {"60", Which("xdotool"), "search", "--sync", "--onlyvisible", "--name", "^" + c.caption + "$"}, "", env);
    const std::string window = found.stdoutText.substr(0, found.stdoutText.find('\n'));
    if (window.empty()) {
      ADD_FAILURE() << "xdotool found no window " << c.caption;
      StopWine();  // ends the program, so the run below returns
    } else {
      RunProgram(Which("xdotool"), {"key", "--window", window, c.key}, "", env);
    }

    if (shown.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << c.key << " did not close the dialog";
      StopWine();  // ends the program, so the run below returns
    }
    const RunOutcome outcome = shown.get();
    EXPECT_EQ(c.exitCode, outcome.exitCode);
    EXPECT_EQ("", outcome.stdoutText);
    EXPECT_EQ("", outcome.stderrText) << "a dialog that shows writes nothing";

    std::istringstream lines(ReadBytes(report));
    int left = 0, top = 0, right = 0, bottom = 0, areaLeft = 0, areaTop = 0, areaRight = 0, areaBottom = 0;
    lines >> left >> top >> right >> bottom >> areaLeft >> areaTop >> areaRight >> areaBottom;
    lines.ignore(1);  // the line feed after the numbers
    const std::string text(std::istreambuf_iterator<char>(lines), {});
    EXPECT_TRUE(MatchesWithAnyAddress(text, c.textPattern)) << text;
    EXPECT_GT(right - left, 0) << "no window size read";
    EXPECT_LE(std::abs((left + right) - (areaLeft + areaRight)), 4) << "not centred across";
    EXPECT_LE(std::abs((top + bottom) - (areaTop + areaBottom)), 4) << "not centred down";
  }
}

}  // namespace
