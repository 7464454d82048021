// The POSIX half of platform.h, a second thread: Beside on a pthread.

#include <pthread.h>

#include <cstdint>

#include "platform.h"

namespace platform {

void Beside::Start(void (*work)(void*), void* context) {
  Join();
  work_ = work;
  context_ = context;
  pthread_t thread;
  auto entry = [](void* self) -> void* {
    Beside::Run(self);
    return nullptr;
  };
  running_ = pthread_create(&thread, nullptr, entry, this) == 0;
  if (running_) thread_ = static_cast<uintptr_t>(thread);
}

void Beside::Join() {
  if (running_) {
    pthread_join(static_cast<pthread_t>(thread_), nullptr);
  } else if (work_ != nullptr) {
    work_(context_);
  }
  running_ = false;
  work_ = nullptr;
}

}  // namespace platform
