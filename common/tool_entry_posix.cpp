// The program entry point on POSIX: hands argv to the frame and runs the tool.
#include "platform.h"
#include "tool_frame.h"

int main(int argc, char** argv) {
  platform::Start(argc, argv);
  return RunToolBody();
}
