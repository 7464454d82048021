// The POSIX half of platform.h, reading a file: the whole file into memory
// from AllocateLarge, under a shared lock; a file changed just now is hashed
// as it is read (content_hash.h).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

#include "content_hash.h"
#include "internal.h"
#include "platform.h"
#include "tuning.h"

namespace platform {

namespace {

// Reads exactly size bytes, and hashes them as they come when hash is
// given: a piece at a time, each right after it was read. A file that ends
// before them was cut short, one that goes on after them grew while it was
// read: change says which, ok false. The end shows as a read of nothing, so
// this never waits for more to come.
Result ReadExactly(int fd, char* data, size_t size, ContentHash* hash, ReadChange& change) {
  size_t got = 0;
  Result result;
  if (hash == nullptr) {
    result = ReadUpTo(fd, data, size, got);
  } else {
    while (result.ok && got < size) {
      const size_t wanted = std::min(kHashedReadPiece, size - got);
      size_t came = 0;
      result = ReadUpTo(fd, data + got, wanted, came);
      hash->Add(data + got, came);
      got += came;
      if (came < wanted) break;
    }
  }
  if (!result.ok) return result;
  size_t past = 0;
  char more;
  if (got == size) result = ReadUpTo(fd, &more, 1, past);
  if (!result.ok) return result;
  change = got != size ? ReadChange::Shortened : past > 0 ? ReadChange::Grown : ReadChange::None;
  return change != ReadChange::None ? Result{false, Text()} : Result{};
}

// How the file changed since before was taken. A file cut short while a
// read copies it can hand over the lost bytes as zeros, the whole size of
// them, so the size and change time are asked again afterwards.
ReadChange ChangeSince(int fd, const struct stat& before) {
  struct stat after;
  if (fstat(fd, &after) != 0) return ReadChange::Rewritten;
  if (after.st_size < before.st_size) return ReadChange::Shortened;
  if (after.st_size > before.st_size) return ReadChange::Grown;
  const bool same = after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
  return same ? ReadChange::None : ReadChange::Rewritten;
}

}  // namespace

ReadResult ReadWholeFile(const Text& name) {
  ReadResult answer;
  // A named pipe opens at once (OpenToRead) and is refused below.
  const int fd = OpenToRead(Utf8FromText(name));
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
    // Asked before the read: a change after this moment carries later
    // times, so only a file changed just now needs its bytes' hash.
    answer.stamp.recent = ChangedJustNow(info);
    ContentHash hash;
    answer.result = ReadExactly(fd, data, size, answer.stamp.recent ? &hash : nullptr, answer.changedWhileRead);
    if (answer.result.ok) answer.changedWhileRead = ChangeSince(fd, info);
    if (answer.changedWhileRead != ReadChange::None) answer.result = Result{false, Text()};
    if (answer.stamp.recent) answer.stamp.content = hash.Value();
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
