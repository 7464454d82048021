// What a crash, another program or another user can do to the files of the
// real programs on POSIX: a pipe or device as the input or the settings
// file, an input cut short or rewritten while a tool runs, a writer that
// takes the write lock during a save, a shared file of another owner or
// with a second name, links and folders that another user put into a
// world-writable folder, a save ended by a signal or killed, and the
// permission bits of new outputs.
//
// Tests that need a second user run as root and hand the tool to uid 12347
// through setpriv; without root they are skipped.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "posix/temporary_files.h"
#include "save_protocol.h"
#include "test_util.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A real program run in the background, so a test can act while it runs.
class Background {
 public:
  Background(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    char errName[] = "/tmp/nctools_bg_err_XXXXXX";
    errFd_ = mkstemp(errName);
    unlink(errName);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0) envp.push_back(*e);
    }
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // The signals a terminal or a service manager sends end the program
      // the way they do by default, whatever the test runner set.
      for (const int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
      const int nothing = open("/dev/null", O_RDWR);
      dup2(nothing, 0);
      dup2(nothing, 1);
      dup2(errFd_, 2);
      if (chdir(folder.c_str()) != 0) _exit(126);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }
  ~Background() {
    if (!ended_) Wait(0.0);
    if (errFd_ >= 0) close(errFd_);
  }
  pid_t Pid() const { return pid_; }

  // Waits for the end at most seconds long, then kills the program.
  RunOutcome Wait(double seconds = 60.0) {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        timedOut_ = true;
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Ended(status);
  }
  // Waits for the end however long it takes; a run that never ends is left
  // to the test runner's own limit.
  RunOutcome WaitForEnd() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return Ended(status);
  }
  bool TimedOut() const { return timedOut_; }
  int Signal() const { return signal_; }

 private:
  // The outcome of the ended program from its wait status.
  RunOutcome Ended(int status) {
    RunOutcome outcome;
    ended_ = true;
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
    lseek(errFd_, 0, SEEK_SET);
    char buffer[4096];
    ssize_t got;
    while ((got = read(errFd_, buffer, sizeof buffer)) > 0) outcome.stderrText.append(buffer, static_cast<size_t>(got));
    return outcome;
  }

  pid_t pid_ = -1;
  int errFd_ = -1;
  bool ended_ = false;
  bool timedOut_ = false;
  int signal_ = 0;
};

struct Owner {
  uid_t uid = 0;
  gid_t gid = 0;
  unsigned mode = 0;
  nlink_t links = 0;
  ino_t inode = 0;
};
Owner OwnerOf(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return {};
  return {info.st_uid, info.st_gid, static_cast<unsigned>(info.st_mode & 07777), info.st_nlink, info.st_ino};
}

// An NC program of at least size bytes with work for vasto all along: an M80
// folded into the M104 above it every 64 lines. letter varies the bytes but
// not the size.
std::string BigProgram(size_t size, char letter) {
  std::string bytes = "%\r\n";
  bytes.reserve(size + 64);
  char line[40];
  for (int i = 0; bytes.size() < size; ++i) {
    if (i % 64 == 0) bytes += "M104\r\n";
    std::snprintf(line, sizeof line, "G1 %c%07d Y1\r\n", letter, i);
    bytes += line;
    if (i % 64 == 63) bytes += "M80\r\n";
  }
  return bytes + "M30\r\n";
}

const std::string kSmallProgram = "%\r\nM104\r\nG1 X1\r\nM80\r\nM81\r\nM30\r\n";
const std::string kSmallLayout = "<layouts>\r\n<figureLayout id=\"1\"/>\r\n<position x=\"1\"/>\r\n</layouts>\r\n";

// A uid and gid no account uses, for another user; kGroup is a group both
// users share.
constexpr uid_t kAlice = 12345;
constexpr gid_t kShop = 12346;
constexpr uid_t kBob = 12347;
constexpr gid_t kElsewhere = 12350;

class Hardening : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeScratchFolder("hardening");
    // Other users reach the program copies and the folders below.
    chmod(folder_.c_str(), 0755);
  }
  void TearDown() override { RemoveScratchFolder(folder_); }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string Install(const std::string& tool) { return CopyProgram(ToolProgram(tool), folder_); }

  // The bytes tool makes of input (vasto, lumbrant: the file saved over it),
  // from a run in a folder of its own.
  std::string ResultOf(const std::string& tool, const std::string& input, const std::string& name = "A.NC") {
    const std::string reference = Path("reference");
    fs::create_directory(reference);
    const std::string program = CopyProgram(ToolProgram(tool), reference);
    WriteBytes(reference + "/" + name, input);
    const RunOutcome outcome = RunTool(program, {reference + "/" + name}, reference);
    EXPECT_EQ(0, outcome.exitCode) << outcome.stderrText;
    const std::string result = ReadBytes(reference + "/" + name);
    fs::remove_all(reference);
    return result;
  }

  // How long a whole run of program on input takes here, input restored after.
  double RunSeconds(const std::string& program, const std::string& input, const std::string& bytes) {
    WriteBytes(input, bytes);
    const Clock::time_point start = Clock::now();
    Background run(program, {input}, folder_);
    EXPECT_EQ(0, run.Wait().exitCode);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    WriteBytes(input, bytes);
    return seconds;
  }

  std::string folder_;
};

