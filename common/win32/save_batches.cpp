// The Win32 half of platform.h, for runs that save many files: no flush of
// a whole volume (it takes an administrator), no signals to keep from a
// thread.

#include "platform.h"

namespace platform {

Result FlushFileSystem(const Text&) { return {}; }

void StartWithoutSaveSignals(const std::function<void()>& start) { start(); }

}  // namespace platform
