// The save ended after each of its steps in turn (save_protocol.h), on the
// real programs of either build: the tests' injection point
// NCTOOLS_KILL_AFTER_STEP=N kills the run right after the N-th step, as a
// kill -9 would (TerminateProcess on Windows). After each: the name holds
// the old bytes or the complete new ones, a second name the old ones, and
// nothing is left but a temporary of the killed run; the next run clears that temporary and leaves exactly the files it
// should. Under Wine this is the Windows build's kill sweep.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

const std::string kOld = "%\r\nM104\r\nX1\r\nM80\r\nM81\r\nY2\r\n";
const std::string kNew = "%\r\nM104 M180\r\nX1\r\nY2\r\n";
const std::string kJob = "%\r\nP1000\r\nG1 Z-1\r\nM30\r\nP1001\r\nG81 X10\r\nM30\r\n";

// A name a killed save may leave, for its next run to clear: a temporary
// (.nct.PID.N, ~nctPID-N.tmp).
bool IsTemporary(const std::string& name) { return name.rfind(".nct.", 0) == 0 || name.rfind("~nct", 0) == 0; }

struct StepCase {
  const char* what;
  const char* tool;
  std::map<std::string, std::string> before;  // in the work folder
  std::string secondName;                     // a hard link of the input ("" for none)
  std::string input;
  std::string outputs;                        // below the work folder ("" for it)
  std::map<std::string, std::string> after;   // in outputs, after a whole run
  std::map<std::string, std::string> earlier; // in outputs before the run, when they are below the work folder
};

class SaveSteps : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("save_steps"); }
  void TearDown() override { RemoveScratchFolder(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  void LayOut(const StepCase& c) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) fs::remove_all(entry.path());
    CopyProgram(ToolProgram(c.tool), folder_);
    for (const auto& [name, bytes] : c.before) WriteBytes(Path(name), bytes);
    if (!c.secondName.empty()) fs::create_hard_link(Path(c.input), Path(c.secondName));
    if (!c.earlier.empty()) fs::create_directories(Path(c.outputs));
    for (const auto& [name, bytes] : c.earlier) WriteBytes(Path(c.outputs + "/" + name), bytes);
  }

  std::string folder_;
};

