// The Win32 half of platform.h: kernel32/user32 calls and their error mapping,
// nothing else. Text is UTF-16 like the wide API, so names and messages pass
// through unchanged; the plain-text rules (command-line splitting) come from
// the portable frame files.

#include "platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <climits>
#include <new>

#include "command_line.h"
#include "display_text.h"

namespace platform {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide API speaks UTF-16");

const wchar_t* Wide(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

Text FromWide(const wchar_t* text, size_t size) { return Text(reinterpret_cast<const char16_t*>(text), size); }

// The system's description of an error code, as FormatMessageW gives it
// (trailing blanks and full stops are the caller's to trim). Empty when the
// system has none.
Text SystemReason(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  Text reason;
  if (length != 0 && buffer != nullptr) reason = FromWide(buffer, length);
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

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Windows refuses to write a file with the read-only attribute to anyone;
// Wine run by root would open it all the same, so the attribute is asked
// first.
bool IsReadOnlyFile(const Text& name) {
  const DWORD attributes = GetFileAttributesW(Wide(name));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// ===== Start, arguments, end, modules =======================================

// The words come from GetCommandLineW on every request; argc/argv of the
// C run-time are not used.
void Start(int, void*) {}

std::vector<Text> CommandLineWords() {
  const wchar_t* commandLine = GetCommandLineW();
  if (commandLine == nullptr) return {};
  return SplitCommandLine(TextView(reinterpret_cast<const char16_t*>(commandLine)));
}

Text ProgramPath() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return FromWide(buffer, length);
}

Text LowerCase(const Text& text) {
  Text lower = text;
  if (!lower.empty()) {
    CharLowerBuffW(reinterpret_cast<wchar_t*>(lower.data()), static_cast<DWORD>(lower.size()));
  }
  return lower;
}

bool DebuggerAttached() { return IsDebuggerPresent() != 0; }

void EndProcess(int exitCode) {
  ExitProcess(static_cast<UINT>(exitCode));
}

Module ModuleOfAddress(uintptr_t address) {
  Module module;
  MEMORY_BASIC_INFORMATION region = {};
  if (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) == 0) return module;
  if (region.State != MEM_COMMIT || region.AllocationBase == nullptr) return module;
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(region.AllocationBase), buffer, MAX_PATH);
  if (length == 0) return module;
  module.ok = true;
  module.path = FromWide(buffer, length);
  module.base = reinterpret_cast<uintptr_t>(region.AllocationBase);
  return module;
}

// ===== Dialogs ================================================================

namespace {

// Where no message box can be shown (no interactive desktop; Wine without a
// display, where MessageBoxW returns -1 at once), the text goes to standard
// error in UTF-8, the same bytes as the POSIX build writes without a
// display. A program started normally has no standard error handle, so this
// writes nothing there.
void WriteToStandardError(const Text& text) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const std::string bytes = Utf8FromText(text);
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    if (!WriteFile(error, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr) ||
        wrote == 0) {
      return;
    }
    done += wrote;
  }
}

}  // namespace

// A message box without an owner is centred on the screen; no icon flag, so
// none is shown. It answers IDOK however it is closed, and 0 or -1 only when
// it could not be shown.
void ShowMessageDialog(const Text& caption, const Text& text) {
  if (MessageBoxW(nullptr, Wide(text), Wide(caption), MB_OK) > 0) return;
  WriteToStandardError(JoinTexts({text, u"\n"}));
}

void ShowFailureDialog(const Text& caption, const Text& text) {
  if (MessageBoxW(nullptr, Wide(text), Wide(caption), MB_OK | MB_ICONERROR | MB_TASKMODAL) > 0) return;
  WriteToStandardError(LineFeedsOnly(text));
}

// ===== Memory and files =======================================================

