// The POSIX half of platform.h, process and arguments: start, the command
// line's words, the program's path, the title's lowering, the tracer, the
// end, and the module that holds an address.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "display_text.h"
#include "internal.h"
#include "platform.h"

namespace platform {

namespace {

int startArgc = 0;
char** startArgv = nullptr;

// A small file of /proc read whole; empty when it cannot be read.
std::string ReadProcFile(const char* name) {
  std::string all;
  const int fd = OpenToRead(name);
  if (fd < 0) return all;
  if (!ReadToEnd(fd, all).ok) all.clear();
  close(fd);
  return all;
}

}  // namespace

void Start(int argc, void* argv) {
  startArgc = argc;
  startArgv = static_cast<char**>(argv);
}

std::vector<Text> CommandLineWords() {
  std::vector<Text> words;
  for (int i = 0; i < startArgc && startArgv[i] != nullptr; ++i) words.push_back(TextFromUtf8(startArgv[i]));
  return words;
}

Text ProgramPath() {
  char* path = realpath("/proc/self/exe", nullptr);
  if (path == nullptr) {
    return startArgc > 0 && startArgv[0] != nullptr ? TextFromUtf8(startArgv[0]) : Text();
  }
  Text result = TextFromUtf8(path);
  std::free(path);
  return result;
}

Text LowerCase(const Text& text) { return SimpleLowerCase(text); }

bool DebuggerAttached() {
  const std::string status = ReadProcFile("/proc/self/status");
  const size_t key = status.find("TracerPid:");
  if (key == std::string::npos) return false;
  size_t pos = key + 10;
  while (pos < status.size() && (status[pos] == ' ' || status[pos] == '\t')) ++pos;
  return pos < status.size() && status[pos] >= '1' && status[pos] <= '9';
}

void EndProcess(int exitCode) { _exit(exitCode); }

void KillProcess() {
  raise(SIGKILL);
  _exit(137);
}

Module ModuleOfAddress(uintptr_t address) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fbase == nullptr) return {};
  Module module;
  module.ok = true;
  module.base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  // The frame is linked into the program, so its own base is the program's;
  // the loader names the program only as the caller wrote it, if at all.
  Dl_info self{};
  const bool inProgram = dladdr(reinterpret_cast<void*>(&ModuleOfAddress), &self) != 0 &&
                         self.dli_fbase == info.dli_fbase;
  if (inProgram || info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    module.path = ProgramPath();
  } else {
    module.path = TextFromUtf8(info.dli_fname);
  }
  return module;
}

}  // namespace platform
