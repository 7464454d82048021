// The save as the real programs make it, killed at every system call in
// turn (strace's fault injection: the n-th call of one kind delivers
// SIGKILL), for each kind of file a tool writes: a replaced input, an input
// with a second hard link, a .tap output, korbel's part files and its first
// settings file. After each kill: the name holds the old bytes or the
// complete new ones, and a second name the old ones. Then the next run: it
// clears what the kill left, and the folder holds exactly the files it
// should.
//
// Also: a writer that waits for the load's read lock to go and rewrites the
// file keeps its bytes, and two tools on one file never both succeed over
// each other's change.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// The kinds of system call that change what is on disk (or let go of a
// lock): a kill before each of them, and the run's end, meet every state
// the disk can be in; a kill at a call that only looks is one of those.
constexpr const char* kSweptCalls =
    "openat,close,write,pwrite64,fsync,ftruncate,fchown,fchmod,fsetxattr,fremovexattr,linkat,renameat,unlinkat,"
    "sync_file_range,syncfs";

bool HaveStrace() { return PathExists("/usr/bin/strace"); }

// How often each swept call is made by a run of program with args.
std::map<std::string, int> CallCounts(const std::string& program, const std::vector<std::string>& args,
                                      const std::string& folder) {
  const std::string log = folder + "/../strace.log";
  std::vector<std::string> words = {"-f", "-qq", "-o", log, "-e", std::string("trace=") + kSweptCalls, program};
  words.insert(words.end(), args.begin(), args.end());
  RunProgram("/usr/bin/strace", words, folder);
  std::map<std::string, int> counts;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string pid, call;
    words >> pid >> call;
    const size_t paren = call.find('(');
    if (paren != std::string::npos) ++counts[call.substr(0, paren)];
  }
  fs::remove(log);
  return counts;
}

// program run under strace, killed at the n-th call of that kind.
void RunKilledAt(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                 const std::string& call, int n) {
  std::vector<std::string> words = {"-f",  "-qq", "-o", "/dev/null", "-e", "trace=" + call,
                                    "-e",  "inject=" + call + ":signal=KILL:when=" + std::to_string(n), program};
  words.insert(words.end(), args.begin(), args.end());
  RunProgram("/usr/bin/strace", words, folder);
}

bool IsDebrisAllowedAfterAKill(const std::string& name) {
  // A temporary named for its last moment.
  return name.rfind(".nct.", 0) == 0;
}

class SaveCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveStrace()) GTEST_SKIP() << "needs strace";
    root_ = MakeScratchFolder("save_crash");
    folder_ = root_ + "/work";
  }
  void TearDown() override {
    if (!root_.empty()) RemoveScratchFolder(root_);
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  std::string root_;
  std::string folder_;
};

// One kind of file a save writes: how to lay out the folder, what the run
// is, and what is allowed at each name after a kill and after the next run.
struct SweepCase {
  const char* what;
  const char* tool;
  std::map<std::string, std::string> before;  // name -> bytes, beside the program
  std::vector<std::string> links;             // names made a second link of the first file
  std::string argument;                       // below the folder
  std::map<std::string, std::string> after;   // name -> bytes the run leaves
  std::string watched;                        // the folder below the work folder that holds the outputs ("" for it)
  std::map<std::string, std::string> earlier; // in watched before the run: outputs of an earlier run
};

const std::string kOld = "%\r\nM104\r\nX1\r\nM80\r\nM81\r\nY2\r\n";
const std::string kNew = "%\r\nM104 M180\r\nX1\r\nY2\r\n";
const std::string kJob = "%\r\nP1000\r\nG1 Z-1\r\nM30\r\nP1001\r\nG81 X10\r\nM30\r\n";

