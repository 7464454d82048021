// The Win32 half of platform.h, one run of several: the program started
// again on one file with CreateProcessW, its standard error read through a
// pipe.

#include <string>

#include "internal.h"

namespace platform {

namespace {

const Text kVariableName = TextFromAscii(kOneOfSeveralVariable);
const wchar_t* const kVariable = Wide(kVariableName);

// The null device, inheritable, for the child's standard input or output.
HANDLE OpenNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

void CloseIfOpen(HANDLE handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

std::string ReadAll(HANDLE from) {
  std::string bytes;
  char buffer[16384];
  DWORD got = 0;
  while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

}  // namespace

FileRun RunOnOneFile(const Text& fileName) {
  FileRun run;
  // A word of the command line never holds a double quote, nor does a file
  // name, so quoting each is enough.
  Text commandLine = JoinTexts({u"\"", ProgramPath(), u"\" \"", fileName, u"\""});
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  const HANDLE input = OpenNullDevice(GENERIC_READ);
  const HANDLE output = OpenNullDevice(GENERIC_WRITE);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  // The child inherits the variable; this process's own run does not look
  // at it again after its start.
  SetEnvironmentVariableW(kVariable, L"1");
  const BOOL started = CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(commandLine.data()), nullptr, nullptr,
                                      TRUE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(kVariable, nullptr);
  CloseHandle(writeEnd);
  CloseIfOpen(input);
  CloseIfOpen(output);
  if (started) {
    run.errorOutput = ReadAll(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    run.started = true;
    run.exitCode = static_cast<int>(exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  return run;
}

bool IsOneOfSeveral() { return GetEnvironmentVariableW(kVariable, nullptr, 0) > 0; }

}  // namespace platform
