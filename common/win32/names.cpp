// The Win32 half of platform.h, names and folders: GetFullPathNameW,
// GetFileAttributesW, FindFirstFileW, CreateFileW, CreateDirectoryW and
// GetFileInformationByHandle.

#include <string>

#include "internal.h"

namespace platform {

// Answers questions about paths by asking the system anew on each call, keeping no state and
// closing each handle before returning. Failure comes back as a value: the name unchanged, an
// EntryError, or false. An answer holds only for the moment of the call, so a later open can still
// fail.
Text FullPathName(const Text& name) {
  if (name.empty()) return name;
  const DWORD needed = GetFullPathNameW(Wide(name), 0, nullptr, nullptr);
  if (needed == 0) return name;
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetFullPathNameW(Wide(name), needed, buffer.data(), nullptr);
  // needed counts the terminating null and length does not: C:\a gives 5, then 4. A length of
  // needed or more means the path grew between the two calls and did not fit.
  if (length == 0 || length >= needed) return name;
  return FromWide(buffer.data(), length);
}

Attributes GetAttributes(const Text& name) {
  const DWORD attributes = GetFileAttributesW(Wide(name));
  if (attributes == INVALID_FILE_ATTRIBUTES) return {EntryErrorOf(GetLastError()), false, false};
  return {EntryError::None, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0};
}

// The search reads * and ? as wildcards, so a name holding them is answered by its first match.
FoundEntry FindEntry(const Text& name) {
  WIN32_FIND_DATAW entry = {};
  const HANDLE search = FindFirstFileW(Wide(name), &entry);
  if (search == INVALID_HANDLE_VALUE) return {};
  FindClose(search);
  return {true, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

OpenAnswer TryOpenForReading(const Text& name, bool forFolder) {
  // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS. A file that another program holds open
  // for writing fails here as a sharing violation.
  const HANDLE file = CreateFileW(Wide(name), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  forFolder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {false, EntryErrorOf(GetLastError())};
  CloseHandle(file);
  return {true, EntryError::None};
}

bool CreateFolder(const Text& name) { return CreateDirectoryW(Wide(name), nullptr) != 0; }

// Volume and file index decide, so two spellings or hard links of one file count as the same.
// False also covers a name that could not be opened.
bool SameFile(const Text& first, const Text& second) {
  BY_HANDLE_FILE_INFORMATION one = {};
  BY_HANDLE_FILE_INFORMATION two = {};
  auto identify = [](const Text& name, BY_HANDLE_FILE_INFORMATION& info) {
    if (name.empty()) return false;
    // No access asked and every sharing allowed: works on a file another program holds.
    const HANDLE file = CreateFileW(Wide(name), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
  };
  if (!identify(first, one) || !identify(second, two)) return false;
  return one.dwVolumeSerialNumber == two.dwVolumeSerialNumber && one.nFileIndexHigh == two.nFileIndexHigh &&
         one.nFileIndexLow == two.nFileIndexLow;
}

}  // namespace platform
