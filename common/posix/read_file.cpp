// The POSIX half of platform.h, reading a file: the whole file into memory
// from AllocateLarge, under a shared lock.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "internal.h"
#include "platform.h"

namespace platform {

namespace {

// Reads exactly size bytes. A file that ends before them, or goes on after
// them, changed while it was read: sizeChanged, ok false. The end shows as a
// read of nothing, so this never waits for more to come.
Result ReadExactly(int fd, char* data, size_t size, bool& sizeChanged) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ssize_t past = 0;
  if (got == size) {
    char more;
    do {
      past = read(fd, &more, 1);
    } while (past < 0 && errno == EINTR);
    if (past < 0) return Failed(errno);
  }
  sizeChanged = got != size || past > 0;
  return sizeChanged ? Result{false, Text()} : Result{};
}

// Whether the file changed since before was taken. A file cut short while a
// read copies it can hand over the lost bytes as zeros, the whole size of
// them, so the size and change time are asked again afterwards.
bool ChangedSince(int fd, const struct stat& before) {
  struct stat after;
  return fstat(fd, &after) != 0 || after.st_size != before.st_size ||
         after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec;
}

}  // namespace

ReadResult ReadWholeFile(const Text& name) {
  ReadResult answer;
  // Without waiting: a named pipe opens at once, and is refused below.
  const int fd = open(Utf8FromText(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    answer.result = Failed(errno);
    return answer;
  }
  struct stat info;
  const bool known = fstat(fd, &info) == 0;
  if (known) {
    answer.permissions = info.st_mode & 07777;
    answer.stamp = StampOf(info);
  }
  if (!known) {
    answer.result = Failed(errno);
  } else if (S_ISDIR(info.st_mode)) {
    // Windows refuses to open a folder as a file.
    answer.result = Failed(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    // A pipe or device has no size to read to: it could block or never end.
    answer.result = Result{false, TextFromAscii("Not a regular file")};
  } else if (!Lock(fd, F_RDLCK)) {
    // Others may read along; a holder of a write lock refuses us.
    answer.result = Failed(EBUSY);
  } else if (info.st_size > INT32_MAX) {
    answer.result.ok = false;
    answer.tooLarge = true;
  } else if (info.st_size > 0) {
    const size_t size = static_cast<size_t>(info.st_size);
    char* data = static_cast<char*>(AllocateLarge(size));
    if (data == nullptr) {
      close(fd);
      throw std::bad_alloc();
    }
    answer.result = ReadExactly(fd, data, size, answer.changedWhileRead);
    if (answer.result.ok && ChangedSince(fd, info)) {
      answer.changedWhileRead = true;
      answer.result = Result{false, Text()};
    }
    if (answer.result.ok && ChangedJustNow(info)) {
      answer.stamp.recent = true;
      answer.stamp.content = ContentHash(data, size, kContentSeed);
    }
    if (answer.result.ok) {
      answer.data = data;
      answer.size = size;
    } else {
      FreeLarge(data, size);
    }
  }
  close(fd);
  return answer;
}

}  // namespace platform
