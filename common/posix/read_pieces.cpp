// The POSIX half of platform.h, reading a file a piece at a time: under a
// shared lock from the open to the end, the size and change time looked at
// after every piece.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "internal.h"
#include "platform.h"

struct platform::PieceFile {
  int fd = -1;
  struct stat opened;
  uint64_t size = 0;
  uint64_t read = 0;
  ~PieceFile() {
    if (fd >= 0) close(fd);
  }
};

namespace platform {

void PieceFileDeleter::operator()(PieceFile* file) const { delete file; }

OpenedPieces OpenPieces(const Text& name) {
  OpenedPieces answer;
  // A named pipe opens at once (OpenToRead) and is refused below.
  PieceFilePtr file(new PieceFile);
  file->fd = OpenToRead(Utf8FromText(name));
  if (file->fd < 0) {
    answer.result = Failed(errno);
    return answer;
  }
  struct stat& info = file->opened;
  if (fstat(file->fd, &info) != 0) {
    answer.result = Failed(errno);
    return answer;
  }
  answer.permissions = info.st_mode & 07777;
  answer.stamp = StampOf(info);
  if (S_ISDIR(info.st_mode)) {
    // Windows refuses to open a folder as a file.
    answer.result = Failed(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    // A pipe or device has no size to read to: it could block or never end.
    answer.result = Result{false, TextFromAscii("Not a regular file")};
  } else if (!Lock(file->fd, F_RDLCK)) {
    // Others may read along; a holder of a write lock refuses us.
    answer.result = Failed(EBUSY);
  } else if (info.st_size > INT32_MAX) {
    answer.result.ok = false;
    answer.tooLarge = true;
  } else {
    file->size = answer.size = static_cast<uint64_t>(info.st_size);
    answer.file = std::move(file);
  }
  return answer;
}

// A file cut short while a read copies it can hand over the lost bytes as
// zeros, so the size and change time are asked after every piece; the end
// shows as a read of nothing, so the last look never waits for more.
PieceRead ReadPiece(PieceFile& file, char* data, size_t room) {
  PieceRead answer;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(room, file.size - file.read));
  answer.result = ReadUpTo(file.fd, data, wanted, answer.got);
  if (!answer.result.ok) return answer;
  file.read += answer.got;
  size_t past = 0;
  char more;
  if (answer.got == wanted && file.read == file.size) answer.result = ReadUpTo(file.fd, &more, 1, past);
  if (!answer.result.ok) return answer;
  struct stat now;
  if (answer.got != wanted) {
    answer.changedWhileRead = ReadChange::Shortened;
  } else if (past > 0) {
    answer.changedWhileRead = ReadChange::Grown;
  } else if (fstat(file.fd, &now) != 0) {
    answer.changedWhileRead = ReadChange::Rewritten;
  } else if (now.st_size < file.opened.st_size) {
    answer.changedWhileRead = ReadChange::Shortened;
  } else if (now.st_size > file.opened.st_size) {
    answer.changedWhileRead = ReadChange::Grown;
  } else if (now.st_ctim.tv_sec != file.opened.st_ctim.tv_sec || now.st_ctim.tv_nsec != file.opened.st_ctim.tv_nsec) {
    answer.changedWhileRead = ReadChange::Rewritten;
  }
  if (answer.changedWhileRead != ReadChange::None) answer.result = Result{false, Text()};
  return answer;
}

}  // namespace platform
