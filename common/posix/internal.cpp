// The helpers of internal.h.

#include "internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

Result Failed(int error) {
  Result result;
  result.ok = false;
  result.reason = TextFromUtf8(std::strerror(error));
  return result;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HoldingFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool ResolveLinks(std::string& path, int& error) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t got = readlink(path.c_str(), target.data(), target.size());
    if (got < 0) {
      error = errno;
      return false;
    }
    const std::string next(target.data(), static_cast<size_t>(got));
    if (next.empty() || next[0] == '/' || path.find('/') == std::string::npos) {
      path = next;
    } else {
      path = FolderOf(path) + "/" + next;
    }
  }
  error = ELOOP;
  return false;
}

Result WriteFully(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(errno);
    if (n == 0) return Failed(ENOSPC);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

bool Lock(int fd, short type) {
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
  return at - std::max(stamp.modified, stamp.changed) < kTick;
}

uint64_t ContentHash(const char* bytes, size_t size, uint64_t hash) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
  return hash;
}

}  // namespace platform
