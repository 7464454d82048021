// The POSIX half of platform.h, for runs that save many files: one flush
// of the file system for all of them, and a thread that writes them
// started without the signals a save handles.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "internal.h"

#include "platform.h"

namespace platform {

Result FlushFileSystem(const Text& folder) {
  const int fd = open(Utf8FromText(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed(errno);
  const bool flushed = syncfs(fd) == 0;
  const int error = errno;
  close(fd);
  return flushed ? Result{} : Failed(error);
}

void StartWithoutSaveSignals(const std::function<void()>& start) {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGHUP);
  sigset_t before;
  const bool blocked = pthread_sigmask(SIG_BLOCK, &ending, &before) == 0;
  try {
    start();
  } catch (...) {
    if (blocked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  if (blocked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace platform
