// The program entry point on Windows (linked with -municode -mwindows): the
// frame takes its words from GetCommandLineW, so argc/argv are not handed on.
#include "platform.h"
#include "tool_frame.h"

int RunToolBody();

int wmain(int, wchar_t**) {
  platform::Start(0, nullptr);
  return RunToolBody();
}
