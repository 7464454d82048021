// The primitive steps of an in-place save (platform.h), POSIX: the copy of
// the old bytes that exists under its names only once complete, cutting the
// target, writing the copy back, and removing it.
//
//   MakeCopy     a nameless file (or .nct.PID.N), the old bytes, fsync; then
//                linked as .nct.copy.INODE (the marker the next run looks
//                for), then as NAME~ (NAME.~1~, ... when taken; NAME cut so
//                the name fits); the folder flushed
//   Truncate     the target cut to nothing; WriteAll goes into it
//   FindCopy     the marker of the target's inode, the running user's own
//   RestoreCopy  the target cut to nothing, the copy's bytes, fsync
//   DropCopy     NAME~ removed, then the marker
//
// Ctrl-C, SIGTERM and SIGHUP wait from MakeCopy to the end of the save, so
// they find the new bytes complete or the old ones back.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "internal.h"
#include "save_files.h"
#include "tuning.h"

namespace platform {

namespace {

constexpr size_t kLongestName = 255;
constexpr int kCopyNames = 100;

// The copy's name a user sees for the n-th try: NAME~, NAME.~1~, ...
std::string CopyName(const std::string& base, int n) {
  const std::string suffix = n == 0 ? "~" : ".~" + std::to_string(n) + "~";
  return base.substr(0, kLongestName - suffix.size()) + suffix;
}

// size bytes from the start of one file to the place of the other.
Result CopyBytes(int from, int to, uint64_t size) {
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(size, kCopyBuffer)));
  uint64_t done = 0;
  while (done < size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
    const ssize_t got = pread(from, buffer.data(), want, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failed(errno);
    if (got == 0) return Failed(EIO);  // shorter than it said
    const Result put = WriteFully(to, buffer.data(), static_cast<size_t>(got));
    if (!put.ok) return put;
    done += static_cast<uint64_t>(got);
  }
  return {};
}

void HoldEndingSignals(SaveFiles& files) {
  if (files.signalsHeld) return;
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGHUP);
  files.signalsHeld = pthread_sigmask(SIG_BLOCK, &ending, &files.savedMask) == 0;
}

// Gives the complete copy its hidden name: linked from nameless, renamed
// from a temporary name.
Result NameCopy(SaveFiles& files, const std::string& marker) {
  const int folderFd = files.folder.fd;
  if (files.temporaryName.empty()) {
    if (LinkOpenFile(files.temporaryFd, folderFd, marker.c_str()) != 0) return Failed(errno);
  } else {
    if (linkat(folderFd, files.temporaryName.c_str(), folderFd, marker.c_str(), 0) != 0) return Failed(errno);
  }
  return {};
}

}  // namespace

std::string CopyMarkerOf(const struct stat& target) {
  return ".nct.copy." + std::to_string(static_cast<unsigned long long>(target.st_ino));
}

Result MakeCopy(SaveFiles& files) {
  // Where names cannot be removed, a copy would stay after every save.
  if (files.folder.appendOnly) return Failed(EPERM);
  HoldEndingSignals(files);
  Result result = OpenTemporary(files, 0600);
  const uint64_t size = static_cast<uint64_t>(files.found.st_size);
  if (result.ok) result = CopyBytes(files.targetFd, files.temporaryFd, size);
  if (result.ok && fsync(files.temporaryFd) != 0) result = Failed(errno);
  const std::string marker = CopyMarkerOf(files.found);
  if (result.ok) result = NameCopy(files, marker);
  if (!result.ok) {
    DropTemporary(files);
    return result;
  }
  files.copyMarker = marker;
  files.copySize = size;
  files.copyFd = files.temporaryFd;
  files.temporaryFd = -1;
  files.destination = -1;
  DropTemporary(files);  // the temporary name, if any; the copy keeps its marker
  for (int n = 0; n < kCopyNames && files.copyName.empty(); ++n) {
    const std::string name = CopyName(files.leaf, n);
    if (linkat(files.folder.fd, marker.c_str(), files.folder.fd, name.c_str(), 0) == 0) {
      files.copyName = name;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (files.copyName.empty()) {
    result = Failed(errno == EEXIST ? EEXIST : errno);
    DropCopy(files);
    return result;
  }
  // The copy's names reach the disk before the file starts to change.
  FlushFolder(files);
  return {};
}

Result Truncate(SaveFiles& files) {
  if (ftruncate(files.targetFd, 0) != 0 || lseek(files.targetFd, 0, SEEK_SET) != 0) return Failed(errno);
  files.destination = files.targetFd;
  files.writeBehind = true;
  files.written = files.sent = 0;
  return {};
}

bool FindCopy(SaveFiles& files) {
  const std::string marker = CopyMarkerOf(files.found);
  const int fd = openat(files.folder.fd, marker.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat copy;
  // Only the running user's own copy counts: anyone may name a file so in
  // a world-writable folder.
  if (fd < 0 || fstat(fd, &copy) != 0 || !S_ISREG(copy.st_mode) || copy.st_uid != RunningUser()) {
    if (fd >= 0) close(fd);
    return false;
  }
  files.copyFd = fd;
  files.copySize = static_cast<uint64_t>(copy.st_size);
  files.copyMarker = marker;
  for (int n = 0; n < kCopyNames; ++n) {
    const std::string name = CopyName(files.leaf, n);
    struct stat seen;
    if (fstatat(files.folder.fd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) break;
    if (seen.st_dev == copy.st_dev && seen.st_ino == copy.st_ino) {
      files.copyName = name;
      break;
    }
  }
  return true;
}

Result RestoreCopy(SaveFiles& files) {
  if (files.copyFd < 0 || files.targetFd < 0) return Failed(EBADF);
  if (ftruncate(files.targetFd, 0) != 0 || lseek(files.targetFd, 0, SEEK_SET) != 0) return Failed(errno);
  Result result = CopyBytes(files.copyFd, files.targetFd, files.copySize);
  if (result.ok && fsync(files.targetFd) != 0) result = Failed(errno);
  return result;
}

void DropCopy(SaveFiles& files) {
  // NAME~ first: a crash between the two leaves only the marker, and the
  // next run rolls back from it.
  if (!files.copyName.empty()) unlinkat(files.folder.fd, files.copyName.c_str(), 0);
  if (!files.copyMarker.empty()) unlinkat(files.folder.fd, files.copyMarker.c_str(), 0);
  files.copyName.clear();
  files.copyMarker.clear();
  if (files.copyFd >= 0) close(files.copyFd);
  files.copyFd = -1;
}

}  // namespace platform
