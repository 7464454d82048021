// One place where the POSIX half replaces a file whole: the saving of
// documents (SaveStream) and the writing of settings (ProfileWrite) both go
// through a FileReplacement. Private to common/posix/; its flush policy is
// the one platform.h states above SaveStream.
//
//   Open(target, old)  a new file beside target, locked, with old's owner and
//                      permission bits (0666 less the umask without old)
//   Write / WriteAt    its bytes
//   Commit             flushed, renamed over target, the folder flushed
//   Abandon            the new file removed; target exactly as it was
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform.h"

namespace platform {

class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement() { Abandon(); }

  // Starts the new file in target's folder; target is the entry that is
  // really replaced (links already followed). old describes the file there
  // now, or is nullptr when there is none. Fails with the system's reason
  // when the folder takes no new file.
  Result Open(const std::string& target, const struct stat* old);
  // Appends bytes; ok false when they cannot all be written (full disk).
  Result Write(const char* bytes, size_t size);
  // Writes bytes from offset on and leaves Write's place alone.
  Result WriteAt(uint64_t offset, const char* bytes, size_t size);
  // Puts the new file in target's place. On failure the new file is gone
  // and target is as it was.
  Result Commit();
  // Removes an uncommitted new file; nothing when there is none.
  void Abandon();

 private:
  int fd_ = -1;
  // Whether target held bytes at Open: only then does the disk start on the
  // new bytes while they are written.
  bool replaces_ = false;
  uint64_t written_ = 0;
  uint64_t sent_ = 0;
  std::string target_;
  std::string temporary_;
};

}  // namespace platform
