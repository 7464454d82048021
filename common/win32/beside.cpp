// The Win32 half of platform.h, a second thread: Beside on CreateThread.

#include "internal.h"

namespace platform {

namespace {

DWORD WINAPI BesideEntry(LPVOID self) {
  Beside::Run(self);
  return 0;
}

}  // namespace

void Beside::Start(void (*work)(void*), void* context) {
  // Finishes the work of an earlier Start before its fields are overwritten.
  Join();
  work_ = work;
  context_ = context;
  const HANDLE thread = CreateThread(nullptr, 0, BesideEntry, this, 0, nullptr);
  running_ = thread != nullptr;
  if (running_) thread_ = reinterpret_cast<uintptr_t>(thread);
}

void Beside::Join() {
  if (running_) {
    const HANDLE thread = reinterpret_cast<HANDLE>(thread_);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  } else if (work_ != nullptr) {
    // No thread could be created, so the work runs here, on the thread that calls Join.
    work_(context_);
  }
  running_ = false;
  // Cleared so that another Join does not run the work again.
  work_ = nullptr;
}

}  // namespace platform
