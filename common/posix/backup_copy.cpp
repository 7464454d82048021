// BackupCopy: the old bytes of a file written over in place.

#include "backup_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "internal.h"
#include "tuning.h"

namespace platform {

namespace {

constexpr size_t kLongestName = 255;

// Copies size bytes from the start of one file to the start of another.
Result CopyBytes(int from, int to, uint64_t size) {
  std::vector<char> buffer(kCopyBuffer);
  uint64_t done = 0;
  while (done < size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
    const ssize_t got = pread(from, buffer.data(), want, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failed(errno);
    if (got == 0) return Failed(EIO);  // the file is shorter than it said
    size_t put = 0;
    while (put < static_cast<size_t>(got)) {
      const ssize_t n = pwrite(to, buffer.data() + put, static_cast<size_t>(got) - put, static_cast<off_t>(done + put));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failed(errno);
      if (n == 0) return Failed(ENOSPC);
      put += static_cast<size_t>(n);
    }
    done += static_cast<uint64_t>(got);
  }
  return {};
}

// The copy's name for the n-th try: NAME~, NAME.~1~, NAME.~2~, ...
std::string CopyName(const std::string& base, int n) {
  const std::string suffix = n == 0 ? "~" : ".~" + std::to_string(n) + "~";
  return base.substr(0, kLongestName - suffix.size()) + suffix;
}

}  // namespace

BackupCopy::~BackupCopy() {
  if (fd_ >= 0) close(fd_);
}

Result BackupCopy::Make(int fd, const std::string& target) {
  struct stat info;
  if (fstat(fd, &info) != 0) return Failed(errno);
  const std::string folder = FolderOf(target) + "/";
  int copy = -1;
  std::string name;
  for (int n = 0; n < 100 && copy < 0; ++n) {
    name = folder + CopyName(BaseOf(target), n);
    copy = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (copy < 0 && errno != EEXIST) return Failed(errno);
  }
  if (copy < 0) return Failed(EEXIST);
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  Result result = CopyBytes(fd, copy, size);
  if (result.ok && fsync(copy) != 0) result = Failed(errno);
  if (!result.ok) {
    close(copy);
    unlink(name.c_str());
    return result;
  }
  // The copy's name reaches the disk too, before the file starts to change.
  const int folderFd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  fd_ = copy;
  size_ = size;
  name_ = name;
  return {};
}

Result BackupCopy::Restore(int fd) {
  if (fd_ < 0) return Failed(EBADF);
  Result result = CopyBytes(fd_, fd, size_);
  if (result.ok && ftruncate(fd, static_cast<off_t>(size_)) != 0) result = Failed(errno);
  if (result.ok && fsync(fd) != 0) result = Failed(errno);
  if (result.ok) Remove();
  return result;
}

void BackupCopy::Remove() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(name_.c_str());
  name_.clear();
}

}  // namespace platform