std::vector<SweepCase> Cases(const std::string& folder) {
  const std::string settings = "[Common]\r\nmachinedir=" + folder + "/machine\r\nPrgNumberLen=6\r\n";
  return {
      {"vasto replaces its input", "vasto", {{"A.NC", kOld}}, {}, "A.NC", {{"A.NC", kNew}}, "", {}},
      {"vasto replaces a file with a second name", "vasto", {{"A.NC", kOld}}, {"B.NC"}, "A.NC",
       {{"A.NC", kNew}, {"B.NC", kOld}}, "", {}},
      {"vasto writes a .tap output", "vasto", {{"A.NC", kOld}, {"vasto.ini", "[common]\r\ntest=1\r\n"}}, {}, "A.NC",
       {{"A.NC", kOld}, {"A.tap", kNew}, {"vasto.ini", "[common]\r\ntest=1\r\n"}}, "", {}},
      {"korbel writes its part files", "korbel", {{"JOB.NC", kJob}, {"korbel.ini", settings}}, {}, "JOB.NC",
       {{"JOB.NC", "\r\n%\r\nP1000\r\nG1 Z-1\r\nM30\r\n"}, {"P001001", "\r\nP1001\r\nG81 X10\r\nM30\r\n"}},
       "machine/JOB", {}},
      {"korbel replaces the part files of an earlier run", "korbel", {{"JOB.NC", kJob}, {"korbel.ini", settings}}, {},
       "JOB.NC",
       {{"JOB.NC", "\r\n%\r\nP1000\r\nG1 Z-1\r\nM30\r\n"}, {"P001001", "\r\nP1001\r\nG81 X10\r\nM30\r\n"}},
       "machine/JOB", {{"JOB.NC", kOld}, {"P001001", kOld}}},
  };
}

void LayOut(const SweepCase& c, const std::string& folder, const std::string& program) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(program, folder + "/" + c.tool);
  for (const auto& [name, bytes] : c.before) WriteBytes(folder + "/" + name, bytes);
  for (const std::string& link : c.links) fs::create_hard_link(folder + "/" + c.before.begin()->first, folder + "/" + link);
  if (!c.earlier.empty()) fs::create_directories(folder + "/" + c.watched);
  for (const auto& [name, bytes] : c.earlier) WriteBytes(folder + "/" + c.watched + "/" + name, bytes);
}

// What the folder of outputs should list after a complete run.
std::set<std::string> Expected(const SweepCase& c) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : c.after) names.insert(name);
  if (c.watched.empty()) {
    names.insert(c.tool);
    for (const auto& [name, bytes] : c.before) names.insert(name);
    for (const std::string& link : c.links) names.insert(link);
  }
  return names;
}

TEST_F(SaveCrash, KilledAtEveryCallLeavesOldOrNewAndTheNextRunCleansUp) {
  for (const SweepCase& c : Cases(folder_)) {
    SCOPED_TRACE(c.what);
    const std::string program = ToolProgram(c.tool);
    LayOut(c, folder_, program);
    const std::string tool = Path(c.tool);
    const std::vector<std::string> args = {Path(c.argument)};
    const std::map<std::string, int> counts = CallCounts(tool, args, folder_);
    ASSERT_FALSE(counts.empty());
    const std::string outputs = c.watched.empty() ? folder_ : Path(c.watched);
    int kills = 0;
    for (const auto& [call, count] : counts) {
      for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE(call + " #" + std::to_string(n));
        LayOut(c, folder_, program);
        RunKilledAt(tool, args, folder_, call, n);
        ++kills;
        const std::set<std::string> left = fs::exists(outputs) ? Names(outputs) : std::set<std::string>();
        for (const std::string& name : left) {
          const auto after = c.after.find(name);
          const auto before = c.before.find(name);
          if (after == c.after.end() && before == c.before.end()) {
            EXPECT_TRUE(Expected(c).count(name) || IsDebrisAllowedAfterAKill(name)) << "left: " << name;
            continue;
          }
          const std::string now = ReadBytes(outputs + "/" + name);
          const auto earlier = c.earlier.find(name);
          const bool old = (before != c.before.end() && now == before->second) ||
                           (earlier != c.earlier.end() && now == earlier->second);
          const bool complete = after != c.after.end() && now == after->second;
          const bool linked = std::find(c.links.begin(), c.links.end(), name) != c.links.end();
          EXPECT_TRUE(old || complete || (linked && now == kOld))
              << name << " holds " << now.size() << " bytes of neither version";
        }
        // The next run does the save again and leaves nothing else.
        const RunOutcome next = RunProgram(tool, args, folder_);
        EXPECT_EQ(0, next.exitCode) << next.stderrText;
        EXPECT_EQ(Expected(c), Names(outputs));
        for (const auto& [name, bytes] : c.after) EXPECT_EQ(bytes, ReadBytes(outputs + "/" + name)) << name;
      }
    }
    EXPECT_GT(kills, 20);
  }
}