// Waits the given part of seconds.
void SleepSeconds(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// ---------------------------------------------------------------------------
// Files that are not regular files

// Every non-regular file the system has, as the argument: the open failure
// at once, never a run that waits for a writer or reads without end.
TEST_F(Hardening, ArgumentThatIsNotARegularFileIsRefusedAtOnce) {
  ASSERT_EQ(0, mkfifo(Path("PIPE.NC").c_str(), 0644));
  fs::create_symlink("/dev/zero", Path("DEVICE.NC"));
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("SOCKET.NC");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_EQ(0, listen(listener, 1));
  WriteBytes(Path("korbel.ini"), "[Common]\r\nmachinedir=" + Path("machine") + "\r\n");
  for (const char* tool : {"vasto", "lumbrant", "korbel"}) Install(tool);

  for (const char* tool : {"vasto", "lumbrant", "korbel"}) {
    for (const char* input : {"PIPE.NC", "DEVICE.NC", "SOCKET.NC"}) {
      SCOPED_TRACE(std::string(tool) + " " + input);
      const std::set<std::string> before = Names(folder_);
      Background run(Path(tool), {Path(input)}, folder_);
      const RunOutcome outcome = run.Wait(20.0);
      EXPECT_FALSE(run.TimedOut()) << "still running after 20 s";
      EXPECT_EQ(1, outcome.exitCode);
      EXPECT_EQ(0u, outcome.stderrText.rfind("Exception EFOpenError ", 0)) << outcome.stderrText;
      EXPECT_NE(std::string::npos, outcome.stderrText.find("Datei " + Path(input) + " kann nicht geöffnet werden."))
          << outcome.stderrText;
      EXPECT_EQ(before, Names(folder_));
    }
  }
  close(listener);
  EXPECT_TRUE(fs::is_fifo(Path("PIPE.NC")));
  EXPECT_TRUE(fs::is_symlink(Path("DEVICE.NC")));
}

// A settings file that is a pipe is read as a missing one, without waiting
// for a writer; the run goes on with the defaults.
TEST_F(Hardening, SettingsFileThatIsAPipeCountsAsMissing) {
  const std::string job = "HARDENING" + std::to_string(getpid());
  struct Case {
    const char* what;
    const char* tool;
    std::string input;
    std::string bytes;
  };
  const Case cases[] = {
      {"vasto rewrites its input", "vasto", "A.NC", kSmallProgram},
      {"lumbrant rewrites its input", "lumbrant", "LAYOUT.XML", kSmallLayout},
      {"korbel writes below its default folder", "korbel", job + ".NC", "P1\r\nG0\r\nM30\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string program = Install(c.tool);
    const std::string settings = Path(std::string(c.tool) + ".ini");
    ASSERT_EQ(0, mkfifo(settings.c_str(), 0644));
    WriteBytes(Path(c.input), c.bytes);
    const std::string expected = std::string(c.tool) == "korbel" ? c.bytes : ResultOf(c.tool, c.bytes, c.input);

    Background run(program, {Path(c.input)}, folder_);
    const RunOutcome outcome = run.Wait(20.0);
    EXPECT_FALSE(run.TimedOut()) << "still running after 20 s";
    EXPECT_EQ(0, outcome.exitCode) << outcome.stderrText;
    EXPECT_TRUE(fs::is_fifo(settings));
    if (std::string(c.tool) == "korbel") {
      const std::string part = "/tmp/" + job + "/" + job + ".NC";
      EXPECT_EQ("\r\n" + c.bytes, ReadBytes(part));
      fs::remove_all("/tmp/" + job);
    } else {
      EXPECT_EQ(expected, ReadBytes(Path(c.input)));
    }
  }
}

// ---------------------------------------------------------------------------
// The input changed by another program while a tool runs

// The input cut short at some moment of the run (through a descriptor opened
// before, so a file the tool already saved in its place stays whole): the
// run ends quickly, and either works on the whole bytes as they were loaded,
// or on the cut ones, or stops with the open failure (cut while read) or the
// create failure (cut after the load, before the save); never spins, never
// writes what came from lost bytes, never replaces the cut file.
TEST_F(Hardening, InputCutShortWhileAToolRunsEndsQuicklyAndWhole) {
  const std::string full = BigProgram(size_t{16} << 20, 'X');
  const std::string cut = full.substr(0, full.size() / 2 + 3);
  WriteBytes(Path("korbel.ini"), "[Common]\r\nmachinedir=" + Path("machine") + "\r\n");
  const std::string input = Path("JOB.NC");
  const std::string part = Path("machine/JOB/JOB.NC");

  for (const char* tool : {"vasto", "korbel"}) {
    SCOPED_TRACE(tool);
    const bool isVasto = std::string(tool) == "vasto";
    const std::string program = Install(tool);
    const std::string wholeResult = isVasto ? ResultOf(tool, full, "JOB.NC") : "\r\n" + full;
    const std::string cutResult = isVasto ? ResultOf(tool, cut, "JOB.NC") : "";
    const double seconds = RunSeconds(program, input, full);
    fs::remove_all(Path("machine"));
    for (int k = 0; k < 12; ++k) {
      SCOPED_TRACE("cut after " + std::to_string(k) + "/10 of a run");
      WriteBytes(input, full);
      const int fd = open(input.c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      Background run(program, {input}, folder_);
      SleepSeconds(seconds * k / 10);
      ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(cut.size())));
      close(fd);
      const RunOutcome outcome = run.Wait(30.0);
      ASSERT_FALSE(run.TimedOut()) << "still running 30 s after the cut";
      if (outcome.exitCode == 0) {
        if (isVasto) {
          const std::string now = ReadBytes(input);
          EXPECT_TRUE(now == wholeResult || now == cutResult) << "saved bytes of neither version";
        } else if (PathExists(part)) {
          EXPECT_TRUE(ReadBytes(part) == wholeResult) << "a part of neither version";
        }
      } else {
        EXPECT_EQ(1, outcome.exitCode);
        const std::string kind = FailureKind(outcome.stderrText);
        EXPECT_TRUE(kind == "EFOpenError" || (isVasto && kind == "EFCreateError")) << outcome.stderrText;
        EXPECT_EQ(cut, ReadBytes(input));
        EXPECT_FALSE(PathExists(part));
      }
      fs::remove_all(Path("machine"));
    }
  }
}

// Where vasto's run stands, seen from the lock on the input: the load holds
// a read lock while it reads, the save a write lock from its check until the
// new file has the name.
enum class RunPoint { kBeforeStart, kLoadReading, kLoadRead, kSaveLocked, kAfterEnd };

const char* NameOf(RunPoint point) {
  switch (point) {
    case RunPoint::kBeforeStart: return "before the run";
    case RunPoint::kLoadReading: return "while the load reads";
    case RunPoint::kLoadRead: return "once the load has read";
    case RunPoint::kSaveLocked: return "while the save holds the lock";
    case RunPoint::kAfterEnd: return "after the run";
  }
  return "?";
}

// The lock another open file description holds on path: F_RDLCK, F_WRLCK,
// or F_UNLCK for none (also when path cannot be opened).
short LockHeldOn(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return F_UNLCK;
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  const short held = fcntl(fd, F_OFD_GETLK, &probe) == 0 ? probe.l_type : F_UNLCK;
  close(fd);
  return held;
}

// Waits until the input's lock shows that the run reached point, or until
// ended; true when the point was seen. Only locks taken and given back are
// waited for, never a length of time.
bool ReachPoint(RunPoint point, const std::string& path, const std::atomic<bool>& ended) {
  bool readSeen = false;
  while (!ended) {
    const short held = LockHeldOn(path);
    if (held == F_RDLCK) readSeen = true;
    if (point == RunPoint::kLoadReading && held == F_RDLCK) return true;
    if (point == RunPoint::kLoadRead && readSeen && held != F_RDLCK) return true;
    if (point == RunPoint::kSaveLocked && held == F_WRLCK) return true;
    std::this_thread::yield();
  }
  return false;
}

// Writes bytes over path from its start under the write lock, waiting for
// the lock as a well-behaved program does.
void RewriteUnderTheLock(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLKW, &lock) == 0) {
    for (size_t at = 0; at < bytes.size(); at += size_t{1} << 20) {
      const size_t piece = std::min(bytes.size() - at, size_t{1} << 20);
      if (pwrite(fd, bytes.data() + at, piece, static_cast<off_t>(at)) != static_cast<ssize_t>(piece)) break;
    }
  }
  close(fd);
}

