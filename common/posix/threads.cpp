// The POSIX half of platform.h, threads: one started without the signals a
// save handles.

#include <signal.h>

#include "platform.h"

namespace platform {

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