void* AllocateLarge(size_t size) {
  return VirtualAlloc(nullptr, size == 0 ? 1 : size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

// ===== A second thread ========================================================

namespace {

DWORD WINAPI BesideEntry(LPVOID self) {
  Beside::Run(self);
  return 0;
}

}  // namespace

void Beside::Start(void (*work)(void*), void* context) {
  Join();
  work_ = work;
  context_ = context;
  const HANDLE thread = CreateThread(nullptr, 0, BesideEntry, this, 0, nullptr);
  running_ = thread != nullptr;
  if (running_) thread_ = reinterpret_cast<uintptr_t>(thread);
}

void Beside::Join() {
  if (running_) {
    const HANDLE thread = reinterpret_cast<HANDLE>(thread_);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  } else if (work_ != nullptr) {
    work_(context_);
  }
  running_ = false;
  work_ = nullptr;
}

void FreeLarge(void* pointer, size_t) {
  if (pointer != nullptr) VirtualFree(pointer, 0, MEM_RELEASE);
}

Text FullPathName(const Text& name) {
  if (name.empty()) return name;
  const DWORD needed = GetFullPathNameW(Wide(name), 0, nullptr, nullptr);
  if (needed == 0) return name;
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetFullPathNameW(Wide(name), needed, buffer.data(), nullptr);
  if (length == 0 || length >= needed) return name;
  return FromWide(buffer.data(), length);
}

ReadResult ReadWholeFile(const Text& name) {
  ReadResult read;
  // Others may read along, but nobody may hold the file open for writing.
  const HANDLE file =
      CreateFileW(Wide(name), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    read.result = Failed(GetLastError());
    return read;
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file, &size)) {
    read.result = Failed(GetLastError());
    CloseHandle(file);
    return read;
  }
  if (size.QuadPart > INT_MAX) {
    read.tooLarge = true;
    CloseHandle(file);
    return read;
  }
  const DWORD wanted = static_cast<DWORD>(size.QuadPart);
  if (wanted > 0) {
    read.data = static_cast<char*>(AllocateLarge(wanted));
    if (read.data == nullptr) {
      CloseHandle(file);
      throw std::bad_alloc();  // reported as exhausted memory, like every other allocation
    }
    // One request, and one byte more that must not be there: a file that
    // ends early or goes on changed while it was read.
    DWORD got = 0;
    char more = 0;
    DWORD past = 0;
    if (!ReadFile(file, read.data, wanted, &got, nullptr) ||
        (got == wanted && !ReadFile(file, &more, 1, &past, nullptr))) {
      read.result = Failed(GetLastError());
    } else if (got != wanted || past != 0) {
      read.result.ok = false;
      read.changedWhileRead = true;
    }
    if (!read.result.ok) {
      FreeLarge(read.data, wanted);
      read.data = nullptr;
    } else {
      read.size = wanted;
    }
  }
  CloseHandle(file);
  return read;
}

SaveStream::~SaveStream() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  if (!temporary_.empty()) DeleteFileW(Wide(temporary_));
}

Result SaveStream::Open(const Text& name) {
  // The target itself must be writable and held by nobody (share mode 0); a
  // missing target is fine as long as its folder takes the new file. Opening
  // the existing file also resolves a link, so the file it points to is
  // replaced and the link stays.
  target_ = name;
  if (IsReadOnlyFile(name)) return Failed(ERROR_ACCESS_DENIED);
  const HANDLE existing = CreateFileW(Wide(name), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    wchar_t finalPath[MAX_PATH * 4] = {};
    const DWORD length = GetFinalPathNameByHandleW(existing, finalPath, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    if (length != 0 && length < MAX_PATH * 4) target_ = FromWide(finalPath, length);
    CloseHandle(existing);
  } else {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) return Failed(code);
  }

  // The new file lies beside the target, so that taking its place is a rename
  // within one folder.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const Text candidate = JoinTexts({target_, u".", TextFromAscii(std::to_string(GetCurrentProcessId())), u"-",
                                      TextFromAscii(std::to_string(++counter)), u".tmp"});
    const HANDLE file = CreateFileW(Wide(candidate), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<intptr_t>(file);
      temporary_ = candidate;
      return {};
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return Failed(code);
  }
  return Failed(ERROR_FILE_EXISTS);
}

// Every write names its place: a positioned write moves the handle's own
// place, so Write cannot rely on it while WriteAt runs beside it.
Result SaveStream::Write(const char* bytes, size_t size) {
  const Result result = WriteAt(written_, bytes, size);
  if (result.ok) written_ += size;
  return result;
}

Result SaveStream::WriteAt(uint64_t offset, const char* bytes, size_t size) {
  if (handle_ == -1) return Failed(ERROR_INVALID_HANDLE);
  while (size > 0) {
    const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    OVERLAPPED place = {};
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle_), bytes, piece, &written, &place)) return Failed(GetLastError());
    if (written == 0) return Failed(ERROR_WRITE_FAULT);
    bytes += written;
    size -= written;
    offset += written;
  }
  return {};
}

