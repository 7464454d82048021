// The Win32 half of platform.h, saving a file: SaveStream checks that the
// target may be replaced, then writes through a FileReplacement
// (replace_file.h).

#include <memory>

#include "internal.h"
#include "replace_file.h"

namespace platform {

SaveStream::SaveStream() = default;
SaveStream::~SaveStream() = default;

Result SaveStream::Open(const Text& name, uint32_t) {
  if (replacement_ != nullptr) return Failed(ERROR_BUSY);
  // The target itself must be writable and held by nobody (share mode 0); a
  // missing target is fine as long as its folder takes the new file. Opening
  // the existing file also resolves a link, so the file it points to is
  // replaced and the link stays. The handle stays open until the moment of
  // the replacement: nobody else opens the file meanwhile.
  Text target = name;
  if (IsReadOnlyFile(name)) return Failed(ERROR_ACCESS_DENIED);
  const HANDLE existing = CreateFileW(Wide(name), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    wchar_t finalPath[MAX_PATH * 4] = {};
    const DWORD length = GetFinalPathNameByHandleW(existing, finalPath, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    if (length != 0 && length < MAX_PATH * 4) target = FromWide(finalPath, length);
  } else {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) return Failed(code);
  }
  auto replacement = std::make_unique<FileReplacement>();
  const Result opened = replacement->Open(target, existing);
  if (opened.ok) replacement_ = std::move(replacement);
  return opened;
}

Result SaveStream::Write(const char* bytes, size_t size) {
  return replacement_ != nullptr ? replacement_->Write(bytes, size) : Failed(ERROR_INVALID_HANDLE);
}

Result SaveStream::Commit() {
  if (replacement_ == nullptr) return Failed(ERROR_INVALID_HANDLE);
  const Result result = replacement_->Commit();
  replacement_.reset();
  return result;
}

}  // namespace platform
