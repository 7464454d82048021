// The Win32 half of platform.h, process and arguments: start, the command
// line's words (GetCommandLineW split by command_line.h), the program's
// path, the title's lowering, the debugger, the end, and the module that
// holds an address.

#include "command_line.h"
#include "internal.h"

namespace platform {

// The words come from GetCommandLineW on every request; argc/argv of the
// C run-time are not used.
void Start(int, void*) {}

std::vector<Text> CommandLineWords() {
  const wchar_t* commandLine = GetCommandLineW();
  if (commandLine == nullptr) return {};
  return SplitCommandLine(TextView(reinterpret_cast<const char16_t*>(commandLine)));
}

Text ProgramPath() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return FromWide(buffer, length);
}

Text LowerCase(const Text& text) {
  Text lower = text;
  if (!lower.empty()) {
    CharLowerBuffW(reinterpret_cast<wchar_t*>(lower.data()), static_cast<DWORD>(lower.size()));
  }
  return lower;
}

bool DebuggerAttached() { return IsDebuggerPresent() != 0; }

void KillProcess() {
  TerminateProcess(GetCurrentProcess(), 137);
  ExitProcess(137);
}

void EndProcess(int exitCode) {
  ExitProcess(static_cast<UINT>(exitCode));
}

Module ModuleOfAddress(uintptr_t address) {
  Module module;
  MEMORY_BASIC_INFORMATION region = {};
  if (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) == 0) return module;
  if (region.State != MEM_COMMIT || region.AllocationBase == nullptr) return module;
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(region.AllocationBase), buffer, MAX_PATH);
  if (length == 0) return module;
  module.ok = true;
  module.path = FromWide(buffer, length);
  module.base = reinterpret_cast<uintptr_t>(region.AllocationBase);
  return module;
}

}  // namespace platform
