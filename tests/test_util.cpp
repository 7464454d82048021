/*
 * Helps tests run command-line programs and inspect what they leave behind: text, files and exit
 * states. RunProgram is the base for process starts: it forks, captures both output streams in
 * temporary files and returns them with the exit code or signal. RunTool and
 * RunToolWithFileSizeLimit build on it, and when NCTOOLS_WINE_BUILD is set they first call
 * PrepareWine and then put Wine in front of the program. The remaining helpers parse failure
 * reports, match texts holding variable addresses, and create, read and remove scratch files.
 */
#include "test_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

// POSIX leaves the declaration of this variable to the program; RunProgram copies the inherited
// environment from it.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr size_t kAddressDigits = 16;

// Upper-case hexadecimal only, so an address written with a to f does not match.
bool IsAddressDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether text holds an address's 16 digits from position at on.
bool AddressAt(std::string_view text, size_t at) {
  // The first test keeps the subtraction from wrapping around when at lies past the end.
  if (text.size() < at || text.size() - at < kAddressDigits) return false;
  for (size_t i = 0; i < kAddressDigits; ++i) {
    if (!IsAddressDigit(text[at + i])) return false;
  }
  return true;
}

}  // namespace

// Reads the first line from both ends: the kind from the left, the address from the right. What
// lies between is the module name, which may therefore contain spaces or even " bei ". A mismatch
// gives a default RunReport-style result without throwing.
ReportRead ReadFailureReport(const std::string& text) {
  const size_t lineEnd = text.find('\n');
  // The report line must be finished by a newline; a cut-off line counts as no report.
  if (lineEnd == std::string::npos) return {};
  const std::string_view line = std::string_view(text).substr(0, lineEnd);
  constexpr std::string_view kStart = "Exception ", kModule = " in Modul ", kAt = " bei ";
  if (line.substr(0, kStart.size()) != kStart) return {};
  size_t at = kStart.size();
  while (at < line.size() && IsAsciiLetter(line[at])) ++at;
  // The kind is the run of ASCII letters after the start, so a digit or a space ends it, and " in
  // Modul " must follow at once.
  const std::string_view kind = line.substr(kStart.size(), at - kStart.size());
  if (kind.empty() || line.substr(at, kModule.size()) != kModule) return {};
  const size_t moduleStart = at + kModule.size();
  // The line ends in " bei ", the address and a full stop, with a module
  // name of at least one character before that.
  const size_t tail = kAt.size() + kAddressDigits + 1;
  // Guards the subtraction below and keeps the tail from overlapping the module name. With the
  // kind "EFoo", at is 14 and moduleStart is 24; the tail takes 5 + 16 + 1 = 22 characters, so the
  // shortest accepted line has 47.
  if (line.size() < moduleStart + 1 + tail) return {};
  const size_t tailStart = line.size() - tail;
  if (line.substr(tailStart, kAt.size()) != kAt || !AddressAt(line, tailStart + kAt.size()) || line.back() != '.') {
    return {};
  }
  // The kind is copied because the view points into the caller's text. The last field is
  // everything after the first line, empty if nothing follows.
  return {true, std::string(kind), text.substr(lineEnd + 1)};
}

// Walks both strings in step, where each kAnyAddress in the pattern stands for 16 address digits
// in the text. The two indexes move by different amounts there, since placeholder and address need
// not be equally long.
bool MatchesWithAnyAddress(const std::string& text, const std::string& pattern) {
  size_t t = 0;
  size_t p = 0;
  while (p < pattern.size()) {
    if (pattern.compare(p, kAnyAddress.size(), kAnyAddress) == 0) {
      if (!AddressAt(text, t)) return false;
      t += kAddressDigits;
      p += kAnyAddress.size();
    } else {
      if (t == text.size() || text[t] != pattern[p]) return false;
      ++t;
      ++p;
    }
  }
  // The pattern is used up here, so leftover text means no match.
  return t == text.size();
}

