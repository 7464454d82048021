// The helpers of internal.h.

#include "internal.h"

#include <algorithm>
#include <cstdint>

namespace platform {

Text SystemReason(DWORD code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through the cast pointer. No arguments are passed, so inserts such as %1 must stay unexpanded.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  Text reason;
  if (length != 0 && buffer != nullptr) reason = FromWide(buffer, length);
  // LocalFree matches that allocation and must come after FromWide has read the text.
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
  // A missing name or a folder answers false, so SaveStream::Open goes on to CreateFileW and takes
  // the error from there.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool ChangedJustNow(const FileStamp& stamp) {
  // File times come from the system's clock, a tick of about 16 ms; they
  // count 100 ns.
  constexpr int64_t kTick = 500'000;
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  const int64_t at = static_cast<int64_t>((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
  // The later time counts: 30 ms ago gives 300,000, below kTick, so true; 60 ms gives 600,000, so
  // false. A time ahead of the clock gives a negative difference, also true.
  return at - std::max(stamp.modified, stamp.changed) < kTick;
}

}  // namespace platform
