// The program entry point on POSIX: makes sure descriptors 0, 1 and 2 are
// open, then hands argv to the frame and runs the tool.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  platform::Start(argc, argv);
  return RunToolBody();
}