std::string MakeScratchFolder(const std::string& what) {
  std::string pattern = (fs::temp_directory_path() / ("nctools_" + what + "_XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void RemoveScratchFolder(const std::string& folder) {
  // Errors are swallowed throughout, so cleaning up never fails a test through a file system
  // error, and a folder that is already gone is no problem.
  std::error_code ignored;
  // Tests may leave read-only entries behind; give write access back first.
  for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // The rights are added before the iterator steps into the folder, which lets it list a folder
    // that was locked. Symbolic links are left out because the change would reach their target,
    // possibly outside the scratch folder.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  // The iterator visits only what is inside, so the folder itself needs its own call.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(folder, ignored);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file yields a marker text instead of an exception, so a failed comparison shows the
  // path.
  if (!in) return "<missing: " + path + ">";
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool PathExists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::string Units(std::u16string_view text) {
  std::string out;
  for (char16_t unit : text) {
    if (!out.empty()) out += ' ';
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(unit));
    out += buffer;
  }
  return out;
}

// UTF-16 bytes of text, in either byte order.
std::string Hex(const std::string& bytes) {
  std::string out;
  // Taking the bytes as unsigned keeps values from 80 up at two digits; a negative char would
  // widen to eight.
  for (unsigned char byte : bytes) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%s%02X", out.empty() ? "" : " ", byte);
    out += buffer;
  }
  return out;
}

// Adds no byte order mark. The unit 20AC becomes the bytes 20 AC in big-endian order and AC 20
// otherwise.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes;
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

std::string FailureKind(const std::string& stderrText) {
  const std::string head = "Exception ";
  if (stderrText.rfind(head, 0) != 0) return "<no failure report: " + stderrText + ">";
  // Without a second space, find returns npos; the count stays huge after the subtraction and
  // substr cuts it at the end of the text.
  return stderrText.substr(head.size(), stderrText.find(' ', head.size()) - head.size());
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string CopyProgram(const std::string& programPath, const std::string& folder) {
  const fs::path target = fs::path(folder) / fs::path(programPath).filename();
  fs::copy_file(programPath, target, fs::copy_options::overwrite_existing);
  return target.string();
}

namespace {

std::string ReadAllFrom(int fd) {
  std::string all;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(got));
  return all;
}

}  // namespace

// program is a path that execve takes as it stands, without a search in PATH; if relative, it is
// resolved after the change to workingFolder.
RunOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingFolder, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // Without a display the program cannot open windows on the desktop of whoever runs the tests
    // through these variables.
    if (std::strncmp(*e, "DISPLAY=", 8) == 0 || std::strncmp(*e, "WAYLAND_DISPLAY=", 16) == 0) continue;
    env.emplace_back(*e);
  }
  for (const std::string& e : extraEnv) env.push_back(e);
  std::vector<char*> envp;
  // The pointers are taken once env is complete, because growing the vector could move the
  // strings. The same holds for argStore and argv below.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStore;
  argStore.push_back(program);
  for (const std::string& a : args) argStore.push_back(a);
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  // stdout and stderr go to temporary files, so a large output never blocks.
  char outName[] = "/tmp/nctools_out_XXXXXX";
  char errName[] = "/tmp/nctools_err_XXXXXX";
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  // The names go at once, while the open descriptors keep the files alive; nothing remains to
  // clean up after the run.
  unlink(outName);
  unlink(errName);

  const pid_t child = fork();
  if (child == 0) {
    dup2(outFd, 1);
    dup2(errFd, 2);
    const int nullIn = open("/dev/null", O_RDONLY);
    dup2(nullIn, 0);
    // _exit skips the exit handlers and stream buffers copied from the test process. Code 126
    // reports a failed folder change, 127 a failed start, so a program using these codes itself
    // looks the same.
    if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  RunOutcome outcome;
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  // The child's descriptors share their file position with these, so after the run it stands
  // behind the output and must be set back before reading.
  lseek(outFd, 0, SEEK_SET);
  lseek(errFd, 0, SEEK_SET);
  // Reading a file ends at its current end. With a pipe, a background process such as the Wine
  // server, still holding the descriptor, would delay that.
  outcome.stdoutText = ReadAllFrom(outFd);
  outcome.stderrText = ReadAllFrom(errFd);
  close(outFd);
  close(errFd);
  return outcome;
}

namespace {

// The folder of the .exe files, without a trailing slash.
std::string WineBuildFolder() {
  // The variable must be set, as UnderWine checks. Trailing slashes matter to WinePrefix, since
  // the parent of "/a/build/" would be "/a/build" and not "/a".
  std::string folder = std::getenv("NCTOOLS_WINE_BUILD");
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty entry in PATH means the current folder.
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // The fallback is not checked; if nothing is there, RunProgram reports exit code 127.
  return "/usr/bin/" + name;
}

}  // namespace

bool UnderWine() {
  const char* folder = std::getenv("NCTOOLS_WINE_BUILD");
  return folder != nullptr && *folder != '\0';
}

