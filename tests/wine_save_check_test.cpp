// The save's check of a file changed just before its load, on both builds:
// the twin probe writes files of several sizes, loads each at once and
// saves it back by each kind of save, so the check hashes the file (at
// once, or on a thread beside the write from kHashedBesideFrom on). Runs
// only with NCTOOLS_WINE_BUILD set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

const std::string kTwinProbe = TWIN_PROBE_PATH;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

class WineSaveCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UnderWine()) GTEST_SKIP() << kRunsUnderWine;
    folder_ = MakeScratchFolder("wine_save_check");
  }
  void TearDown() override {
    if (!folder_.empty()) RemoveScratchFolder(folder_);
  }
  std::string folder_;
};

// Unchanged since its load, a file written just before it is saved over by
// every kind of save, on both builds alike.
TEST_F(WineSaveCheck, FileWrittenJustBeforeItsLoadIsSavedOverUnchanged) {
  const RunOutcome native = RunProgram(kTwinProbe, {"fresh", folder_ + "/native.nc", folder_ + "/native.answers"});
  const RunOutcome windows = RunTool(ToolProgram("twin_probe"), {"fresh", ProgramArg(folder_ + "/wine.nc"),
                                                                 ProgramArg(folder_ + "/wine.answers")});
  ASSERT_EQ(0, native.exitCode) << native.stderrText;
  ASSERT_EQ(0, windows.exitCode) << windows.stderrText;
  const std::vector<std::string> nativeAnswers = Lines(ReadBytes(folder_ + "/native.answers"));
  const std::vector<std::string> wineAnswers = Lines(ReadBytes(folder_ + "/wine.answers"));
  ASSERT_EQ(12u, nativeAnswers.size());
  EXPECT_EQ(nativeAnswers, wineAnswers);
  for (const std::string& answer : wineAnswers) {
    EXPECT_EQ("same", answer.substr(answer.find(": ") + 2)) << answer;
  }
}

}  // namespace
