// The Win32 half of platform.h, threads: no signals to keep from one.

#include "platform.h"

namespace platform {

void StartWithoutSaveSignals(const std::function<void()>& start) { start(); }

}  // namespace platform