std::string ToolProgram(const std::string& name) {
  if (UnderWine()) return WineBuildFolder() + "/" + name + ".exe";
  if (name == "korbel") return kKorbel;
  if (name == "vasto") return kVasto;
  if (name == "lumbrant") return kLumbrant;
  throw std::runtime_error("unknown tool " + name);
}

// Turns "/tmp/a" into "Z:\tmp\a", as Wine maps its drive Z: to the root folder by default. The
// path should be absolute, since no folder is added.
std::string ProgramArg(const std::string& posixPath) {
  if (!UnderWine()) return posixPath;
  std::string windowsPath = "Z:" + posixPath;
  for (char& c : windowsPath) {
    if (c == '/') c = '\\';
  }
  return windowsPath;
}

std::string WinePrefix() {
  const char* prefix = std::getenv("NCTOOLS_WINE_PREFIX");
  if (prefix != nullptr && *prefix != '\0') return prefix;
  return (fs::path(WineBuildFolder()).parent_path() / "wineprefix").string();
}

std::vector<std::string> WineEnvironment() {
  // No debug channels, so standard error holds only what the program writes;
  // no Mono, Gecko or menu entries, which the programs never need.
  return {"WINEPREFIX=" + WinePrefix(), "WINEDEBUG=-all",
          "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d"};
}

void PrepareWine() {
  const std::vector<std::string> env = WineEnvironment();
  static std::once_flag prefixReady;
  std::call_once(prefixReady, [&env] {
    // The first start builds the prefix (slow, once); a lock keeps parallel
    // test processes from building it twice.
    const std::string prefix = WinePrefix();
    fs::create_directories(fs::path(prefix).parent_path());
    // Closing on exec matters: a Wine server started below would otherwise inherit the descriptor
    // and hold the lock after this process closes it.
    const int lock = open((prefix + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock >= 0) flock(lock, LOCK_EX);
    // Checked under the lock, so a process that had to wait finds the finished prefix and skips
    // the build.
    if (!fs::exists(fs::path(prefix) / "system.reg")) {
      RunProgram(FindOnPath("wineboot"), {"-i"}, "", env);
      // Waits until the server has ended, so the prefix is written out before the lock is
      // released.
      RunProgram(FindOnPath("wineserver"), {"-w"}, "", env);
    }
    if (lock >= 0) close(lock);
  });
  // A server that outlives each program by a minute saves every later start
  // the seconds it takes to bring up Wine's own services; when one already
  // runs this does nothing.
  RunProgram(FindOnPath("wineserver"), {"-p60"}, "", env);
}

void StopWine() {
  const std::vector<std::string> env = WineEnvironment();
  // Ending the server also ends the programs in this prefix; the second call returns once it is
  // gone.
  RunProgram(FindOnPath("wineserver"), {"-k"}, "", env);
  RunProgram(FindOnPath("wineserver"), {"-w"}, "", env);
}

RunOutcome RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingFolder, const std::vector<std::string>& extraEnv) {
  if (!UnderWine()) return RunProgram(program, args, workingFolder, extraEnv);
  PrepareWine();
  std::vector<std::string> wineArgs{program};
  wineArgs.insert(wineArgs.end(), args.begin(), args.end());
  std::vector<std::string> env = WineEnvironment();
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return RunProgram(FindOnPath("wine"), wineArgs, workingFolder, env);
}

// The limit is counted in blocks of 512 bytes and rounds down: 1000 bytes become one block. With
// the signal ignored, a write past the limit fails with an error the program can handle. The limit
// also covers the files that capture its output.
RunOutcome RunToolWithFileSizeLimit(const std::string& program, const std::vector<std::string>& args,
                                    long long limitBytes, const std::string& workingFolder) {
  // The shell sets the limit and ignores the signal, then becomes the
  // program: both survive exec.
  const std::string script =
      "ulimit -f " + std::to_string(limitBytes / 512) + " && trap '' XFSZ && exec \"$@\"";
  // The last "sh" fills $0, so "$@" begins with the program, or with wine in front of it.
  std::vector<std::string> shellArgs{"-c", script, "sh"};
  std::vector<std::string> env;
  if (UnderWine()) {
    // Runs before the shell starts, so building the prefix and starting the server are not subject
    // to the limit.
    PrepareWine();
    shellArgs.push_back(FindOnPath("wine"));
    env = WineEnvironment();
  }
  shellArgs.push_back(program);
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  return RunProgram("/bin/sh", shellArgs, workingFolder, env);
}

// The frame's run (tool_frame.cpp) calls the tool body; the test binary links
// the frame for the tools' rules but has no body of its own.
void ToolMain() {}
