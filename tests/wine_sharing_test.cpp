// The Windows build's share modes against another Windows program that holds
// the file open: loading shares reading only, so a file open for writing
// cannot be loaded; saving shares nothing, so a file open at all cannot be
// replaced. Either way the file stays as it was. Runs only with
// NCTOOLS_WINE_BUILD set.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

class WineSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UnderWine()) GTEST_SKIP() << kRunsUnderWine;
    folder_ = MakeScratchFolder("wine_sharing");
  }
  void TearDown() override {
    if (!folder_.empty()) RemoveScratchFolder(folder_);
  }
  std::string folder_;
};

TEST_F(WineSharing, HeldFileIsNeitherLoadedNorReplaced) {
  struct Case {
    const char* what;
    const char* access;  // how file_holder opens the input
    const char* failure;
  };
  const Case cases[] = {
      {"held open for writing: the load fails", "write", "EFOpenError"},
      {"held open for reading: the save fails", "read", "EFCreateError"},
  };
  const std::string program = CopyProgram(ToolProgram("vasto"), folder_);
  const std::string input = folder_ + "/A.NC";
  const std::string before = "N1\r\nM104\r\nM80\r\nM30\r\n";  // vasto would fold the M80

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(input, before);
    const std::string release = folder_ + "/release";
    fs::remove(release);
    fs::remove(release + ".ready");
    std::future<RunOutcome> holder = std::async(std::launch::async, [&] {
      return RunTool(ToolProgram("file_holder"), {ProgramArg(input), c.access, ProgramArg(release)}, folder_);
    });
    for (int i = 0; i < 600 && !PathExists(release + ".ready"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(PathExists(release + ".ready")) << "file_holder did not open the file";

    const RunOutcome outcome = RunTool(program, {ProgramArg(input)}, folder_);
    WriteBytes(release, "");
    EXPECT_EQ(0, holder.get().exitCode);

    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_EQ(0u, outcome.stderrText.rfind(std::string("Exception ") + c.failure + " ", 0)) << outcome.stderrText;
    EXPECT_EQ("", outcome.stdoutText);
    EXPECT_EQ(before, ReadBytes(input));
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "A.NC" || name == "vasto.exe" || name.rfind("release", 0) == 0) << "left behind: " << name;
    }
  }
}

// Another program that asks for the file while a long save runs is refused
// until the new file has taken its place, so the save never meets it half
// way: the file is the old bytes or the new ones, and nothing is left beside
// it (neither the save's own file nor one of the replacing call's).
TEST_F(WineSharing, FileAskedForDuringALongSave) {
  const std::string program = CopyProgram(ToolProgram("vasto"), folder_);
  const std::string input = folder_ + "/A.NC";
  std::string before = "%\r\n";
  for (int i = 0; before.size() < (size_t{24} << 20); ++i) {
    before += i % 64 == 0 ? "M104\r\nG1 X" + std::to_string(i) + "\r\n" : "G1 X" + std::to_string(i) + "\r\n";
    if (i % 64 == 63) before += "M80\r\n";
  }
  WriteBytes(input, before);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, RunTool(program, {ProgramArg(input)}, folder_).exitCode);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string after = ReadBytes(input);

  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE("asked for after " + std::to_string(k) + "/5 of a run");
    WriteBytes(input, before);
    const std::string release = folder_ + "/release";
    fs::remove(release);
    fs::remove(release + ".ready");
    std::future<RunOutcome> save = std::async(std::launch::async, [&] {
      return RunTool(program, {ProgramArg(input)}, folder_);
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds * k / 5));
    std::future<RunOutcome> holder = std::async(std::launch::async, [&] {
      return RunTool(ToolProgram("file_holder"), {ProgramArg(input), "read", ProgramArg(release)}, folder_);
    });
    const RunOutcome outcome = save.get();
    WriteBytes(release, "");
    const int held = holder.get().exitCode;
    EXPECT_TRUE(held == 0 || held == 3) << held;
    EXPECT_TRUE(outcome.exitCode == 0 || outcome.stderrText.rfind("Exception EFCreateError ", 0) == 0 ||
                outcome.stderrText.rfind("Exception EFOpenError ", 0) == 0)
        << outcome.stderrText;
    const std::string now = ReadBytes(input);
    EXPECT_TRUE(now == before || now == after) << "neither the old nor the new bytes";
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "A.NC" || name == "vasto.exe" || name.rfind("release", 0) == 0) << "left behind: " << name;
    }
  }
}

}  // namespace
