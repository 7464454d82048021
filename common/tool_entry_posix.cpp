// The program entry point on POSIX: makes sure descriptors 0, 1 and 2 are
// open, answers --help and --version, then hands argv to the frame and runs
// the tool.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"
#include "tool_frame.h"

namespace {

// A descriptor the caller left closed would go to the first file the tool
// opens, and a message to standard error would then land in a saved file.
// Each closed one of 0, 1 and 2 is opened on /dev/null, before anything
// else, as well-behaved Unix programs do. The lowest free descriptor is
// always the one being filled, since those below it are open by then.
//
//   0 1 2 open             ->  nothing done
//   2 closed (2>&-)        ->  2 on /dev/null, for writing
//   /dev/null unavailable  ->  exit code 1 before anything is read or written
void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened == fd) continue;
    if (opened >= 0) close(opened);
    _exit(1);
  }
}

#if __has_include("tool_about.h")
// The tool's words for --help and --version, which the build gives the three
// programs (cmake/packaging.cmake) and no test program.
#include "tool_about.h"

constexpr char kUsage[] =
    "Usage: " NCTOOLS_TOOL_NAME " FILE\n"
    "       " NCTOOLS_TOOL_NAME " --help | --version\n"
    "\n" NCTOOLS_TOOL_USAGE "\n"
    "\n"
    "Settings: " NCTOOLS_TOOL_NAME ".ini beside the program file (/etc/nctools/" NCTOOLS_TOOL_NAME
    ".ini in the\n"
    "Debian package). Messages and failure reports show in a dialog on a display,\n"
    "else on standard error. Exit code 0, or 1 after a failure report.\n"
    "Further arguments are ignored. See man " NCTOOLS_TOOL_NAME ".\n";
constexpr char kVersion[] = NCTOOLS_TOOL_NAME " (NC tools) " NCTOOLS_VERSION "\n";

// The first argument as the frame counts them (the first non-empty word
// after argv[0]), or null when there is none.
const char* FirstArgument(int argc, char** argv) {
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    if (argv[i][0] != '\0') return argv[i];
  }
  return nullptr;
}

// "--help" or "--version" as the first argument, where no file or link of
// that name exists in the working folder, prints the usage or the version to
// standard output and ends with exit code 0 (1 when it cannot be written).
// A file so named is still the tool's input, as any other name is, and so is
// the name where the folder cannot be looked into.
//
//   korbel --help              ->  usage, exit code 0
//   korbel --version A.NC      ->  version, exit code 0
//   korbel --help (a file --help lies there)  ->  korbel splits that file
//   korbel A.NC --help         ->  korbel splits A.NC
void AnswerHelpOrVersion(int argc, char** argv) {
  const char* first = FirstArgument(argc, argv);
  if (first == nullptr) return;
  const char* answer = nullptr;
  if (std::strcmp(first, "--help") == 0) answer = kUsage;
  if (std::strcmp(first, "--version") == 0) answer = kVersion;
  struct stat entry;
  if (answer == nullptr || lstat(first, &entry) == 0 || errno != ENOENT) return;
  const bool written = std::fputs(answer, stdout) >= 0 && std::fflush(stdout) == 0;
  _exit(written ? 0 : 1);
}
#else
void AnswerHelpOrVersion(int, char**) {}
#endif

}  // namespace

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  AnswerHelpOrVersion(argc, argv);
  platform::Start(argc, argv);
  return RunToolBody();
}
