// The POSIX answers behind the frame: tracer, modules, program path, lowering.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include "display_text.h"
#include "platform.h"

namespace {

// Runs DebuggerAttached in a child, traced by this process or not: 1 when it
// says attached, 0 when not, 2 when the child could not be traced.
int AttachedInChild(bool traced) {
  const pid_t child = fork();
  if (child == 0) {
    if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
    _exit(platform::DebuggerAttached() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DebuggerAttached, FollowsTracer) {
  EXPECT_EQ(0, AttachedInChild(false));
  const int traced = AttachedInChild(true);
  if (traced == 2) GTEST_SKIP() << "ptrace is not allowed here";
  EXPECT_EQ(1, traced);
}

// The application title is lowered by the frame's fixed rule here, for every
// code unit.
TEST(LowerCase, IsTheFixedRule) {
  Text all;
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) all.push_back(static_cast<char16_t>(unit));
  EXPECT_EQ(SimpleLowerCase(all), platform::LowerCase(all));
}

void FunctionInThisProgram() {}

TEST(ModuleOfAddress, ProgramAndLibraries) {
  const Text programPath = platform::ProgramPath();
  char* real = realpath("/proc/self/exe", nullptr);
  ASSERT_NE(nullptr, real);
  EXPECT_EQ(TextFromUtf8(real), programPath);
  free(real);

  const uintptr_t inProgram = reinterpret_cast<uintptr_t>(&FunctionInThisProgram);
  const platform::Module program = platform::ModuleOfAddress(inProgram);
  ASSERT_TRUE(program.ok);
  EXPECT_EQ(programPath, program.path);
  EXPECT_LE(program.base, inProgram);

  const uintptr_t inLibrary = reinterpret_cast<uintptr_t>(&::getpid);
  const platform::Module library = platform::ModuleOfAddress(inLibrary);
  ASSERT_TRUE(library.ok);
  EXPECT_NE(programPath, library.path);
  EXPECT_NE(Text::npos, library.path.find(u"libc.so"));
  EXPECT_LE(library.base, inLibrary);

  EXPECT_FALSE(platform::ModuleOfAddress(16).ok);
}

}  // namespace
