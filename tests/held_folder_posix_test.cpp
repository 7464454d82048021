// A save's folder held open from the walk on: a folder in a world-writable
// folder without the sticky bit, swapped for another user's link to a
// root-only folder after its check, redirects nothing. The swap falls
// after each step of a save in turn (the steps of platform.h called one by
// one), after a folder korbel made, and after a save that left the folder
// checked for the process; and a real korbel runs beside a second process
// that swaps its job folder in a loop.
//
// The link is handed to uid 12345 where the tests run as root (then the
// walk refuses it wherever it sees it); the racing run needs root.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kAlice = 12345;

const std::string kOld = "old bytes\r\n";
const std::string kNew = "new bytes\r\n";

class HeldFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeScratchFolder("held");
    chmod(folder_.c_str(), 0755);
  }
  void TearDown() override { RemoveScratchFolder(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // open: anyone may add and rename entries (no sticky bit); open/JOB12
  // the running user's folder, open/swap another user's link to the
  // root-only folder private.
  void LayOut() {
    fs::create_directory(Path("open"));
    chmod(Path("open").c_str(), 0777);
    fs::create_directory(Path("open/JOB12"));
    fs::create_directory(Path("private"));
    chmod(Path("private").c_str(), 0700);
    fs::create_directory_symlink(Path("private"), Path("open/swap"));
    if (geteuid() == 0) {
      ASSERT_EQ(0, lchown(Path("open/swap").c_str(), kAlice, kAlice));
    }
  }
  // What another user may do in open: JOB12 moved aside, her link put at its name.
  void Swap() {
    ASSERT_EQ(0, std::rename(Path("open/JOB12").c_str(), Path("open/moved").c_str()));
    ASSERT_EQ(0, std::rename(Path("open/swap").c_str(), Path("open/JOB12").c_str()));
  }

  std::string folder_;
};

// One save of kNew to name by the steps of platform.h, swap() called after
// the step of that number (0: after none); the steps' first failure, or ok.
platform::Result SaveBySteps(const std::string& name, int swapAfter, const std::function<void()>& swap) {
  platform::SaveFilesPtr files = platform::NewSaveFiles();
  platform::TargetFacts facts;
  int step = 0;
  const auto done = [&](platform::Result result) {
    if (++step == swapAfter) swap();
    return result;
  };
  platform::Result result = done(platform::FindTarget(*files, TextFromUtf8(name), facts));
  if (result.ok && facts.exists) result = done(platform::LockTarget(*files));
  if (result.ok) result = done(platform::OpenTemporary(*files, facts.exists ? 0600 : 0644));
  if (result.ok && facts.exists) result = done(platform::TakeOwnerAndMode(*files));
  if (result.ok) result = done(platform::WriteAll(*files, kNew.data(), kNew.size()));
  if (result.ok) result = done(platform::FlushWritten(*files));
  if (result.ok) result = done(platform::PlaceTemporary(*files, facts.exists));
  if (result.ok) platform::FlushFolder(*files);
  return result;
}

// The swap after every step of a new file's save and of a replacing one:
// the file is saved into the folder that was checked, now named moved, and
// nothing lies in private.
TEST_F(HeldFolderTest, SwapAfterEachStepOfASaveRedirectsNothing) {
  const std::string base = folder_;
  for (const bool replaces : {false, true}) {
    const int steps = replaces ? 7 : 5;
    for (int swapAfter = 1; swapAfter <= steps; ++swapAfter) {
      SCOPED_TRACE(std::string(replaces ? "a replaced file" : "a new file") + ", swapped after step " +
                   std::to_string(swapAfter));
      // A folder of its own each time: the process has checked none of them.
      folder_ = base + "/" + std::to_string(replaces) + "-" + std::to_string(swapAfter);
      fs::create_directory(folder_);
      LayOut();
      if (replaces) WriteBytes(Path("open/JOB12/P001001"), kOld);

      const platform::Result result = SaveBySteps(Path("open/JOB12/P001001"), swapAfter, [this] { Swap(); });

      EXPECT_TRUE(result.ok) << Utf8FromText(result.reason);
      EXPECT_EQ(kNew, ReadBytes(Path("open/moved/P001001")));
      EXPECT_EQ(std::set<std::string>{"P001001"}, Names(Path("open/moved")));
      EXPECT_EQ(std::set<std::string>{}, Names(Path("private")));
    }
  }
  folder_ = base;
}

// A folder made as korbel makes its output folder, and a folder that an
// earlier save checked: swapped before the next save, which goes into the
// folder held, not through the link at its name. A folder never held is
// walked, and the link refused (it is another user's) or followed.
TEST_F(HeldFolderTest, FolderHeldByTheProcessOutlastsASwap) {
  const std::string base = folder_;
  for (const bool made : {true, false}) {
    SCOPED_TRACE(made ? "made by the program" : "saved into before");
    folder_ = base + "/" + (made ? "made" : "saved");
    fs::create_directory(folder_);
    LayOut();
    if (made) {
      fs::remove(Path("open/JOB12"));
      EXPECT_TRUE(platform::CreateFolder(TextFromUtf8(Path("open/JOB12"))));
    } else {
      EXPECT_TRUE(SaveBySteps(Path("open/JOB12/P001000"), 0, [] {}).ok);
      fs::remove(Path("open/JOB12/P001000"));
    }
    Swap();

    const platform::Result result = SaveBySteps(Path("open/JOB12/P001001"), 0, [] {});

    EXPECT_TRUE(result.ok) << Utf8FromText(result.reason);
    EXPECT_EQ(kNew, ReadBytes(Path("open/moved/P001001")));
    EXPECT_EQ(std::set<std::string>{}, Names(Path("private")));
  }
  // The link itself, where no folder was held.
  folder_ = base + "/never";
  fs::create_directory(folder_);
  LayOut();
  Swap();
  const platform::Result result = SaveBySteps(Path("open/JOB12/P001001"), 0, [] {});
  EXPECT_EQ(geteuid() != 0, result.ok);
  if (geteuid() == 0) {
    EXPECT_EQ(std::set<std::string>{}, Names(Path("private")));
  }
  folder_ = base;
}

// korbel splitting a job into its folder in open while a second process
// swaps that folder with another user's link to private as fast as it can
// (one atomic exchange of the two names at a time): each run writes all its
// parts into the job folder or fails with the create failure, and no byte
// ever lands in private.
TEST_F(HeldFolderTest, KorbelBesideASwapperWritesOnlyIntoItsFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the link to another user";
  fs::create_directory(Path("bin"));
  const std::string program = CopyProgram(ToolProgram("korbel"), Path("bin"));
  WriteBytes(Path("bin/korbel.ini"), "[Common]\r\nmachinedir=" + Path("open") + "\r\n");
  std::string job = "%\r\nP1000\r\nM30\r\n";
  for (int part = 1; part <= 100; ++part) job += "P" + std::to_string(1000 + part) + "\r\nG0\r\nM30\r\n";
  WriteBytes(Path("JOB12.NC"), job);
  LayOut();
  const std::string a = Path("open/JOB12");
  const std::string b = Path("open/swap");
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
    GTEST_SKIP() << "the file system exchanges no names";
  }
  const pid_t swapper = fork();
  if (swapper == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
    for (;;) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  }
  int written = 0;
  int refused = 0;
  for (int run = 0; run < 40; ++run) {
    const RunOutcome outcome = RunTool(program, {Path("JOB12.NC")}, folder_);
    if (outcome.exitCode == 0 && outcome.stderrText == "101 Dateien erzeugt.\n") {
      ++written;
    } else {
      ++refused;
      EXPECT_EQ(1, outcome.exitCode) << outcome.stderrText;
      EXPECT_NE(std::string::npos, outcome.stderrText.find("Permission denied")) << outcome.stderrText;
    }
    EXPECT_EQ(std::set<std::string>{}, Names(Path("private"))) << "run " << run;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  // Wherever the swaps left it, the job folder holds whole parts only.
  const std::string held = fs::is_symlink(a) ? b : a;
  const std::set<std::string> parts = Names(held);
  EXPECT_EQ(written > 0 ? 101u : parts.size(), parts.size());
  for (const std::string& part : parts) {
    EXPECT_EQ(0u, ReadBytes(held + "/" + part).rfind("\r\n", 0)) << part;
  }
  std::printf("[          ] %d runs wrote their parts, %d were refused\n", written, refused);
}

}  // namespace
