// The helpers of internal.h.

#include "internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "file_names.h"

namespace platform {

Result Failed(int error) {
  Result result;
  result.ok = false;
  // The number arrives by value, so errno may change in here without harm; strerror's buffer may
  // be reused by a later call, so its text is converted at once.
  result.reason = TextFromUtf8(std::strerror(error));
  return result;
}

std::string FolderOf(const std::string& path) {
  return Utf8FromText(HoldingFolder(TextFromUtf8(path), kPosixDelimiters));
}

std::string BaseOf(const std::string& path) { return Utf8FromText(NamePart(TextFromUtf8(path), kPosixDelimiters)); }

bool CurrentFolder(std::string& path, int& error) {
  std::vector<char> folder(256);
  // Only ERANGE means the buffer is too small, so it doubles (256, 512, 1024, ...) until the path
  // and its ending zero fit.
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) {
      error = errno;
      return false;
    }
    folder.resize(folder.size() * 2);
  }
  path = folder.data();
  return true;
}

int OpenToRead(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }

Result ReadUpTo(int fd, char* data, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(errno);
    // Leaving with got below size is how callers learn that the file ended; a short read alone
    // does not stop the loop.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return {};
}

Result ReadToEnd(int fd, std::string& bytes) {
  char buffer[16384];
  size_t got = 0;
  do {
    const Result result = ReadUpTo(fd, buffer, sizeof buffer, got);
    if (!result.ok) return result;
    bytes.append(buffer, got);
  } while (got == sizeof buffer);
  // A full buffer may have more behind it: 40000 bytes come as 16384, 16384 and 7232, while
  // exactly 16384 take a second round that gets 0.
  return {};
}

Result WriteFully(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(errno);
    // Without this a write that takes nothing would repeat forever.
    if (n == 0) return Failed(ENOSPC);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

bool Lock(int fd, short type) {
  // Zeroed start and length reach from the first byte to the end however far the file grows, and
  // open file description locks require l_pid to be 0.
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  // Only a holder refuses; a file system without such locks shares freely.
  return errno != EAGAIN && errno != EACCES;
}

FileStamp StampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.known = true;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.file = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<uint64_t>(info.st_size);
  stamp.modified = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  stamp.changed = int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
  return stamp;
}

bool ChangedJustNow(const struct stat& info) {
  // File times come from the kernel's coarse clock, a tick of up to 10 ms.
  constexpr int64_t kTick = 50'000'000;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const FileStamp stamp = StampOf(info);
  const int64_t at = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
  // A time ahead of the clock gives a negative difference and so counts as just now.
  return at - std::max(stamp.modified, stamp.changed) < kTick;
}

Result AcceptForReading(int fd, const struct stat& info, bool& tooLarge) {
  tooLarge = false;
  if (S_ISDIR(info.st_mode)) return Failed(EISDIR);
  if (!S_ISREG(info.st_mode)) return Result{false, TextFromAscii("Not a regular file")};
  // Others may read along; a holder of a write lock refuses us.
  if (!Lock(fd, F_RDLCK)) return Failed(EBUSY);
  // 2147483647 bytes still pass, one more does not; the reason stays empty, so callers tell this
  // case by tooLarge.
  tooLarge = info.st_size > INT32_MAX;
  return tooLarge ? Result{false, Text()} : Result{};
}

ReadChange ChangeSince(int fd, const struct stat& before) {
  struct stat after;
  // With no status to compare, the worst is assumed.
  if (fstat(fd, &after) != 0) return ReadChange::Rewritten;
  if (after.st_size < before.st_size) return ReadChange::Shortened;
  if (after.st_size > before.st_size) return ReadChange::Grown;
  // At equal size the change time decides, since a program can set the modification time back but
  // not this one.
  const bool same = after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
  return same ? ReadChange::None : ReadChange::Rewritten;
}

}  // namespace platform