// korbel's first run writes its settings file, a key at a time: killed at
// any call, the file is missing or holds each key whole, and the next run
// keeps what is there (the file is only created when missing) or writes it.
TEST_F(SaveCrash, FirstSettingsFileIsMissingOrWhole) {
  const std::string program = ToolProgram("korbel");
  const std::string job = "SWEEP" + std::to_string(getpid());
  const std::string parts = "/tmp/" + job;
  const auto layOut = [&] {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy_file(program, Path("korbel"));
    WriteBytes(Path(job + ".NC"), kJob);
  };
  layOut();
  const std::vector<std::string> args = {Path(job + ".NC")};
  const std::map<std::string, int> counts = CallCounts(Path("korbel"), args, folder_);
  const std::string whole = ReadBytes(Path("korbel.ini"));
  const std::string firstKey = "[Common]\r\nmachinedir=/tmp\r\n";
  ASSERT_EQ(0u, whole.rfind(firstKey, 0));
  for (const auto& [call, count] : counts) {
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(call + " #" + std::to_string(n));
      layOut();
      RunKilledAt(Path("korbel"), args, folder_, call, n);
      const std::string left = PathExists(Path("korbel.ini")) ? ReadBytes(Path("korbel.ini")) : whole;
      EXPECT_TRUE(left == whole || left == firstKey) << left;
      EXPECT_EQ(0, RunProgram(Path("korbel"), args, folder_).exitCode);
      EXPECT_EQ(left, ReadBytes(Path("korbel.ini")));
      // A run that only reads the settings saves nothing beside them, so a
      // temporary of the killed run waits there for the next save.
      std::set<std::string> names = Names(folder_);
      std::erase_if(names, IsDebrisAllowedAfterAKill);
      EXPECT_EQ((std::set<std::string>{"korbel", "korbel.ini", job + ".NC"}), names);
    }
  }
  fs::remove_all(parts);
}

// ---------------------------------------------------------------------------
// Power: what is flushed before a name is given and before a run reports

// The calls of a run that flush or name files, or write its message, in
// their order (strace's log lines, the pid cut off).
std::vector<std::string> FlushesAndNames(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& folder) {
  const std::string log = folder + "/../flushes.log";
  std::vector<std::string> words = {"-f", "-qq", "-o", log, "-e", "trace=fsync,fdatasync,syncfs,linkat,renameat,write",
                                    program};
  words.insert(words.end(), args.begin(), args.end());
  RunProgram("/usr/bin/strace", words, folder);
  std::vector<std::string> calls;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    // strace pads the pid to a width of its own: the call starts after the blanks.
    const size_t call = line.find_first_not_of(' ', line.find(' '));
    if (call != std::string::npos && line.find("resumed>") == std::string::npos) calls.push_back(line.substr(call));
  }
  fs::remove(log);
  return calls;
}

std::string Joined(const std::vector<std::string>& calls) {
  std::string text;
  for (const std::string& call : calls) text += call + "\n";
  return text;
}

bool IsFlush(const std::string& call) {
  return call.rfind("fsync(", 0) == 0 || call.rfind("fdatasync(", 0) == 0 || call.rfind("syncfs(", 0) == 0;
}
bool GivesName(const std::string& call, const std::string& name) {
  return (call.rfind("linkat(", 0) == 0 || call.rfind("renameat(", 0) == 0) &&
         call.find("\"" + name + "\"") != std::string::npos;
}

