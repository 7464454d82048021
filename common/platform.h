// The narrow interface between the frame and the operating system.
//
// The halves common/posix/ and common/win32/ each implement all of it, one
// file per section below (process.cpp, dialogs.cpp, memory.cpp,
// read_file.cpp and save_file.cpp, names.cpp, settings.cpp, encodings.cpp);
// the build picks one half. Everything here speaks in frame types only: no system
// header, no system type. Plain-text rules (INI parsing, name operations,
// line splitting, code page tables) live outside the platform halves, which
// call them where they need them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text.h"

namespace platform {

// ok, or the system's own description of why not (may be empty).
struct Result {
  bool ok = true;
  Text reason;
};

// ---------------------------------------------------------------------------
// Start, arguments, end

// Called once by the entry point before anything else. On POSIX the words are
// argv as given; on Windows argc/argv are ignored and the words come from
// splitting GetCommandLineW (SplitCommandLine in command_line.h).
void Start(int argc, void* argv);

// Word 0 (the program as the caller wrote it), word 1, ... of the command
// line.
std::vector<Text> CommandLineWords();

// The full path of the running program file (/proc/self/exe,
// GetModuleFileNameW).
Text ProgramPath();

// Lower case for the application title: by the system's rules on Windows
// (CharLowerBuffW), by SimpleLowerCase (display_text.h) on POSIX.
Text LowerCase(const Text& text);

// Whether a debugger is attached (vasto's leak report switch).
bool DebuggerAttached();

// Ends the process with the exit code; never returns.
[[noreturn]] void EndProcess(int exitCode);

// The module (program or shared library) that holds a code address: its
// path and the address at which it is loaded. ok false when none is known.
struct Module {
  bool ok = false;
  Text path;
  uintptr_t base = 0;
};
Module ModuleOfAddress(uintptr_t address);

// ---------------------------------------------------------------------------
// Dialogs

// The message dialog: caption, text, one OK button (default and cancel), no
// icon, centred, modal. Without a display: text + LF on standard error.
void ShowMessageDialog(const Text& caption, const Text& text);

// The failure report's message box: caption, text, error icon, OK, task
// modal. Without a display: LineFeedsOnly(text) (display_text.h) on
// standard error.
void ShowFailureDialog(const Text& caption, const Text& text);

// ---------------------------------------------------------------------------
// Memory for large byte buffers

// Uninitialised memory for size bytes, suitable for large file contents
// (POSIX: mmap with huge pages advised; Windows: VirtualAlloc). nullptr when
// it cannot be had. Release with FreeLarge(pointer, size).
void* AllocateLarge(size_t size);
void FreeLarge(void* pointer, size_t size);

// ---------------------------------------------------------------------------
// Files

// Opens name for reading while others may read but not write it, and reads
// it whole into memory from AllocateLarge. On success *data/*size hold the
// bytes (free with FreeLarge(*data, *size); *data may be nullptr for size 0);
// they are the program's own copy, whatever happens to the file afterwards.
//
//   missing, access denied, a folder,
//   held open for writing by another program  ->  ok false, the system's reason
//   over 2,147,483,647 bytes                  ->  ok false, tooLarge; nothing read
//   ends before its size (cut short meanwhile) ->  ok false, changedWhileRead Shortened
//   goes on after its size (written to)        ->  ok false, changedWhileRead Grown
//   the same size, written over (POSIX: its
//   change time moved while it was read)       ->  ok false, changedWhileRead Rewritten
//   a pipe, device or socket                   ->  ok false at once, never waits
//
// permissions are the file's permission bits (POSIX; 0666 on Windows), so a
// new file made from it can be given no wider ones.
enum class ReadChange { None, Shortened, Grown, Rewritten };
struct ReadResult {
  Result result;
  bool tooLarge = false;
  ReadChange changedWhileRead = ReadChange::None;
  uint32_t permissions = 0666;
  char* data = nullptr;
  size_t size = 0;
};
ReadResult ReadWholeFile(const Text& name);

// Writing a file so that a failure never costs the file it replaces: bytes go
// to a new file beside the target, which takes the target's place only at
// Commit. A link is followed: the file it points to is replaced. POSIX: the
// new file has no name until Commit where the file system allows; a link
// or folder that another user put in a world-writable folder, or anywhere
// below one, is not written through (posix/trusted_paths.h); and a target that the new file could not take over
// with its owner, group and names (another user's file, a group the user is
// not in, a second name) is written over in place after a flushed copy of
// its old bytes (NAME~) that goes only after success (posix/replace_file.h).
//
// Every replacement of a file whole (SaveStream; ProfileWrite on POSIX) goes
// through one helper in each half, FileReplacement (posix/replace_file.h,
// win32/replace_file.h), and is flushed by one policy:
//
//   target holds bytes   the new file's data is flushed before it takes the
//                        target's place, so a crash never leaves the target
//                        empty or part-written; POSIX: fsync, rename, then
//                        fsync of the folder, so the replacement itself is
//                        on disk when Commit returns; Windows:
//                        FlushFileBuffers, then ReplaceFileW, or MoveFileExW
//                        with write-through
//   new or empty target  nothing is flushed: a crash loses nothing that was
//                        there, and a run that writes many new files does
//                        not wait for the disk once per file
//
// While a replacement's bytes are written, POSIX starts the disk on every
// 8 MB of them, so the flush at Commit finds little left to do.
class FileReplacement;

class SaveStream {
 public:
  SaveStream();
  SaveStream(const SaveStream&) = delete;
  SaveStream& operator=(const SaveStream&) = delete;
  // Abandons an uncommitted save: the temporary file goes, the target stays.
  ~SaveStream();

