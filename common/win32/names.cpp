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

namespace {

// Wine answers a file's volume serial number through the mount manager, a
// driver its services run in the prefix; while it does not answer (right
// after the server starts, or while the server ends its services after the
// last program) the serial comes back as 0. One file can then show two
// serials to one run, so an unknown serial on either side leaves it to the
// file's own facts: its index, creation and last write time, size and links.
//
//   same index, same serial                     ->  same file
//   same index, serials 0 and X, same facts     ->  same file
//   same index, serials X and Y (both known)    ->  two files
//   other index                                 ->  two files
bool SameIdentity(const BY_HANDLE_FILE_INFORMATION& one, const BY_HANDLE_FILE_INFORMATION& two) {
  if (one.nFileIndexHigh != two.nFileIndexHigh || one.nFileIndexLow != two.nFileIndexLow) return false;
  if (one.dwVolumeSerialNumber == two.dwVolumeSerialNumber) return true;
  if (one.dwVolumeSerialNumber != 0 && two.dwVolumeSerialNumber != 0) return false;
  return CompareFileTime(&one.ftCreationTime, &two.ftCreationTime) == 0 &&
         CompareFileTime(&one.ftLastWriteTime, &two.ftLastWriteTime) == 0 &&
         one.nFileSizeHigh == two.nFileSizeHigh && one.nFileSizeLow == two.nFileSizeLow &&
         one.nNumberOfLinks == two.nNumberOfLinks;
}

// The file at name, opened without access asked and with every sharing
// allowed, so it works on a file another program holds; nullptr when missing.
HANDLE OpenToIdentify(const Text& name) {
  if (name.empty()) return nullptr;
  const HANDLE file = CreateFileW(Wide(name), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

}  // namespace

bool SameFile(const Text& first, const Text& second) {
  // Both held open at once: neither name can lead to another file meanwhile.
  const HANDLE one = OpenToIdentify(first);
  const HANDLE two = one != nullptr ? OpenToIdentify(second) : nullptr;
  BY_HANDLE_FILE_INFORMATION oneInfo = {};
  BY_HANDLE_FILE_INFORMATION twoInfo = {};
  const bool same = two != nullptr && GetFileInformationByHandle(one, &oneInfo) != 0 &&
                    GetFileInformationByHandle(two, &twoInfo) != 0 && SameIdentity(oneInfo, twoInfo);
  if (two != nullptr) CloseHandle(two);
  if (one != nullptr) CloseHandle(one);
  return same;
}

}  // namespace platform
