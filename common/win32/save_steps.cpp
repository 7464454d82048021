// The primitive steps of a save (platform.h), Win32: the target held
// without sharing, a new file beside it, and a replacing move that puts it
// at the name in one step, the one way every save takes: a file's owner
// and security go with the folder's inheritance, and a second hard link of
// an NTFS file keeps the old bytes (README, Safety).
//
//   FindTarget      GetFileAttributesW: a folder or read-only file fails
//   LockTarget      CreateFileW without sharing; links resolved
//                   (GetFinalPathNameByHandleW) so the link stays a link
//   TargetMatches   volume, file index, size, last write and change time
//   TargetContentIs the held file's bytes' hash, read at offsets
//   OpenTemporary   ~nctPID-N.tmp beside the target, shared with nobody;
//                   before the first one in a folder, those of processes
//                   that are gone are removed, and those with this
//                   process's own id (a gone process had it before)
//   PlaceTemporary  MoveFileExW with replace and write-through: one rename
//                   (ReplaceFileW is two steps, and under Wine a kill
//                   between them leaves no file at the name)

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "content_hash.h"
#include "internal.h"

namespace platform {

struct SaveFiles {
  Text target;     // the file really replaced
  bool exists = false;
  HANDLE held = INVALID_HANDLE_VALUE;  // the target, shared with nobody
  HANDLE file = INVALID_HANDLE_VALUE;  // the new file
  Text temporary;  // its name, while it exists
};

namespace {

Text FolderPart(const Text& name) {
  const size_t delimiter = name.find_last_of(u"\\/:");
  return delimiter == Text::npos ? Text() : name.substr(0, delimiter + 1);
}

void CloseIfOpen(HANDLE& handle) {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

bool ProcessIsGone(DWORD pid) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool gone = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

// The pid in ~nctPID-N.tmp, or 0 when the name is not of the pattern.
DWORD PidOfTemporary(const wchar_t* name) {
  const Text text(reinterpret_cast<const char16_t*>(name));
  if (text.size() < 10 || text.compare(0, 4, u"~nct") != 0 || text.compare(text.size() - 4, 4, u".tmp") != 0) return 0;
  DWORD pid = 0;
  size_t at = 4;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) pid = pid * 10 + (text[at] - u'0');
  if (at == 4 || at >= text.size() || text[at] != u'-') return 0;
  for (++at; at + 4 < text.size(); ++at) {
    if (text[at] < u'0' || text[at] > u'9') return 0;
  }
  return pid;
}

// Once per folder and process, before its first temporary there: the
// temporaries of processes that are gone, and those with this process's own
// id, which a gone process that had the same id left (Wine hands out the
// same ids again after its server restarts). The lock is held to the end,
// so no other thread names a temporary in the folder before this is done.
void ClearStaleTemporaries(const Text& folder) {
  static std::mutex mutex;
  static std::set<Text>* cleared = new std::set<Text>();  // lives as long as the process
  std::lock_guard<std::mutex> hold(mutex);
  if (!cleared->insert(folder).second) return;
  WIN32_FIND_DATAW found = {};
  const HANDLE search = FindFirstFileW(Wide(folder + u"~nct*.tmp"), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  const DWORD self = GetCurrentProcessId();
  do {
    const DWORD pid = PidOfTemporary(found.cFileName);
    if (pid != 0 && (pid == self || ProcessIsGone(pid))) {
      DeleteFileW(Wide(folder + Text(reinterpret_cast<const char16_t*>(found.cFileName))));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

FileStamp StampOfHandle(HANDLE handle) {
  FileStamp stamp;
  BY_HANDLE_FILE_INFORMATION info = {};
  FILE_BASIC_INFO basic = {};
  if (!GetFileInformationByHandle(handle, &info) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    return stamp;
  }
  stamp.known = true;
  stamp.device = info.dwVolumeSerialNumber;
  stamp.file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  stamp.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp.modified = basic.LastWriteTime.QuadPart;
  stamp.changed = basic.ChangeTime.QuadPart;
  return stamp;
}

}  // namespace

FileStamp StampOfFile(HANDLE handle) { return StampOfHandle(handle); }

void SaveFilesDeleter::operator()(SaveFiles* files) const {
  DropTemporary(*files);
  CloseIfOpen(files->held);
  delete files;
}

SaveFilesPtr NewSaveFiles() { return SaveFilesPtr(new SaveFiles()); }

Result FindTarget(SaveFiles& files, const Text& name, TargetFacts& facts) {
  files.target = name;
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExW(Wide(name), GetFileExInfoStandard, &data)) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND ? Result{} : Failed(code);
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Failed(ERROR_ACCESS_DENIED);
  // Wine run by root would write a read-only file all the same.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return Failed(ERROR_ACCESS_DENIED);
  files.exists = facts.exists = true;
  facts.holdsBytes = data.nFileSizeHigh != 0 || data.nFileSizeLow != 0;
  return {};
}

Result LockTarget(SaveFiles& files) {
  if (files.held != INVALID_HANDLE_VALUE) return {};
  files.held = CreateFileW(Wide(files.target), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (files.held == INVALID_HANDLE_VALUE) return Failed(GetLastError());
  // A link is replaced by what it points to, so the link stays.
  wchar_t finalPath[MAX_PATH * 4] = {};
  const DWORD length = GetFinalPathNameByHandleW(files.held, finalPath, MAX_PATH * 4, FILE_NAME_NORMALIZED);
  if (length != 0 && length < MAX_PATH * 4) files.target = FromWide(finalPath, length);
  return {};
}

namespace {

// Wine answers a volume's serial number through its mount manager; while
// that does not answer (its server starting, or ending its services after
// the last program) the serial comes back as 0, so one file can show two
// serials to one run. A 0 on either side leaves it to the file index.
bool SameVolume(uint64_t one, uint64_t two) { return one == two || one == 0 || two == 0; }

}  // namespace

bool TargetMatches(const SaveFiles& files, const FileStamp& loaded) {
  if (files.held == INVALID_HANDLE_VALUE) return false;
  const FileStamp now = StampOfHandle(files.held);
  return now.known && loaded.known && SameVolume(now.device, loaded.device) && now.file == loaded.file &&
         now.size == loaded.size && now.modified == loaded.modified && now.changed == loaded.changed;
}

bool TargetContentIs(const SaveFiles& files, uint64_t size, uint64_t content, char* room, size_t roomSize) {
  if (files.held == INVALID_HANDLE_VALUE || roomSize == 0) return false;
  ContentHash hash;
  uint64_t done = 0;
  while (done < size) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(done);
    at.OffsetHigh = static_cast<DWORD>(done >> 32);
    const DWORD wanted = static_cast<DWORD>(std::min<uint64_t>({size - done, roomSize, uint64_t{1} << 30}));
    DWORD got = 0;
    if (!ReadFile(files.held, room, wanted, &got, &at) || got == 0) return false;
    hash.Add(room, got);
    done += got;
  }
  return hash.Value() == content;
}

bool TargetIsFile(const SaveFiles& files, const FileStamp& file) {
  if (!file.known || !files.exists) return false;
  // No access asked and every sharing allowed: works on a file another program holds.
  const HANDLE entry = CreateFileW(Wide(files.target), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info = {};
  const bool known = GetFileInformationByHandle(entry, &info) != 0;
  CloseHandle(entry);
  return known && SameVolume(info.dwVolumeSerialNumber, file.device) &&
         ((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow) == file.file;
}

Result OpenTemporary(SaveFiles& files, uint32_t) {
  // Beside the target, so taking its place is a rename within one folder;
  // short, so a target of the longest name still has room for it.
  const Text folder = FolderPart(files.target);
  ClearStaleTemporaries(folder);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const Text candidate = JoinTexts({folder, u"~nct", TextFromAscii(std::to_string(GetCurrentProcessId())), u"-",
                                      TextFromAscii(std::to_string(++counter)), u".tmp"});
    files.file = CreateFileW(Wide(candidate), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (files.file != INVALID_HANDLE_VALUE) {
      files.temporary = candidate;
      return {};
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return Failed(code);
  }
  return Failed(ERROR_FILE_EXISTS);
}

Result TakeOwnerAndMode(SaveFiles&) { return {}; }

Result WriteAll(SaveFiles& files, const char* bytes, size_t size) {
  if (files.file == INVALID_HANDLE_VALUE) return Failed(ERROR_INVALID_HANDLE);
  while (size > 0) {
    const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(files.file, bytes, piece, &written, nullptr)) return Failed(GetLastError());
    if (written == 0) return Failed(ERROR_WRITE_FAULT);
    bytes += written;
    size -= written;
  }
  return {};
}

Result FlushWritten(SaveFiles& files) {
  if (files.file == INVALID_HANDLE_VALUE) return Failed(ERROR_INVALID_HANDLE);
  return FlushFileBuffers(files.file) ? Result{} : Failed(GetLastError());
}

Result PlaceTemporary(SaveFiles& files, bool replace) {
  if (files.file == INVALID_HANDLE_VALUE) return Failed(ERROR_INVALID_HANDLE);
  // Both handles go only now: until here nobody else could open the target.
  CloseIfOpen(files.file);
  CloseIfOpen(files.held);
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(Wide(files.temporary), Wide(files.target), flags)) return Failed(GetLastError());
  files.temporary.clear();
  return {};
}

void FlushFolder(SaveFiles&) {}

void DropTemporary(SaveFiles& files) {
  CloseIfOpen(files.file);
  if (!files.temporary.empty()) DeleteFileW(Wide(files.temporary));
  files.temporary.clear();
}

// Every Windows file has a name from the start: nothing is made ahead.
Result OpenNamelessFolder(SaveFiles&, const Text&) { return Failed(ERROR_NOT_SUPPORTED); }
Result OpenNameless(SaveFiles&, const SaveFiles&, uint32_t) { return Failed(ERROR_NOT_SUPPORTED); }
bool TakeNameless(SaveFiles&, SaveFiles&) { return false; }
Result LinkAhead(SaveFiles&, const Text&, SaveFiles&) { return Failed(ERROR_NOT_SUPPORTED); }
Result FlushFileSystem(SaveFiles&) { return {}; }

}  // namespace platform
