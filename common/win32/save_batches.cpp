// The Win32 half of platform.h, for runs that save many files: each save
// flushes its own file, and there are no signals to keep from a thread.

#include "platform.h"

namespace platform {

Result FlushFileSystem(const Text&) { return {}; }

void StartWithoutSaveSignals(const std::function<void()>& start) { start(); }

}  // namespace platform
