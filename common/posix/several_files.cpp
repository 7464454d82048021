// The POSIX half of platform.h, one run of several: the program started
// again on one file with posix_spawn, its standard error read through a pipe.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal.h"
#include "platform.h"

extern char** environ;

namespace platform {

namespace {

// This process's environment with the variable of one of several added.
std::vector<std::string> EnvironmentOfOneRun() {
  std::vector<std::string> entries;
  const std::string name = std::string(kOneOfSeveralVariable) + "=";
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::string(*entry).rfind(name, 0) != 0) entries.emplace_back(*entry);
  }
  entries.push_back(name + "1");
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

FileRun RunOnOneFile(const Text& fileName) {
  FileRun run;
  const std::vector<Text> words = CommandLineWords();
  std::vector<std::string> arguments{words.empty() ? Utf8FromText(ProgramPath()) : Utf8FromText(words[0]),
                                     Utf8FromText(fileName)};
  std::vector<std::string> environment = EnvironmentOfOneRun();
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  const std::string program = Utf8FromText(ProgramPath());

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned == 0) {
    // Read to the end before waiting, so a long report cannot fill the pipe.
    ReadToEnd(pipeEnds[0], run.errorOutput);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.started = true;
    run.exitCode = ExitCodeOf(status);
  }
  close(pipeEnds[0]);
  return run;
}

bool IsOneOfSeveral() { return std::getenv(kOneOfSeveralVariable) != nullptr; }

}  // namespace platform
