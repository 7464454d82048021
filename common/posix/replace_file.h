// One place where the POSIX half replaces a file whole: the saving of
// documents (SaveStream) and the writing of settings (ProfileWrite) both go
// through a FileReplacement. Private to common/posix/; its flush policy is
// the one platform.h states above SaveStream.
//
//   Open(target, old, bits)  the target write-locked until the end; a new
//                            file beside it (temporary_files.h) with old's
//                            owner, group and permission bits, or with bits
//                            less the umask without old; or the target
//                            itself, after a flushed copy of its bytes
//   Write / WriteAt          the new bytes
//   Commit                   flushed, renamed over target (or cut to its new
//                            length, the copy removed), the folder flushed
//   Abandon                  the new file removed (or the old bytes copied
//                            back); target exactly as it was
//
// Which way, in one rule: the new file takes the target's place only when
// it can have the target's owner and group (root hands over both; another
// user keeps a group he is in) and the target has no second name; else the
// bytes go over the target itself, which keeps owner, group, bits and names.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "backup_copy.h"
#include "platform.h"
#include "temporary_files.h"

namespace platform {

class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement() { Abandon(); }

  // Starts the replacement of target, the entry that is really replaced
  // (links already followed). old describes the file there now, or is
  // nullptr when there is none; bits are a new file's permission bits.
  // Fails with the system's reason when the folder takes no new file, and
  // with EBUSY when another holds a lock on the target or put another file
  // in its place since old was taken.
  Result Open(const std::string& target, const struct stat* old, mode_t bits = 0666);
  // Appends bytes; ok false when they cannot all be written (full disk).
  Result Write(const char* bytes, size_t size);
  // Writes bytes from offset on and leaves Write's place alone.
  Result WriteAt(uint64_t offset, const char* bytes, size_t size);
  // Puts the new bytes in target's place. On failure target is as it was.
  Result Commit();
  // Removes an uncommitted new file, or copies the old bytes back into a
  // target written over; nothing when there is neither.
  void Abandon();

  // Whether the bytes go over the target itself (for tests).
  bool WritesInPlace() const { return inPlace_; }

 private:
  Result StartInPlace();
  void HoldEndingSignals();
  void ReleaseEndingSignals();
  void Close();

  int fd_ = -1;        // where the bytes go: the new file or the target
  int targetFd_ = -1;  // the existing target, write-locked
  Temporary temporary_;
  BackupCopy backup_;
  bool inPlace_ = false;
  bool signalsHeld_ = false;
  sigset_t savedMask_{};
  // Whether target held bytes at Open: only then does the disk start on the
  // new bytes while they are written.
  bool replaces_ = false;
  uint64_t written_ = 0;
  uint64_t sent_ = 0;
  uint64_t end_ = 0;  // the new file's length so far
  std::string target_;
};

}  // namespace platform
