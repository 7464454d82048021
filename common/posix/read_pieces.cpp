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
  answer.result = AcceptForReading(file->fd, info, answer.tooLarge);
  if (answer.result.ok) {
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
  answer.changedWhileRead = answer.got != wanted ? ReadChange::Shortened
                           : past > 0              ? ReadChange::Grown
                                                   : ChangeSince(file.fd, file.opened);
  if (answer.changedWhileRead != ReadChange::None) answer.result = Result{false, Text()};
  return answer;
}

}  // namespace platform
