// The dialogs on a real (virtual) display: a private Xvfb per test suite,
// xdotool to find a window by its caption and press a key in it.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace {

const std::string kProbe = FRAME_PROBE_PATH;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

class DialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) {
      missing_ = "Xvfb or xdotool is not installed";
      return;
    }
    // Kept loaded: GTK's start-up allocations would count as leaks once it is unloaded.
    if (void* gtk = dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE)) {
      dlclose(gtk);
    } else {
      missing_ = "libgtk-3.so.0 is not installed";
      return;
    }
    // -displayfd: Xvfb picks a free display number and writes it to fd 3.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    xvfb_ = fork();
    if (xvfb_ == 0) {
      dup2(pipeFds[1], 3);
      const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
      const int nullFd = open("/dev/null", O_WRONLY);
      dup2(nullFd, 1);
      dup2(nullFd, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeFds[1]);
    std::string number;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (!number.empty()) display_ = ":" + number;
  }

  static void TearDownTestSuite() {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  void SetUp() override {
    if (!missing_.empty()) GTEST_SKIP() << missing_;
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
  }

  // Shell command run with this suite's display.
  static int OnDisplay(const std::string& command) {
    return std::system(("export DISPLAY=" + display_ + "; " + command).c_str());
  }

  struct DialogRun {
    RunOutcome outcome;
    bool found = false;   // the window with that caption appeared and took the key
    std::string geometry;  // xdotool's WIDTH=, HEIGHT=, X=, Y= lines
  };

  // Runs program with args on the display, waits for a visible window
  // captioned exactly caption, and presses key in it.
  static DialogRun RunAndPress(const std::string& program, const std::vector<std::string>& args,
                               const std::string& caption, const std::string& key) {
    DialogRun run;
    const std::string geometryFile = std::filesystem::temp_directory_path().string() + "/nctools_geometry_" +
                                     std::to_string(getpid());
    std::thread presser([&] {
      run.found = OnDisplay("w=$(timeout 20 xdotool search --sync --onlyvisible --name '^" + caption + "$') && " +
                            "xdotool getwindowgeometry --shell $w > " + geometryFile + " && " +
                            "xdotool windowfocus --sync $w && xdotool key " + key) == 0;
    });
    std::vector<std::string> timed = {"30", program};
    timed.insert(timed.end(), args.begin(), args.end());
    run.outcome = RunProgram("/usr/bin/timeout", timed, "", {"DISPLAY=" + display_});
    presser.join();
    run.geometry = ReadBytes(geometryFile);
    std::filesystem::remove(geometryFile);
    return run;
  }

  static int GeometryValue(const std::string& geometry, const std::string& name) {
    const size_t at = geometry.find(name + "=");
    return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + name.size() + 1);
  }

  static inline std::string missing_;
  static inline std::string display_;
  static inline pid_t xvfb_ = -1;
};

// The caption comes from the program file's name: PROBE.V2.BIN shows "Probe".
TEST_F(DialogTest, MessageClosesOnEnterAndEscape) {
  const std::string folder = MakeScratchFolder("dialog");
  const std::string program = CopyProgram(kProbe, folder);
  const std::string renamed = folder + "/PROBE.V2.BIN";
  std::filesystem::rename(program, renamed);
  for (const char* key : {"Return", "Escape"}) {
    SCOPED_TRACE(key);
    const DialogRun run = RunAndPress(renamed, {"message", "Hallo Welt"}, "Probe", key);
    EXPECT_TRUE(run.found);
    EXPECT_EQ(0, run.outcome.exitCode);
    EXPECT_EQ("", run.outcome.stdoutText);
    EXPECT_EQ("", run.outcome.stderrText);
  }
  RemoveScratchFolder(folder);
}

TEST_F(DialogTest, FailureReportEndsWithOneAfterClosing) {
  const DialogRun run = RunAndPress(kProbe, {"fail", "Kein Zugriff"}, "Anwendungsfehler", "Return");
  EXPECT_TRUE(run.found);
  EXPECT_EQ(1, run.outcome.exitCode);
  EXPECT_EQ("", run.outcome.stdoutText);
  EXPECT_EQ("", run.outcome.stderrText);
}

// One long line is wrapped to half the screen width; the dialog is centred.
TEST_F(DialogTest, LongLineWrapsAndDialogIsCentred) {
  std::string message;
  for (int i = 0; i < 300; ++i) message += "Wort" + std::to_string(i) + " ";
  const DialogRun run = RunAndPress(kProbe, {"message", message}, "frame_probe", "Escape");
  ASSERT_TRUE(run.found);
  EXPECT_EQ(0, run.outcome.exitCode);
  EXPECT_EQ("", run.outcome.stderrText);
  const int width = GeometryValue(run.geometry, "WIDTH");
  const int height = GeometryValue(run.geometry, "HEIGHT");
  const int x = GeometryValue(run.geometry, "X");
  const int y = GeometryValue(run.geometry, "Y");
  // The text is at most half the screen wide; the border adds a little.
  EXPECT_LE(width, kScreenWidth / 2 + 48) << run.geometry;
  EXPECT_GE(width, kScreenWidth / 2 - 120) << run.geometry;
  EXPECT_GT(height, 200) << run.geometry;
  EXPECT_NEAR(x, (kScreenWidth - width) / 2, 2) << run.geometry;
  EXPECT_NEAR(y, (kScreenHeight - height) / 2, 2) << run.geometry;
}

}  // namespace
