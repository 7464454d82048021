// FileReplacement: a new file beside the target, written, flushed and
// renamed over it, or removed; or the target written over in place behind a
// flushed copy of its old bytes.

#include "replace_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "internal.h"
#include "tuning.h"

namespace platform {

namespace {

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

bool SameFile(const struct stat& one, const struct stat& two) {
  return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

}  // namespace

Result FileReplacement::Open(const std::string& target, const struct stat* old, mode_t bits) {
  if (fd_ >= 0 || targetFd_ >= 0) return Failed(EBUSY);
  target_ = target;
  written_ = sent_ = end_ = 0;
  inPlace_ = false;
  struct stat now = {};
  if (old != nullptr) {
    // The target stays locked from here to the end, so a well-behaved writer
    // is kept out rather than losing what it writes meanwhile.
    targetFd_ = open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (targetFd_ < 0) return Failed(errno);
    if (fstat(targetFd_, &now) != 0 || !SameFile(now, *old) || !S_ISREG(now.st_mode) || !Lock(targetFd_, F_WRLCK)) {
      Close();
      return Failed(EBUSY);
    }
    // The rule of replace_file.h: another owner that only root could hand
    // over, or a second name, means writing in place.
    inPlace_ = now.st_nlink > 1 || (geteuid() != 0 && now.st_uid != geteuid());
  }
  replaces_ = old != nullptr && now.st_size > 0;
  if (inPlace_) return StartInPlace();

  // Until it has old's bits, only its owner may read the new file.
  const Result opened = OpenTemporary(FolderOf(target), old != nullptr ? 0600 : (bits & 0666), true, temporary_);
  if (!opened.ok) {
    Close();
    return opened;
  }
  fd_ = temporary_.fd;
  Lock(fd_, F_WRLCK);
  if (old != nullptr) {
    // Owner first: changing it clears the set-id bits that fchmod then sets.
    if (fchown(fd_, geteuid() == 0 ? now.st_uid : static_cast<uid_t>(-1), now.st_gid) != 0) {
      // The group is one the user is not in: only the file itself keeps it.
      DropTemporary(temporary_);
      fd_ = -1;
      inPlace_ = true;
      return StartInPlace();
    }
    fchmod(fd_, now.st_mode & 07777);
  }
  return {};
}

// The old bytes go to a flushed copy first; Ctrl-C, SIGTERM and SIGHUP wait
// until the new bytes are complete or the old ones back.
Result FileReplacement::StartInPlace() {
  HoldEndingSignals();
  const Result copied = backup_.Make(targetFd_, target_);
  if (!copied.ok) {
    Close();
    return copied;
  }
  fd_ = targetFd_;
  return {};
}

Result FileReplacement::Write(const char* bytes, size_t size) {
  if (fd_ < 0) return Failed(EBADF);
  const Result result = WriteAll(fd_, -1, bytes, size);
  if (!result.ok) return result;
  written_ += size;
  end_ = std::max(end_, written_);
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
  end_ = std::max(end_, offset + size);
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
  int error = 0;
  if (inPlace_) {
    // The old bytes past the new end go; then everything reaches the disk
    // before the copy of the old bytes is given up.
    if (ftruncate(fd_, static_cast<off_t>(end_)) != 0 || fsync(fd_) != 0) error = errno;
    if (error != 0) {
      Abandon();
      return Failed(error);
    }
    backup_.Remove();
    Close();
    return {};
  }
  // Flushed as platform.h says: only where the target holds bytes to lose.
  if (replaces_ && fsync(fd_) != 0) error = errno;
  fd_ = -1;
  if (error != 0) {
    Abandon();
    return Failed(error);
  }
  const Result placed = RenameTemporary(temporary_, target_);
  if (!placed.ok) {
    Abandon();
    return placed;
  }
  if (replaces_) FlushFolder(FolderOf(target_));
  Close();
  return {};
}

void FileReplacement::Abandon() {
  if (inPlace_ && fd_ >= 0) {
    // Should even this fail, the copy stays beside the file.
    backup_.Restore(fd_);
  }
  fd_ = -1;
  DropTemporary(temporary_);
  Close();
}

void FileReplacement::Close() {
  if (targetFd_ >= 0) close(targetFd_);
  targetFd_ = -1;
  fd_ = -1;
  ReleaseEndingSignals();
}

void FileReplacement::HoldEndingSignals() {
  if (signalsHeld_) return;
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGHUP);
  signalsHeld_ = pthread_sigmask(SIG_BLOCK, &ending, &savedMask_) == 0;
}

void FileReplacement::ReleaseEndingSignals() {
  if (!signalsHeld_) return;
  signalsHeld_ = false;
  pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
}

}  // namespace platform
