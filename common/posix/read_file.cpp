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
  answer.result = known ? AcceptForReading(fd, info, answer.tooLarge) : Failed(errno);
  if (answer.result.ok && info.st_size > 0) {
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
