// FileReplacement: a new file beside the target, written, flushed and
// renamed over it, or removed.

#include "replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "internal.h"

namespace platform {

namespace {

// While a replacement is written, the disk starts on every few megabytes, so
// the flush at Commit waits for the last of them only.
constexpr uint64_t kWriteBehind = uint64_t{8} << 20;

// pwrite, or write at the file's place for offset -1, until all is written.
Result WriteAll(int fd, int64_t offset, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = offset < 0 ? write(fd, bytes, size) : pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(errno);
    if (n == 0) return Failed(ENOSPC);
    bytes += n;
    size -= static_cast<size_t>(n);
    if (offset >= 0) offset += n;
  }
  return {};
}

void FlushFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

Result FileReplacement::Open(const std::string& target, const struct stat* old) {
  if (fd_ >= 0 || !temporary_.empty()) return Failed(EBUSY);
  // Beside the target, so the rename stays within one file system; a long
  // name is cut to leave room for the suffix. Until it has old's bits, only
  // its owner may read it.
  static unsigned serial = 0;
  const std::string stem = FolderOf(target) + "/." + BaseOf(target).substr(0, 200) + "." +
                           std::to_string(static_cast<long>(getpid())) + ".";
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = stem + std::to_string(serial++);
    fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, old != nullptr ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) return Failed(errno);
  }
  if (fd < 0) return Failed(EEXIST);
  fd_ = fd;
  replaces_ = old != nullptr && old->st_size > 0;
  written_ = 0;
  sent_ = 0;
  target_ = target;
  temporary_ = temporary;
  Lock(fd, F_WRLCK);
  if (old != nullptr) {
    // Owner first: changing it clears the set-id bits that fchmod then sets.
    if (fchown(fd, old->st_uid, old->st_gid) != 0) {
      // Only root hands a file to another owner; the bits below still hold.
    }
    fchmod(fd, old->st_mode & 07777);
  }
  return {};
}

Result FileReplacement::Write(const char* bytes, size_t size) {
  if (fd_ < 0) return Failed(EBADF);
  const Result result = WriteAll(fd_, -1, bytes, size);
  if (!result.ok) return result;
  written_ += size;
#if defined(SYNC_FILE_RANGE_WRITE)
  if (replaces_ && written_ - sent_ >= kWriteBehind) {
    sync_file_range(fd_, static_cast<off_t>(sent_), static_cast<off_t>(written_ - sent_), SYNC_FILE_RANGE_WRITE);
    sent_ = written_;
  }
#endif
  return {};
}

Result FileReplacement::WriteAt(uint64_t offset, const char* bytes, size_t size) {
  if (fd_ < 0) return Failed(EBADF);
  const Result result = WriteAll(fd_, static_cast<int64_t>(offset), bytes, size);
  if (!result.ok) return result;
#if defined(SYNC_FILE_RANGE_WRITE)
  // The disk starts on every whole block of kWriteBehind bytes this write
  // completes; the stretch is written in order, so each block once.
  if (replaces_) {
    const uint64_t end = offset + size;
    for (uint64_t block = offset / kWriteBehind + 1; block * kWriteBehind <= end; ++block) {
      sync_file_range(fd_, static_cast<off_t>((block - 1) * kWriteBehind), static_cast<off_t>(kWriteBehind),
                      SYNC_FILE_RANGE_WRITE);
    }
  }
#endif
  return {};
}

Result FileReplacement::Commit() {
  if (fd_ < 0) return Failed(EBADF);
  const int fd = fd_;
  fd_ = -1;
  // Flushed as platform.h says: only where the target holds bytes to lose.
  struct stat info;
  const bool replacesContent = stat(target_.c_str(), &info) == 0 && info.st_size > 0;
  int error = 0;
  if (replacesContent && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    Abandon();
    return Failed(error);
  }
  temporary_.clear();
  if (replacesContent) FlushFolder(FolderOf(target_));
  return {};
}

void FileReplacement::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace platform
