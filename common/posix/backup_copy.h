// A flushed copy of a file's bytes beside it, for a replacement that writes
// over the file itself. Private to common/posix/.
//
// The copy is made before the first byte of the file changes and removed
// only after the new bytes are complete and flushed; should anything fail in
// between, its bytes go back into the file. It has a name a user sees,
// NAME~ (or NAME.~N~ when that is taken; NAME cut so the name fits), so that
// after a crash part way the old bytes are found beside the file.
//
//   Make(fd, target)  -> the copy of fd's bytes, flushed; fd's place unchanged
//   Restore(fd)       -> fd holds the copied bytes again, flushed; copy removed
//   Remove()          -> copy removed (after a successful write)
#pragma once

#include <cstdint>
#include <string>

#include "platform.h"

namespace platform {

class BackupCopy {
 public:
  BackupCopy() = default;
  BackupCopy(const BackupCopy&) = delete;
  BackupCopy& operator=(const BackupCopy&) = delete;
  // An unremoved copy stays: it holds the only whole old bytes.
  ~BackupCopy();

  Result Make(int fd, const std::string& target);
  Result Restore(int fd);
  void Remove();

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string name_;
};

}  // namespace platform