// Another program rewrites the input in place, taking the write lock as it
// should, at each point of vasto's run in turn: the file ends as vasto's
// result of either version, or as the other program's version; never a mix.
// The writer goes when the input's lock shows the point, so the points are
// the same on a busy machine as on an idle one.
TEST_F(Hardening, InputRewrittenUnderTheWriteLockIsNeverMixed) {
  const std::string first = BigProgram(size_t{16} << 20, 'X');
  const std::string second = BigProgram(size_t{16} << 20, 'Z');
  ASSERT_EQ(first.size(), second.size());
  const std::string firstResult = ResultOf("vasto", first);
  const std::string secondResult = ResultOf("vasto", second);
  const std::string program = Install("vasto");
  const std::string input = Path("A.NC");
  const RunPoint points[] = {RunPoint::kBeforeStart, RunPoint::kLoadReading, RunPoint::kLoadRead,
                             RunPoint::kSaveLocked, RunPoint::kAfterEnd};

  for (int round = 0; round < 3; ++round) {
    for (const RunPoint point : points) {
      SCOPED_TRACE(std::string("rewritten ") + NameOf(point) + ", round " + std::to_string(round));
      WriteBytes(input, first);
      if (point == RunPoint::kBeforeStart) RewriteUnderTheLock(input, second);
      std::atomic<bool> ended{false};
      // The writer looks at the lock from before the start on; a point the
      // run passed unseen (a load quicker than one look at the lock) leaves
      // the rewrite to the end of the run.
      std::thread writer([&] {
        if (point == RunPoint::kBeforeStart || point == RunPoint::kAfterEnd) return;
        ReachPoint(point, input, ended);
        RewriteUnderTheLock(input, second);
      });
      Background run(program, {input}, folder_);
      const RunOutcome outcome = run.WaitForEnd();
      ended = true;
      writer.join();
      if (point == RunPoint::kAfterEnd) RewriteUnderTheLock(input, second);
      const std::string now = ReadBytes(input);
      EXPECT_TRUE(now == firstResult || now == secondResult || now == second)
          << "bytes of neither version, exit " << outcome.exitCode;
      if (outcome.exitCode != 0) {
        EXPECT_EQ(1, outcome.exitCode);
        const std::string kind = FailureKind(outcome.stderrText);
        EXPECT_TRUE(kind == "EFOpenError" || kind == "EFCreateError") << outcome.stderrText;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The save and another writer

// A writer that gets the write lock on the file at the target's name keeps
// it until vasto has ended and writes its own bytes meanwhile: whenever it
// got the lock, its bytes are what the file holds at the end. A save that
// found the file locked fails with the create failure.
TEST_F(Hardening, WriterThatTakesTheLockDuringTheSaveKeepsItsBytes) {
  const std::string before = BigProgram(size_t{16} << 20, 'X');
  const std::string written = "written by the other program\r\n";
  const std::string program = Install("vasto");
  const std::string input = Path("A.NC");
  const double seconds = RunSeconds(program, input, before);

  int gotLock = 0;
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE("writer from " + std::to_string(k) + "/16 of a run");
    WriteBytes(input, before);
    std::atomic<bool> ended{false};
    std::atomic<bool> got{false};
    Background run(program, {input}, folder_);
    std::thread writer([&] {
      SleepSeconds(seconds * (4 + k) / 20);
      while (!ended) {
        const int fd = open(input.c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        struct stat held, named;
        // The lock counts only on the file that still has the name.
        if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 && fstat(fd, &held) == 0 &&
            stat(input.c_str(), &named) == 0 && held.st_ino == named.st_ino) {
          if (ftruncate(fd, 0) == 0 && pwrite(fd, written.data(), written.size(), 0) == ssize_t(written.size()) &&
              fsync(fd) == 0) {
            got = true;
          }
          while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd >= 0) close(fd);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    const RunOutcome outcome = run.Wait(60.0);
    ended = true;
    writer.join();
    ASSERT_FALSE(run.TimedOut());
    if (got) {
      ++gotLock;
      EXPECT_EQ(written, ReadBytes(input)) << "the writer's bytes are gone, vasto's exit " << outcome.exitCode;
    }
    if (outcome.exitCode != 0) {
      const std::string kind = FailureKind(outcome.stderrText);
      EXPECT_TRUE(kind == "EFOpenError" || kind == "EFCreateError") << outcome.stderrText;
    }
    EXPECT_EQ((std::set<std::string>{"A.NC", "vasto"}), Names(folder_));
  }
  EXPECT_GT(gotLock, 0);
}

// ---------------------------------------------------------------------------
// Permission bits of new files

// A new file made from an input is no more readable than the input (and the
// umask allows); an existing target keeps its own bits.
TEST_F(Hardening, NewOutputsAreNoMoreReadableThanTheirInput) {
  struct Case {
    const char* what;
    const char* tool;
    unsigned inputMode;
    unsigned olderTapMode;  // 0: no older result
    unsigned expected;
  };
  const Case cases[] = {
      {"vasto, a private input", "vasto", 0600, 0, 0600},
      {"vasto, an input for the group", "vasto", 0640, 0, 0640},
      {"vasto, an input for all: the umask still counts", "vasto", 0666, 0, 0644},
      {"vasto, an executable input: no execute bits", "vasto", 0755, 0, 0644},
      {"vasto, an older result keeps its bits", "vasto", 0600, 0644, 0644},
      {"lumbrant, a private input", "lumbrant", 0600, 0, 0600},
      {"korbel, a private input: every part", "korbel", 0600, 0, 0600},
  };
  const mode_t mask = umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveScratchFolder(folder_);
    fs::create_directory(folder_);
    const std::string tool = c.tool;
    const std::string program = Install(tool);
    std::vector<std::string> outputs;
    std::string input;
    if (tool == "korbel") {
      input = Path("JOB.NC");
      WriteBytes(input, "P1\r\nG0\r\nM30\r\nP12\r\nG1\r\nM30\r\n");
      WriteBytes(Path("korbel.ini"), "[Common]\r\nmachinedir=" + Path("machine") + "\r\n");
      outputs = {Path("machine/JOB/JOB.NC"), Path("machine/JOB/P000012")};
    } else {
      input = tool == "vasto" ? Path("A.NC") : Path("LAYOUT.XML");
      WriteBytes(input, tool == "vasto" ? kSmallProgram : kSmallLayout);
      WriteBytes(Path(tool + ".ini"), "[common]\r\ntest=1\r\n");
      outputs = {tool == "vasto" ? Path("A.tap") : Path("LAYOUT.tap")};
      if (c.olderTapMode != 0) {
        WriteBytes(outputs[0], "older\r\n");
        chmod(outputs[0].c_str(), c.olderTapMode);
      }
    }
    chmod(input.c_str(), c.inputMode);
    const RunOutcome outcome = RunTool(program, {input}, folder_);
    EXPECT_EQ(tool == "korbel" ? "2 Dateien erzeugt.\n" : "", outcome.stderrText);
    for (const std::string& output : outputs) {
      EXPECT_EQ(c.expected, OwnerOf(output).mode) << output;
    }
    EXPECT_EQ(c.inputMode, OwnerOf(input).mode);
  }
  umask(mask);
}

// ---------------------------------------------------------------------------
// Signals and kills during a save

// Ctrl-C, SIGTERM and SIGHUP at some moment of vasto's run: the run ends by
// the signal, the file is the old bytes or the complete new ones, and no
// temporary file is left.
TEST_F(Hardening, SaveEndedBySignalLeavesNoTemporaryFile) {
  const std::string before = BigProgram(size_t{16} << 20, 'X');
  const std::string after = ResultOf("vasto", before);
  const std::string program = Install("vasto");
  const std::string input = Path("A.NC");
  const double seconds = RunSeconds(program, input, before);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (int k = 0; k < 5; ++k) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " after " + std::to_string(5 + k) + "/10 of a run");
      WriteBytes(input, before);
      Background run(program, {input}, folder_);
      SleepSeconds(seconds * (5 + k) / 10);
      kill(run.Pid(), sig);
      const RunOutcome outcome = run.Wait(30.0);
      ASSERT_FALSE(run.TimedOut());
      EXPECT_TRUE(run.Signal() == sig || outcome.exitCode == 0) << "exit " << outcome.exitCode;
      const std::string now = ReadBytes(input);
      EXPECT_TRUE(now == before || now == after) << "neither the old nor the new bytes";
      EXPECT_EQ((std::set<std::string>{"A.NC", "vasto"}), Names(folder_));
    }
  }
}

// A save killed at random moments, many times: the file is always the old
// bytes or the complete new ones, and after the next save nothing is left
// beside it.
TEST_F(Hardening, SaveKilledAtRandomMomentsLeavesOldOrNewAndNothingHidden) {
  const std::string before = BigProgram(size_t{16} << 20, 'X');
  const std::string after = ResultOf("vasto", before);
  const std::string program = Install("vasto");
  const std::string input = Path("A.NC");
  // The quickest of three runs, so that most kills land inside a run.
  double seconds = RunSeconds(program, input, before);
  for (int k = 0; k < 2; ++k) seconds = std::min(seconds, RunSeconds(program, input, before));
  std::mt19937 random(24);
  std::uniform_real_distribution<double> moment(0.0, 1.0);
  int kills = 0;
  for (int k = 0; k < 30; ++k) {
    const double at = seconds * moment(random);
    SCOPED_TRACE("killed after " + std::to_string(at) + " s of " + std::to_string(seconds));
    WriteBytes(input, before);
    Background run(program, {input}, folder_);
    SleepSeconds(at);
    kill(run.Pid(), SIGKILL);
    run.Wait(30.0);
    if (run.Signal() == SIGKILL) ++kills;
    const std::string now = ReadBytes(input);
    EXPECT_TRUE(now == before || now == after) << "neither the old nor the new bytes";
    // Whatever a kill leaves, the next save takes away.
    EXPECT_LE(Names(folder_).size(), 3u);
  }
  EXPECT_GE(kills, 10);
  WriteBytes(input, before);
  EXPECT_EQ(0, RunTool(program, {input}, folder_).exitCode);
  EXPECT_EQ(after, ReadBytes(input));
  EXPECT_EQ((std::set<std::string>{"A.NC", "vasto"}), Names(folder_));
}

// Temporary files of a save whose process is gone go at the next save into
// the same folder; those of a running process and every other name stay.
TEST_F(Hardening, TemporaryFilesOfGoneProcessesGoAtTheNextSave) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string goneName = ".nct." + std::to_string(gone) + ".";
  const std::string liveName = ".nct." + std::to_string(getpid()) + ".0";
  const std::string program = Install("vasto");
  WriteBytes(Path("A.NC"), kSmallProgram);
  for (const std::string& name : {goneName + "0", goneName + "17", liveName, std::string(".nct.x.0"),
                                  std::string(".A.NC.swp"), std::string("nct.") + std::to_string(gone) + ".0"}) {
    WriteBytes(Path(name), "left by a save\r\n");
  }
  const std::set<std::string> kept = {"A.NC", "vasto", liveName, ".nct.x.0", ".A.NC.swp",
                                      "nct." + std::to_string(gone) + ".0"};
  EXPECT_EQ(0, RunTool(program, {Path("A.NC")}, folder_).exitCode);
  EXPECT_EQ(kept, Names(folder_));
}

// A gone process that had the id the run now has left its temporaries: a
// child plants them under its own id and becomes the program (exec keeps
// the id), whose first save into the folder takes them away with the
// temporaries of processes that are gone, as it has made none there yet.
TEST_F(Hardening, TemporaryFilesWithTheRunsOwnIdGoAtItsFirstSave) {
  const std::string program = Install("vasto");
  const std::string input = Path("A.NC");
  WriteBytes(input, kSmallProgram);
  const std::string prefix = Path(".nct.");
  const pid_t child = fork();
  if (child == 0) {
    // Only calls that are safe after fork in a process with threads.
    for (const int serial : {0, 9}) {
      char name[4096];
      std::snprintf(name, sizeof name, "%s%ld.%d", prefix.c_str(), static_cast<long>(getpid()), serial);
      const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd < 0 || write(fd, "left\r\n", 6) != 6) _exit(3);
      close(fd);
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execl(program.c_str(), program.c_str(), input.c_str(), static_cast<char*>(nullptr));
    _exit(4);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ((std::set<std::string>{"A.NC", "vasto"}), Names(folder_));
}

// A temporary that has a name for a moment (without anonymous files, from
// the start) is in the registry's guarded names: Ctrl-C, SIGTERM and SIGHUP
// remove it on their way to ending the process, also after the actions were
// reset to the default ones since an earlier name.
TEST_F(Hardening, NamedTemporaryFileGoesWhenASignalEndsTheProcess) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    if (child == 0) {
      const int folderFd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
      const std::string first = platform::NewTemporaryName();
      platform::Unguard(platform::Guard(folderFd, first));
      for (const int each : {SIGINT, SIGTERM, SIGHUP}) signal(each, SIG_DFL);
      const std::string name = platform::NewTemporaryName();
      platform::Guard(folderFd, name);
      if (openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600) < 0) _exit(3);
      if (write(ready[1], name.data(), name.size()) < 0) _exit(4);
      close(ready[1]);
      for (;;) pause();
    }
    close(ready[1]);
    char name[64] = {};
    const ssize_t got = read(ready[0], name, sizeof name - 1);
    close(ready[0]);
    ASSERT_GT(got, 0);
    long pid = 0;
    EXPECT_TRUE(platform::IsTemporaryName(name, pid));
    EXPECT_EQ(child, pid);
    EXPECT_EQ(std::set<std::string>{name}, Names(folder_));
    kill(child, sig);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    EXPECT_EQ(std::set<std::string>{}, Names(folder_));
  }
}