  // Checks that the target can be created or replaced (a read-only file, a
  // missing folder, a folder of that name and a file held open by another
  // program all fail here with the system's reason) and starts the new file.
  // From here to Commit the target stays held: another program that asks
  // for it meanwhile is refused. A target that does not exist yet gets
  // newFileBits less the umask (POSIX; Windows ignores them).
  Result Open(const Text& name, uint32_t newFileBits = 0666);
  // Writes all bytes after those Write wrote before; ok false when they
  // cannot all be written (full disk).
  Result Write(const char* bytes, size_t size);
  // Flushes the new file as above and puts it in the target's place.
  Result Commit();

 private:
  std::unique_ptr<FileReplacement> replacement_;
};

// ---------------------------------------------------------------------------
// Names and folders (the answers file_names.cpp builds its rules from)

// The full path of a name (GetFullPathNameW; POSIX: joined to the current
// directory, without resolving links). The name itself when that fails.
Text FullPathName(const Text& name);

enum class EntryError { None, FileNotFound, PathNotFound, InvalidName, SharingViolation, Other };

// GetFileAttributesW: whether the entry exists, and its two attributes that
// count. A link reports itself (reparse), with folder set when it is a link
// to a folder. Names holding * or ? fail with InvalidName.
struct Attributes {
  EntryError error = EntryError::None;  // None when the entry was found
  bool folder = false;
  bool reparse = false;
};
Attributes GetAttributes(const Text& name);

// FindFirstFileW + FindClose: the entry of that name in its folder's listing.
struct FoundEntry {
  bool found = false;
  bool folder = false;
};
FoundEntry FindEntry(const Text& name);

// CreateFileW for reading with read sharing, closed at once; the link's
// target is opened. forFolder adds backup semantics so a folder can be
// opened.
struct OpenAnswer {
  bool ok = false;
  EntryError error = EntryError::None;
};
OpenAnswer TryOpenForReading(const Text& name, bool forFolder);

// CreateDirectoryW: creates one folder; true when it was created. POSIX:
// not through a link or into a folder that another user put at or below a
// world-writable folder, as SaveStream.
bool CreateFolder(const Text& name);

// Whether both names lead to one and the same existing file (links
// followed; GetFileInformationByHandle's volume and file index, POSIX device
// and inode). false when either is missing.
bool SameFile(const Text& first, const Text& second);

// ---------------------------------------------------------------------------
// Settings files (GetPrivateProfileStringW / WritePrivateProfileStringW)

// The value of key in section of the file, cut to 2047 code units, or
// defaultValue when the file, section or key is missing or unreadable.
Text ProfileRead(const Text& fileName, const Text& section, const Text& key, const Text& defaultValue);
// Writes key=value into section; the file holds it when this returns (POSIX:
// replaced whole, flushed as SaveStream says; Windows: the system's profile
// layer writes it). false when the write cannot be done; the file then stays
// as it was.
bool ProfileWrite(const Text& fileName, const Text& section, const Text& key, const Text& value);
// Asks the profile layer to flush what it holds for the file; result ignored.
void ProfileFlush(const Text& fileName);

// ---------------------------------------------------------------------------
// Code pages

// The ANSI code page (GetACP; 1252 on POSIX).
uint32_t AnsiCodePage();

// MultiByteToWideChar for codePage (65001 or the ANSI code page). strict
// fails on bytes that are not well formed (MB_ERR_INVALID_CHARS). Appends to
// out; false on a strict failure.
bool DecodeBytes(uint32_t codePage, const char* bytes, size_t size, bool strict, Text& out);

// WideCharToMultiByte for codePage without flags: a character the code page
// cannot represent becomes its default character. Appends to out.
void EncodeText(uint32_t codePage, const char16_t* text, size_t size, std::string& out);

}  // namespace platform
