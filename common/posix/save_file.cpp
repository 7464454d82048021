// The POSIX half of platform.h, saving a file: SaveStream checks that the
// target may be replaced as Windows would, then writes through a
// FileReplacement (replace_file.h).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "internal.h"
#include "platform.h"
#include "replace_file.h"
#include "trusted_paths.h"

namespace platform {

SaveStream::SaveStream() = default;
SaveStream::~SaveStream() = default;

Result SaveStream::Open(const Text& name, uint32_t newFileBits) {
  if (replacement_ != nullptr) return Failed(EBUSY);
  std::string path = Utf8FromText(name);
  int error = 0;
  // Links are followed where another user cannot have laid them
  // (trusted_paths.h).
  if (!ResolveTrustedTarget(path, error)) return Failed(error);

  struct stat info;
  const bool exists = stat(path.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return Failed(errno);
  if (exists) {
    if (S_ISDIR(info.st_mode)) return Failed(EISDIR);
    // A device or pipe must not be replaced by a plain file.
    if (!S_ISREG(info.st_mode)) return Failed(EACCES);
    // No write bit for anyone is the read-only attribute, for root as well.
    if ((info.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0) return Failed(EACCES);
  }
  // Saving holds the target without sharing: the replacement takes its write
  // lock, which any other holder refuses.
  auto replacement = std::make_unique<FileReplacement>();
  const Result opened = replacement->Open(path, exists ? &info : nullptr, static_cast<mode_t>(newFileBits & 0666));
  if (opened.ok) replacement_ = std::move(replacement);
  return opened;
}

Result SaveStream::Write(const char* bytes, size_t size) {
  return replacement_ != nullptr ? replacement_->Write(bytes, size) : Failed(EBADF);
}

Result SaveStream::Commit() {
  if (replacement_ == nullptr) return Failed(EBADF);
  const Result result = replacement_->Commit();
  replacement_.reset();
  return result;
}

}  // namespace platform