// A single output (a replaced input, a new .tap, a first settings file, a
// part that replaces bytes) is flushed before it takes its name, and its
// folder after; korbel's new parts are all flushed after their names and
// before its message.
TEST_F(SaveCrash, OutputsReachTheDiskBeforeTheirNamesAndTheRunsMessage) {
  const std::string settings = "[Common]\r\nmachinedir=" + folder_ + "/machine\r\nPrgNumberLen=6\r\n";
  // Without settings korbel writes its parts below /tmp: a name of this run's own.
  const std::string job = "FLUSH" + std::to_string(getpid());
  struct Case {
    const char* what;
    const char* tool;
    std::map<std::string, std::string> before;
    std::string argument;
    std::vector<std::string> single;  // outputs each flushed before and after their name
    std::vector<std::string> batch;   // outputs flushed once all have their names, before the message
    bool earlier = false;             // the parts of an earlier run are there
  };
  const std::vector<Case> cases = {
      {"vasto replaces its input", "vasto", {{"A.NC", kOld}}, "A.NC", {"A.NC"}, {}},
      {"vasto writes a new .tap", "vasto", {{"A.NC", kOld}, {"vasto.ini", "[common]\r\ntest=1\r\n"}}, "A.NC",
       {"A.tap"}, {}},
      {"korbel writes its first settings file", "korbel", {{job + ".NC", "P1\r\nM30\r\n"}}, job + ".NC",
       {"korbel.ini"}, {}},
      {"korbel writes new parts", "korbel", {{"JOB.NC", kJob}, {"korbel.ini", settings}}, "JOB.NC", {},
       {"JOB.NC", "P001001"}},
      {"korbel replaces the parts of an earlier run", "korbel", {{"JOB.NC", kJob}, {"korbel.ini", settings}},
       "JOB.NC", {"JOB.NC", "P001001"}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> earlier;
    if (c.earlier) earlier = {{"JOB.NC", kOld}, {"P001001", kOld}};
    LayOut(SweepCase{c.what, c.tool, c.before, {}, c.argument, {}, "machine/JOB", earlier}, folder_,
           ToolProgram(c.tool));
    const std::vector<std::string> calls = FlushesAndNames(Path(c.tool), {Path(c.argument)}, folder_);
    ASSERT_FALSE(calls.empty());
    for (const std::string& name : c.single) {
      SCOPED_TRACE(name);
      const auto named = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) { return GivesName(call, name); });
      ASSERT_NE(calls.end(), named) << Joined(calls);
      // A replacing save names its new file for a moment before the rename.
      auto before = named;
      while (before != calls.begin() && (before - 1)->rfind("linkat(", 0) == 0 &&
             (before - 1)->find("\".nct.") != std::string::npos) {
        --before;
      }
      EXPECT_TRUE(before != calls.begin() && IsFlush(*(before - 1))) << *named << " after " << *(before - 1);
      EXPECT_TRUE(named + 1 != calls.end() && IsFlush(*(named + 1))) << "no flush of the folder after " << *named;
    }
    if (!c.batch.empty()) {
      auto last = calls.begin();
      for (const std::string& name : c.batch) {
        const auto named = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) { return GivesName(call, name); });
        ASSERT_NE(calls.end(), named) << name;
        last = std::max(last, named);
      }
      const auto message = std::find_if(last, calls.end(), [](const std::string& call) {
        return call.rfind("write(2, ", 0) == 0;
      });
      ASSERT_NE(calls.end(), message) << "no message after the last part";
      EXPECT_TRUE(std::any_of(last, message, [](const std::string& call) { return IsFlush(call); }))
          << "nothing flushed between the last part's name and the message";
    }
  }
  fs::remove_all("/tmp/" + job);
}

// ---------------------------------------------------------------------------
// Other programs on the same file

// A program of size bytes whose M80 lines vasto folds and whose <stop/>
// lumbrant wraps: each tool changes it, and the two changes add up.
std::string SharedProgram(size_t size) {
  std::string bytes = "%\r\n<a/>\r\n<stop/>\r\nM104\r\nM80\r\n";
  while (bytes.size() < size) bytes += "G1 X1000000 Y1\r\n";
  return bytes + "M30\r\n";
}

class SaveAgainstOthers : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("save_others"); }
  void TearDown() override { RemoveScratchFolder(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // What tool makes of bytes, in a folder of its own.
  std::string ResultOf(const std::string& tool, const std::string& bytes) {
    const std::string aside = Path("aside");
    fs::create_directories(aside);
    const std::string program = CopyProgram(ToolProgram(tool), aside);
    WriteBytes(aside + "/A.NC", bytes);
    RunProgram(program, {aside + "/A.NC"}, aside);
    const std::string result = ReadBytes(aside + "/A.NC");
    fs::remove_all(aside);
    return result;
  }

  std::string folder_;
};

// Waits until a load holds its read lock on path, then takes the write lock
// the moment the load lets go, rewrites the file whole and lets go itself.
// false when no load was seen within the time given.
bool RewriteRightAfterTheLoad(const std::string& path, const std::string& bytes, double seconds) {
  const int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < end) {
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    seen = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_RDLCK;
  }
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool locked = seen && fcntl(fd, F_OFD_SETLKW, &lock) == 0;
  // On a loaded machine the tool can reach its save and put its new file in
  // place before this thread runs again; the lock then comes on a file that
  // no longer has the name, and this round shows nothing.
  struct stat held;
  struct stat named;
  const bool stillNamed = locked && fstat(fd, &held) == 0 && held.st_nlink > 0 && stat(path.c_str(), &named) == 0 &&
                          named.st_ino == held.st_ino && named.st_dev == held.st_dev;
  const bool rewritten = stillNamed && ftruncate(fd, 0) == 0 &&
                         pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
                         fsync(fd) == 0;
  close(fd);
  return rewritten;
}