TEST(TemporaryName, OnlyTheExactPattern) {
  struct Case {
    const char* name;
    bool matches;
    long pid;
  };
  const Case cases[] = {
      {".nct.123.0", true, 123},     {".nct.7.4096", true, 7},   {".nct.123.", false, 0},
      {".nct..0", false, 0},         {".nct.12a.0", false, 0},   {"nct.1.0", false, 0},
      {".nct.1.0x", false, 0},       {".nct.1.0.tmp", false, 0}, {".A.NC.123.0", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long pid = 0;
    EXPECT_EQ(c.matches, platform::IsTemporaryName(c.name, pid));
    if (c.matches) {
      EXPECT_EQ(c.pid, pid);
    }
  }
}

// A file of the longest name with a second name: the name given gets the
// new bytes, the other keeps the old ones, and nothing stays beside them.
TEST_F(Hardening, LongestNameWithASecondNameIsReplaced) {
  const std::string name(255, 'n');
  WriteBytes(Path(name), "old\r\n");
  fs::create_hard_link(Path(name), Path("second"));
  platform::SaveStream stream;
  ASSERT_TRUE(stream.Open(TextFromUtf8(Path(name))).ok);
  ASSERT_TRUE(stream.Write("new\r\n", 5).ok);
  ASSERT_TRUE(stream.Commit().ok);
  EXPECT_EQ("new\r\n", ReadBytes(Path(name)));
  EXPECT_EQ("old\r\n", ReadBytes(Path("second")));
  EXPECT_EQ((std::set<std::string>{name, "second"}), Names(folder_));
}

// ---------------------------------------------------------------------------
// Other users

class HardeningAsRoot : public Hardening {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    if (!PathExists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv (util-linux)";
    Hardening::SetUp();
  }

  // RunTool as uid:gid with the supplementary groups (root when uid is 0).
  static RunOutcome RunAs(uid_t uid, gid_t gid, const std::string& groups, const std::string& program,
                          const std::vector<std::string>& args, const std::string& folder) {
    if (uid == 0) return RunTool(program, args, folder);
    std::vector<std::string> words = {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                                      groups.empty() ? "--clear-groups" : "--groups=" + groups, program};
    words.insert(words.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/setpriv", words, folder);
  }
};

// An output that another user already put where a result goes (a NAME.tap,
// a part file, the first or a later one, in a sticky shared folder) is never
// written into, by root or by a third user: the create failure, and her file
// stays as it was, hers and empty.
TEST_F(HardeningAsRoot, OutputOfAnotherUserIsNeverWrittenInto) {
  struct Case {
    const char* what;
    const char* tool;
    uid_t runner;
    bool laterPart = false;
  };
  const Case cases[] = {
      {"root's vasto test=1, alice's A.tap", "vasto", 0},
      {"bob's vasto test=1, alice's A.tap", "vasto", kBob},
      {"root's korbel, alice's part file", "korbel", 0},
      {"root's korbel, alice's file at a later part's name", "korbel", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveScratchFolder(folder_);
    fs::create_directory(folder_);
    chmod(folder_.c_str(), 0755);
    const bool vasto = std::string(c.tool) == "vasto";
    const std::string program = Install(c.tool);
    const std::string shared = Path("shared");
    fs::create_directory(shared);
    chmod(shared.c_str(), 01777);
    std::string input, planted;
    if (vasto) {
      input = shared + "/A.NC";
      planted = shared + "/A.tap";
      WriteBytes(Path("vasto.ini"), "[common]\r\ntest=1\r\n");
    } else {
      input = Path("JOB.NC");
      WriteBytes(Path("korbel.ini"), "[Common]\r\nmachinedir=" + shared + "\r\n");
      fs::create_directory(shared + "/JOB");
      planted = shared + "/JOB/" + (c.laterPart ? "P000012" : "JOB.NC");
    }
    WriteBytes(input, c.laterPart ? "P1\r\nM30\r\nP12\r\nM30\r\n" : kSmallProgram);
    ASSERT_EQ(0, chown(input.c_str(), c.runner, c.runner));
    chmod(input.c_str(), 0600);
    WriteBytes(planted, "");
    ASSERT_EQ(0, chown(planted.c_str(), kAlice, kAlice));
    chmod(planted.c_str(), 0666);
    const RunOutcome outcome = RunAs(c.runner, c.runner, "", program, {input}, folder_);
    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_EQ("EFCreateError", FailureKind(outcome.stderrText)) << outcome.stderrText;
    EXPECT_EQ("", ReadBytes(planted));
    EXPECT_EQ(kAlice, OwnerOf(planted).uid);
    EXPECT_EQ(0666u, OwnerOf(planted).mode);
    if (c.laterPart) {
      EXPECT_EQ("\r\nP1\r\nM30\r\n", ReadBytes(shared + "/JOB/JOB.NC"));
    }
  }
}

// In a folder where names can be made but never removed (chattr +a), a save
// that replaces a file (with a second name or not) would need a name of its
// own before its rename: it fails at once with the create failure and
// leaves nothing there; a new file (a part) is made as anywhere.
TEST_F(HardeningAsRoot, AppendOnlyFolderKeepsNoLeftovers) {
  const std::string program = Install("vasto");
  const std::string korbel = Install("korbel");
  const std::string folder = Path("append");
  fs::create_directory(folder);
  WriteBytes(folder + "/A.NC", kSmallProgram);
  WriteBytes(folder + "/B.NC", kSmallProgram);
  fs::create_hard_link(folder + "/B.NC", folder + "/B2.NC");
  WriteBytes(Path("JOB.NC"), "P1\r\nG0\r\nM30\r\n");
  WriteBytes(Path("korbel.ini"), "[Common]\r\nmachinedir=" + Path("machine") + "\r\n");
  fs::create_directories(Path("machine/JOB"));
  if (RunProgram("/usr/bin/chattr", {"+a", folder, Path("machine/JOB")}).exitCode != 0) {
    GTEST_SKIP() << "no append-only folders here";
  }
  const std::set<std::string> before = Names(folder);
  for (const char* name : {"A.NC", "B.NC"}) {
    SCOPED_TRACE(name);
    const RunOutcome outcome = RunTool(program, {folder + "/" + name}, folder_);
    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_EQ("EFCreateError", FailureKind(outcome.stderrText)) << outcome.stderrText;
    EXPECT_EQ(kSmallProgram, ReadBytes(folder + "/" + name));
    EXPECT_EQ(before, Names(folder));
  }
  EXPECT_EQ(0, RunTool(korbel, {Path("JOB.NC")}, folder_).exitCode);
  EXPECT_EQ("\r\nP1\r\nG0\r\nM30\r\n", ReadBytes(Path("machine/JOB/JOB.NC")));
  RunProgram("/usr/bin/chattr", {"-a", folder, Path("machine/JOB")});
}

// A shared file rewritten by another user: the new file keeps owner,
// group and permission bits where it can, and where it cannot keep
// everyone's access to it the save is the create failure and the file stays
// as it was. A second name keeps the old bytes.
TEST_F(HardeningAsRoot, SharedFileKeepsEveryonesAccessOrStays) {
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    unsigned mode;
    unsigned folderMode;
    bool secondName;
    uid_t runner;
    const char* groups;   // the runner's supplementary groups
    bool saved;
    uid_t ownerAfter;
    gid_t groupAfter;
  };
  const Case cases[] = {
      {"bob rewrites his file of the group shop he is in", kBob, kShop, 0660, 0777, false, kBob, "12346", true, kBob, kShop},
      {"bob rewrites his file that has a second name", kBob, kBob, 0644, 0777, true, kBob, "12347", true, kBob, kBob},
      {"root rewrites alice's file", kAlice, kShop, 0640, 0777, false, 0, "", true, kAlice, kShop},
      {"root rewrites a file with a second name", kAlice, kShop, 0640, 0777, true, 0, "", true, kAlice, kShop},
      {"bob rewrites the file of the group shop of alice, whom the user database does not know", kAlice, kShop, 0660, 0777, false, kBob, "12346", false, 0, 0},
      {"bob rewrites alice's file with a second name", kAlice, kShop, 0660, 0777, true, kBob, "12346", false, 0, 0},
      {"bob rewrites his file of a group he is not in", kBob, kElsewhere, 0664, 0777, false, kBob, "12347", false, 0, 0},
      {"bob rewrites his file of a group he is not in, whose rights all have", kBob, kElsewhere, 0644, 0777, false,
       kBob, "12347", true, kBob, kBob},
      {"bob rewrites alice's file that all may write", kAlice, kShop, 0666, 0777, false, kBob, "12346", true, kBob,
       kShop},
      {"bob rewrites alice's file that all may write, in a sticky folder", kAlice, kShop, 0666, 01777, false, kBob,
       "12346", false, 0, 0},
      {"bob rewrites his file in a folder he may not write", kBob, kBob, 0644, 0755, false, kBob, "12347", false, 0, 0},
  };
  const std::string expected = ResultOf("vasto", kSmallProgram);
  const std::string program = Install("vasto");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shared = Path("shared");
    fs::remove_all(shared);
    fs::create_directory(shared);
    chmod(shared.c_str(), c.folderMode);
    const std::string file = shared + "/A.NC";
    WriteBytes(file, kSmallProgram);
    ASSERT_EQ(0, chown(file.c_str(), c.owner, c.group));
    ASSERT_EQ(0, chmod(file.c_str(), c.mode));
    if (c.secondName) fs::create_hard_link(file, shared + "/B.NC");
    const Owner before = OwnerOf(file);
    const std::set<std::string> names = Names(shared);

    const RunOutcome outcome = RunAs(c.runner, c.runner, c.groups, program, {file}, folder_);

    const Owner now = OwnerOf(file);
    if (c.saved) {
      EXPECT_EQ(0, outcome.exitCode) << outcome.stderrText;
      EXPECT_EQ(expected, ReadBytes(file));
      EXPECT_EQ(c.ownerAfter, now.uid);
      EXPECT_EQ(c.groupAfter, now.gid);
      EXPECT_EQ(before.mode, now.mode);
      EXPECT_EQ(1u, now.links);
    } else {
      EXPECT_EQ(1, outcome.exitCode);
      EXPECT_EQ("EFCreateError", FailureKind(outcome.stderrText)) << outcome.stderrText;
      EXPECT_EQ(kSmallProgram, ReadBytes(file));
      EXPECT_EQ(before.uid, now.uid);
      EXPECT_EQ(before.gid, now.gid);
      EXPECT_EQ(before.mode, now.mode);
      EXPECT_EQ(before.inode, now.inode);
    }
    if (c.secondName) {
      EXPECT_EQ(kSmallProgram, ReadBytes(shared + "/B.NC"));
    }
    EXPECT_EQ(names, Names(shared));
  }
}

// A file with a second name replaced, and the disk full part way: both
// names keep the old bytes, nothing stays beside them.
TEST_F(Hardening, FileWithASecondNameAndAFullDiskKeepsTheOldBytes) {
  const std::string program = Install("vasto");
  WriteBytes(Path("vasto.ini"), "[common]\r\ntest=1\r\n");
  std::string big = "%\r\nM104\r\n";
  for (int i = 0; i < 5000; ++i) big += "G1 X" + std::to_string(i) + "\r\n";
  WriteBytes(Path("A.NC"), big + "M80\r\nM30\r\n");
  WriteBytes(Path("A.tap"), "the older result\r\n");
  fs::create_hard_link(Path("A.tap"), Path("B.tap"));
  const std::set<std::string> names = Names(folder_);

  const RunOutcome outcome = RunToolWithFileSizeLimit(program, {Path("A.NC")}, 8192, folder_);

  EXPECT_EQ(1, outcome.exitCode);
  EXPECT_EQ("EWriteError", FailureKind(outcome.stderrText));
  EXPECT_EQ("the older result\r\n", ReadBytes(Path("A.tap")));
  EXPECT_EQ(2u, OwnerOf(Path("A.tap")).links);
  EXPECT_EQ(names, Names(folder_));
}

// Links and folders that another user put into a world-writable folder, or
// anywhere below one (the scratch folder lies in /tmp), are not written
// through; one's own links are (planted_entries_posix_test.cpp has every
// depth).
TEST_F(HardeningAsRoot, LinksAndFoldersOfAnotherUserInAWorldWritableFolder) {
  enum Kind { kTapLink, kPartLink, kPartFolder, kFolderLink };
  struct Case {
    const char* what;
    Kind kind;
    unsigned sharedMode;  // of the world-writable (or not) folder
    uid_t owner;          // of the link or the output folder (0: root)
    bool written;         // whether the save goes through
  };
  const Case cases[] = {
      {"vasto test=1: another user's A.tap link, sticky world-writable folder", kTapLink, 01777, kAlice, false},
      {"vasto test=1: another user's A.tap link, world-writable folder", kTapLink, 0777, kAlice, false},
      {"vasto test=1: root's own A.tap link, sticky world-writable folder", kTapLink, 01777, 0, true},
      {"vasto test=1: another user's A.tap link, folder only root writes, below /tmp", kTapLink, 0755, kAlice, false},
      {"korbel: another user's output folder holding a part link", kPartLink, 01777, kAlice, false},
      {"korbel: another user's empty output folder", kPartFolder, 01777, kAlice, false},
      {"korbel: another user's output folder in a folder only root writes, below /tmp", kPartFolder, 0755, kAlice, false},
      {"korbel: root's own output folder", kPartFolder, 01777, 0, true},
      {"korbel: the output folder is another user's link", kFolderLink, 01777, kAlice, false},
  };
  // A world-writable folder above the scratch folder (/tmp) exposes the
  // folder that only root writes too.
  bool scratchExposed = false;
  for (fs::path up = fs::path(folder_).parent_path(); !scratchExposed; up = up.parent_path()) {
    struct stat info;
    scratchExposed = stat(up.c_str(), &info) == 0 && (info.st_mode & S_IWOTH) != 0;
    if (up == up.root_path()) break;
  }
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sharedMode == 0755 && c.owner != 0 && !scratchExposed) c.written = true;
    RemoveScratchFolder(folder_);
    fs::create_directory(folder_);
    chmod(folder_.c_str(), 0755);
    const bool vasto = c.kind == kTapLink;
    const std::string program = Install(vasto ? "vasto" : "korbel");
    const std::string shared = Path("shared");
    fs::create_directory(shared);
    ASSERT_EQ(0, chmod(shared.c_str(), c.sharedMode));
    const std::string secret = Path("secret");
    WriteBytes(secret, "secret\r\n");
    chmod(secret.c_str(), 0600);
    fs::create_directory(Path("private"));
    chmod(Path("private").c_str(), 0700);

    std::string input, link, target;
    if (vasto) {
      input = shared + "/A.NC";
      WriteBytes(input, kSmallProgram);
      WriteBytes(Path("vasto.ini"), "[common]\r\ntest=1\r\n");
      link = shared + "/A.tap";
      fs::create_symlink(secret, link);
      target = secret;
    } else {
      input = Path("JOB.NC");
      WriteBytes(input, "P1\r\nG0\r\nM30\r\n");
      WriteBytes(Path("korbel.ini"), "[Common]\r\nmachinedir=" + shared + "\r\n");
      const std::string job = shared + "/JOB";
      if (c.kind == kFolderLink) {
        link = job;
        fs::create_symlink(Path("private"), link);
        target = Path("private/JOB.NC");
      } else {
        fs::create_directory(job);
        ASSERT_EQ(0, chown(job.c_str(), c.owner, c.owner));
        target = job + "/JOB.NC";
        if (c.kind == kPartLink) {
          link = target;
          fs::create_symlink(secret, link);
          target = secret;
        }
      }
    }
    if (!link.empty()) {
      ASSERT_EQ(0, lchown(link.c_str(), c.owner, c.owner));
    }

    const RunOutcome outcome = RunTool(program, {input}, folder_);

    EXPECT_EQ("secret\r\n", c.written && target == secret ? "secret\r\n" : ReadBytes(secret));
    if (c.written) {
      EXPECT_EQ(0, outcome.exitCode) << outcome.stderrText;
      EXPECT_NE("", ReadBytes(target));
      EXPECT_NE("secret\r\n", ReadBytes(target));
    } else {
      EXPECT_EQ(1, outcome.exitCode);
      EXPECT_EQ("EFCreateError", FailureKind(outcome.stderrText)) << outcome.stderrText;
      EXPECT_TRUE(fs::is_empty(Path("private")));
      if (c.kind == kPartFolder) {
        EXPECT_TRUE(fs::is_empty(shared + "/JOB"));
      }
    }
    if (!link.empty()) {
      EXPECT_TRUE(fs::is_symlink(link));
    }
  }
}

}  // namespace
