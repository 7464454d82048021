// One place where the Win32 half replaces a file whole: the saving of
// documents (SaveStream) goes through a FileReplacement; the settings files
// are the system's profile layer's own. Private to common/win32/; its flush
// policy is the one platform.h states above SaveStream.
//
//   Open(target, held) a new file beside target, shared with nobody, under
//                      a short name of its own (~nctPID-N.tmp) that does
//                      not grow with the target's; held, the target opened
//                      without sharing, stays open until the replacement
//   Write / WriteAt    its bytes
//   Commit             flushed, put in target's place by ReplaceFileW (or
//                      MoveFileExW with write-through)
//   Abandon            the new file removed; target exactly as it was
#pragma once

#include <cstddef>
#include <cstdint>

#include "internal.h"

namespace platform {

class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement() { Abandon(); }

  // Starts the new file in target's folder; target is the file that is
  // really replaced (links already followed), held its handle opened without
  // sharing (INVALID_HANDLE_VALUE for a new target), which this closes.
  // Fails with the system's reason when the folder takes no new file.
  Result Open(const Text& target, HANDLE held);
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
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE held_ = INVALID_HANDLE_VALUE;
  uint64_t written_ = 0;
  Text target_;
  Text temporary_;
};

}  // namespace platform
