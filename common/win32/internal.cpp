// The helpers of internal.h.

#include "internal.h"

namespace platform {

// Turns Win32 error codes into what callers hand back: the system's wording, a failed Result
// holding it, or an EntryError. The code is passed in, so a caller must fetch GetLastError before
// another call can overwrite it.
Text SystemReason(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  Text reason;
  if (length != 0 && buffer != nullptr) reason = FromWide(buffer, length);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, so it is released here,
  // once reason has been built from it.
  if (buffer != nullptr) LocalFree(buffer);
  return reason;
}

Result Failed(DWORD code) { return Result{false, SystemReason(code)}; }

EntryError EntryErrorOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return EntryError::FileNotFound;
    case ERROR_PATH_NOT_FOUND: return EntryError::PathNotFound;
    case ERROR_INVALID_NAME: return EntryError::InvalidName;
    case ERROR_SHARING_VIOLATION: return EntryError::SharingViolation;
    default: return EntryError::Other;
  }
}

bool IsReadOnlyFile(const Text& name) {
  const DWORD attributes = GetFileAttributesW(Wide(name));
  // INVALID_FILE_ATTRIBUTES has every bit set, so it must be ruled out before single bits mean
  // anything.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace platform
