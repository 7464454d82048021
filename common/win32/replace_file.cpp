// FileReplacement: a new file beside the target, written, flushed and put in
// the target's place, or removed.

#include "replace_file.h"

#include <string>

namespace platform {

namespace {

// Whether name is a file that holds bytes now.
bool HoldsBytes(const Text& name) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExW(Wide(name), GetFileExInfoStandard, &data)) return false;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && (data.nFileSizeHigh != 0 || data.nFileSizeLow != 0);
}

}  // namespace

Result FileReplacement::Open(const Text& target, HANDLE held) {
  if (file_ != INVALID_HANDLE_VALUE || !temporary_.empty()) {
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    return Failed(ERROR_BUSY);
  }
  held_ = held;
  // The new file lies beside the target, so that taking its place is a rename
  // within one folder; its name is short, so a target of the longest name
  // still has room for it.
  const size_t delimiter = target.find_last_of(u"\\/:");
  const Text folder = delimiter == Text::npos ? Text() : target.substr(0, delimiter + 1);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const Text candidate = JoinTexts({folder, u"~nct", TextFromAscii(std::to_string(GetCurrentProcessId())), u"-",
                                      TextFromAscii(std::to_string(++counter)), u".tmp"});
    const HANDLE file = CreateFileW(Wide(candidate), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      file_ = file;
      written_ = 0;
      target_ = target;
      temporary_ = candidate;
      return {};
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      Abandon();
      return Failed(code);
    }
  }
  Abandon();
  return Failed(ERROR_FILE_EXISTS);
}

// Every write names its place: a positioned write moves the handle's own
// place, so Write cannot rely on it while WriteAt runs beside it.
Result FileReplacement::Write(const char* bytes, size_t size) {
  const Result result = WriteAt(written_, bytes, size);
  if (result.ok) written_ += size;
  return result;
}

Result FileReplacement::WriteAt(uint64_t offset, const char* bytes, size_t size) {
  if (file_ == INVALID_HANDLE_VALUE) return Failed(ERROR_INVALID_HANDLE);
  while (size > 0) {
    const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    OVERLAPPED place = {};
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(file_, bytes, piece, &written, &place)) return Failed(GetLastError());
    if (written == 0) return Failed(ERROR_WRITE_FAULT);
    bytes += written;
    size -= written;
    offset += written;
  }
  return {};
}

Result FileReplacement::Commit() {
  if (file_ == INVALID_HANDLE_VALUE) return Failed(ERROR_INVALID_HANDLE);
  // Flushed as platform.h says: only where the target holds bytes to lose.
  const bool flushed = !HoldsBytes(target_) || FlushFileBuffers(file_) != 0;
  const DWORD flushCode = flushed ? 0 : GetLastError();
  CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  if (!flushed) {
    Abandon();
    return Failed(flushCode);
  }

  // ReplaceFileW keeps the old file's attributes and security; where it
  // cannot (it leaves both files as they were), a plain replacing move does.
  // The target is let go only now: until here nobody else could open it,
  // so neither way meets a holder half way.
  if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
  held_ = INVALID_HANDLE_VALUE;
  bool placed = false;
  if (GetFileAttributesW(Wide(target_)) != INVALID_FILE_ATTRIBUTES) {
    placed = ReplaceFileW(Wide(target_), Wide(temporary_), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                          nullptr) != 0;
  }
  if (!placed &&
      !MoveFileExW(Wide(temporary_), Wide(target_), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    Abandon();
    return Failed(code);
  }
  temporary_.clear();
  return {};
}

void FileReplacement::Abandon() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
  held_ = INVALID_HANDLE_VALUE;
  if (!temporary_.empty()) DeleteFileW(Wide(temporary_));
  temporary_.clear();
}

}  // namespace platform