TEST_F(SaveSteps, KilledAfterEveryStepLeavesOldOrNewAndTheNextRunClearsUp) {
  const std::string settings = "[Common]\r\nmachinedir=" + ProgramArg(Path("machine")) + "\r\nPrgNumberLen=6\r\n";
  std::vector<StepCase> cases = {
      {"vasto replaces its input", "vasto", {{"A.NC", kOld}}, "", "A.NC", "", {{"A.NC", kNew}}, {}},
      {"vasto writes a .tap output", "vasto", {{"A.NC", kOld}, {"vasto.ini", "[common]\r\ntest=1\r\n"}}, "",
       "A.NC", "", {{"A.NC", kOld}, {"A.tap", kNew}, {"vasto.ini", "[common]\r\ntest=1\r\n"}}, {}},
      {"korbel writes its part files", "korbel", {{"JOB.NC", kJob}, {"korbel.ini", settings}}, "", "JOB.NC",
       "machine/JOB",
       {{"JOB.NC", "\r\n%\r\nP1000\r\nG1 Z-1\r\nM30\r\n"}, {"P001001", "\r\nP1001\r\nG81 X10\r\nM30\r\n"}},
       {}},
      {"korbel replaces the part files of an earlier run", "korbel", {{"JOB.NC", kJob}, {"korbel.ini", settings}},
       "", "JOB.NC", "machine/JOB",
       {{"JOB.NC", "\r\n%\r\nP1000\r\nG1 Z-1\r\nM30\r\n"}, {"P001001", "\r\nP1001\r\nG81 X10\r\nM30\r\n"}},
       {{"JOB.NC", kOld}, {"P001001", kOld}}},
      {"vasto replaces a file with a second name", "vasto", {{"A.NC", kOld}}, "B.NC", "A.NC", "",
       {{"A.NC", kNew}, {"B.NC", kOld}}, {}},
  };
  int temporariesLeft = 0;
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string program = Path(ToolProgram(c.tool).substr(ToolProgram(c.tool).find_last_of('/') + 1));
    const std::string outputs = c.outputs.empty() ? folder_ : Path(c.outputs);
    std::set<std::string> whole;
    for (const auto& [name, bytes] : c.before) whole.insert(name);
    if (!c.secondName.empty()) whole.insert(c.secondName);
    whole.insert(program.substr(folder_.size() + 1));
    if (!c.outputs.empty()) whole.clear();
    for (const auto& [name, bytes] : c.after) whole.insert(name);

    bool ended = false;
    for (int step = 1; step < 40 && !ended; ++step) {
      SCOPED_TRACE("killed after step " + std::to_string(step));
      LayOut(c);
      const RunOutcome killed = RunTool(program, {ProgramArg(Path(c.input))}, folder_,
                                        {"NCTOOLS_KILL_AFTER_STEP=" + std::to_string(step)});
      ended = killed.exitCode == 0;
      ASSERT_NE(1, killed.exitCode) << killed.stderrText;
      const std::set<std::string> left = fs::exists(outputs) ? Names(outputs) : std::set<std::string>();
      for (const std::string& name : left) {
        if (IsTemporary(name)) {
          ++temporariesLeft;
          continue;
        }
        ASSERT_TRUE(whole.count(name)) << "left: " << name;
        if (outputs + "/" + name == program) continue;
        const std::string now = ReadBytes(outputs + "/" + name);
        const auto before = c.before.find(name);
        const auto after = c.after.find(name);
        const auto earlier = c.earlier.find(name);
        const bool old = (before != c.before.end() && now == before->second) || (name == c.secondName && now == kOld) ||
                         (earlier != c.earlier.end() && now == earlier->second);
        const bool complete = after != c.after.end() && now == after->second;
        EXPECT_TRUE(old || complete) << name << ": " << now.size() << " bytes of neither version";
      }
      const RunOutcome next = RunTool(program, {ProgramArg(Path(c.input))}, folder_);
      EXPECT_EQ(0, next.exitCode) << next.stderrText;
      EXPECT_EQ(whole, Names(outputs));
      for (const auto& [name, bytes] : c.after) EXPECT_EQ(bytes, ReadBytes(outputs + "/" + name)) << name;
    }
    EXPECT_TRUE(ended) << "the run never got past its steps";
  }
  // The Windows temporaries have names from the start: some kills leave them.
  if (UnderWine()) {
    EXPECT_GT(temporariesLeft, 0);
  }
}

// Under Wine a new server hands out the same process ids again: a run
// killed with its temporary standing, then a run under a new server, which
// has that id. Its first save into the folder takes the temporary away with
// those of gone processes (it has made none there yet), so each killed run
// leaves only its own, and the run after leaves none.
TEST_F(SaveSteps, TemporaryOfAKilledRunWithTheNextRunsIdGoes) {
  if (!UnderWine()) GTEST_SKIP() << kRunsUnderWine;
  const StepCase c = {"vasto replaces its input", "vasto", {{"A.NC", kOld}}, "", "A.NC", "", {}, {}};
  LayOut(c);
  const std::string program = Path("vasto.exe");
  const auto temporaries = [this] {
    std::set<std::string> found;
    for (const std::string& name : Names(folder_)) {
      if (IsTemporary(name)) found.insert(name);
    }
    return found;
  };
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("killed run " + std::to_string(run + 1));
    StopWine();
    // Steps 1 to 3: the target found and locked, the new file named beside it.
    const RunOutcome killed = RunTool(program, {ProgramArg(Path("A.NC"))}, folder_, {"NCTOOLS_KILL_AFTER_STEP=3"});
    EXPECT_NE(0, killed.exitCode);
    EXPECT_EQ(1u, temporaries().size());
    EXPECT_EQ(kOld, ReadBytes(Path("A.NC")));
  }
  StopWine();
  const RunOutcome next = RunTool(program, {ProgramArg(Path("A.NC"))}, folder_);
  EXPECT_EQ(0, next.exitCode) << next.stderrText;
  EXPECT_EQ(std::set<std::string>{}, temporaries());
  EXPECT_EQ(kNew, ReadBytes(Path("A.NC")));
}

}  // namespace