Result SaveStream::Commit() {
  if (handle_ == -1) return Failed(ERROR_INVALID_HANDLE);
  const HANDLE file = AsHandle(handle_);
  const bool flushed = FlushFileBuffers(file) != 0;
  const DWORD flushCode = flushed ? 0 : GetLastError();
  CloseHandle(file);
  handle_ = -1;
  if (!flushed) return Failed(flushCode);

  // ReplaceFileW keeps the old file's attributes and security; where it
  // cannot (it leaves both files as they were), a plain replacing move does.
  bool placed = false;
  if (GetFileAttributesW(Wide(target_)) != INVALID_FILE_ATTRIBUTES) {
    placed = ReplaceFileW(Wide(target_), Wide(temporary_), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                          nullptr) != 0;
  }
  if (!placed &&
      !MoveFileExW(Wide(temporary_), Wide(target_), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Failed(GetLastError());  // the destructor removes the new file
  }
  temporary_.clear();
  return {};
}

// ===== Names and folders ======================================================

Attributes GetAttributes(const Text& name) {
  const DWORD attributes = GetFileAttributesW(Wide(name));
  if (attributes == INVALID_FILE_ATTRIBUTES) return {EntryErrorOf(GetLastError()), false, false};
  return {EntryError::None, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0};
}

FoundEntry FindEntry(const Text& name) {
  WIN32_FIND_DATAW entry = {};
  const HANDLE search = FindFirstFileW(Wide(name), &entry);
  if (search == INVALID_HANDLE_VALUE) return {};
  FindClose(search);
  return {true, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

OpenAnswer TryOpenForReading(const Text& name, bool forFolder) {
  const HANDLE file = CreateFileW(Wide(name), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  forFolder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {false, EntryErrorOf(GetLastError())};
  CloseHandle(file);
  return {true, EntryError::None};
}

bool CreateFolder(const Text& name) { return CreateDirectoryW(Wide(name), nullptr) != 0; }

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

// ===== Settings files =========================================================

Text ProfileRead(const Text& fileName, const Text& section, const Text& key, const Text& defaultValue) {
  wchar_t buffer[2048] = {};
  const DWORD length =
      GetPrivateProfileStringW(Wide(section), Wide(key), Wide(defaultValue), buffer, 2048, Wide(fileName));
  return FromWide(buffer, length);
}

bool ProfileWrite(const Text& fileName, const Text& section, const Text& key, const Text& value) {
  if (IsReadOnlyFile(fileName)) return false;
  if (!WritePrivateProfileStringW(Wide(section), Wide(key), Wide(value), Wide(fileName))) return false;
  // Nothing of the write may stay in the profile cache when this returns.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, Wide(fileName));
  return true;
}

void ProfileFlush(const Text& fileName) {
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, Wide(fileName));
}

// ===== Code pages =============================================================

uint32_t AnsiCodePage() { return GetACP(); }

bool DecodeBytes(uint32_t codePage, const char* bytes, size_t size, bool strict, Text& out) {
  if (size == 0) return true;
  if (size > INT_MAX) return false;  // the file size limit keeps every input below this
  // No code page gives more UTF-16 code units than it has bytes, so one pass
  // into room for size units does.
  const size_t start = out.size();
  out.resize(start + size);
  const int length = MultiByteToWideChar(codePage, strict ? MB_ERR_INVALID_CHARS : 0, bytes, static_cast<int>(size),
                                         reinterpret_cast<wchar_t*>(out.data() + start), static_cast<int>(size));
  out.resize(start + static_cast<size_t>(length > 0 ? length : 0));
  return length > 0;
}

void EncodeText(uint32_t codePage, const char16_t* text, size_t size, std::string& out) {
  // Pieces of at most 1M code units keep the worst case (four bytes a unit)
  // small; a piece never ends between the halves of a surrogate pair.
  constexpr size_t kPiece = size_t{1} << 20;
  while (size > 0) {
    size_t count = size < kPiece ? size : kPiece;
    if (count < size && text[count - 1] >= 0xD800 && text[count - 1] <= 0xDBFF) --count;
    const wchar_t* wide = reinterpret_cast<const wchar_t*>(text);
    const int needed =
        WideCharToMultiByte(codePage, 0, wide, static_cast<int>(count), nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
      const size_t start = out.size();
      out.resize(start + static_cast<size_t>(needed));
      const int length = WideCharToMultiByte(codePage, 0, wide, static_cast<int>(count), out.data() + start, needed,
                                             nullptr, nullptr);
      out.resize(start + static_cast<size_t>(length > 0 ? length : 0));
    }
    text += count;
    size -= count;
  }
}

}  // namespace platform