// The other program changes the file between the load and the save: the
// save fails with the create failure, and its bytes stay.
TEST_F(SaveAgainstOthers, WriterRightAfterTheLoadKeepsItsBytes) {
  const std::string input = SharedProgram(size_t{24} << 20);
  const std::string theirs = "%\r\nG1 X2\r\nM30\r\n";
  for (const char* tool : {"vasto", "lumbrant"}) {
    SCOPED_TRACE(tool);
    const std::string program = CopyProgram(ToolProgram(tool), folder_);
    int caught = 0;
    // Three rounds that show the change, out of at most ten.
    for (int round = 0; round < 10 && caught < 3; ++round) {
      WriteBytes(Path("A.NC"), input);
      bool rewritten = false;
      std::thread other([&] { rewritten = RewriteRightAfterTheLoad(Path("A.NC"), theirs, 20.0); });
      const RunOutcome outcome = RunProgram(program, {Path("A.NC")}, folder_);
      other.join();
      if (!rewritten) continue;
      ++caught;
      EXPECT_EQ(1, outcome.exitCode);
      EXPECT_EQ("EFCreateError", FailureKind(outcome.stderrText)) << outcome.stderrText;
      EXPECT_EQ(theirs, ReadBytes(Path("A.NC")));
      EXPECT_EQ((std::set<std::string>{"A.NC", tool}), Names(folder_));
    }
    EXPECT_GT(caught, 0) << "the load was never seen";
    fs::remove(program);
  }
}

// vasto and lumbrant on one file a moment apart, many times: when both end
// well, the file holds both changes; else the one that failed reports it
// and the file holds the other's result. Never a change silently lost.
TEST_F(SaveAgainstOthers, TwoToolsOnOneFileNeverLoseAChangeSilently) {
  const std::string input = SharedProgram(size_t{1} << 20);
  const std::string byVasto = ResultOf("vasto", input);
  const std::string byLumbrant = ResultOf("lumbrant", input);
  const std::set<std::string> both = {ResultOf("vasto", byLumbrant), ResultOf("lumbrant", byVasto)};
  const std::string vasto = CopyProgram(ToolProgram("vasto"), folder_);
  const std::string lumbrant = CopyProgram(ToolProgram("lumbrant"), folder_);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WriteBytes(Path("A.NC"), input);
    RunOutcome first;
    RunOutcome second;
    std::thread one([&] { first = RunProgram(vasto, {Path("A.NC")}, folder_); });
    // Mostly overlapping, now and then one after the other.
    std::this_thread::sleep_for(std::chrono::microseconds(round % 10 == 9 ? 60000 : 250 * (round % 8)));
    std::thread two([&] { second = RunProgram(lumbrant, {Path("A.NC")}, folder_); });
    one.join();
    two.join();
    const std::string now = ReadBytes(Path("A.NC"));
    if (first.exitCode == 0 && second.exitCode == 0) {
      EXPECT_TRUE(both.count(now)) << "both ended well, but one change is missing";
    } else {
      EXPECT_TRUE(both.count(now) || now == byVasto || now == byLumbrant);
      for (const RunOutcome* failed : {&first, &second}) {
        if (failed->exitCode == 0) continue;
        EXPECT_EQ(1, failed->exitCode);
        const std::string kind = FailureKind(failed->stderrText);
        EXPECT_TRUE(kind == "EFCreateError" || kind == "EFOpenError") << failed->stderrText;
      }
    }
  }
}

}  // namespace
