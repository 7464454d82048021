// The narrow interface between the frame and the operating system.
//
// The halves common/posix/ and common/win32/ each implement all of it, one
// file per section below (process.cpp, dialogs.cpp, memory.cpp,
// read_file.cpp, save_steps.cpp, names.cpp, settings.cpp, encodings.cpp);
// the build picks one half. Everything here speaks in frame types only: no system
// header, no system type. Plain-text rules (INI parsing, name operations,
// line splitting, code page tables) live outside the platform halves, which
// call them where they need them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
// Ends the process at once, as a kill would: nothing is cleaned up (POSIX:
// SIGKILL; Windows: TerminateProcess with exit code 137).
[[noreturn]] void KillProcess();

// The module (program or shared library) that holds a code address: its
// path and the address at which it is loaded. ok false when none is known.
struct Module {
  bool ok = false;
  Text path;
  uintptr_t base = 0;
};
Module ModuleOfAddress(uintptr_t address);

// ---------------------------------------------------------------------------
// One run of several (several_files.h)

// This program run again on one file, as a run of its own: argument 1 is the
// file, standard input and output are the null device, standard error comes
// back to the caller, and kOneOfSeveralVariable is set in its environment.
// Waits for its end. exitCode is the one it ended with (POSIX: 128 + the
// signal that ended it); started false when it could not be started.
inline constexpr char kOneOfSeveralVariable[] = "NCTOOLS_ONE_OF_SEVERAL";
struct FileRun {
  bool started = false;
  int exitCode = 0;
  std::string errorOutput;
};
FileRun RunOnOneFile(const Text& fileName);

// Whether kOneOfSeveralVariable is set in this process's environment.
bool IsOneOfSeveral();

// The text as UTF-8 on standard error, as far as it is open.
void WriteToStandardError(const Text& text);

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

// A file's identity and the moment of its last change as a load saw them
// (POSIX: device, inode, size, modification and change time; Windows:
// volume, file index, size, last write and change time). A save to the
// same name compares them under its exclusive lock (save_protocol.h).
struct FileStamp {
  bool known = false;
  uint64_t device = 0;
  uint64_t file = 0;
  uint64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  // The file changed within a clock tick or so before the load: a change
  // right after it may carry the same times, so the hash of its bytes
  // (content_hash.h), taken as the load read them, is kept and compared.
  bool recent = false;
  uint64_t content = 0;
  bool operator==(const FileStamp&) const = default;
};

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
// new file made from it can be given no wider ones; stamp is the file as it
// was read.
enum class ReadChange { None, Shortened, Grown, Rewritten };
struct ReadResult {
  Result result;
  bool tooLarge = false;
  ReadChange changedWhileRead = ReadChange::None;
  uint32_t permissions = 0666;
  FileStamp stamp;
  char* data = nullptr;
  size_t size = 0;
};
ReadResult ReadWholeFile(const Text& name);

// A file read a piece at a time, under the same hold as ReadWholeFile
// (others may read along but not write) from OpenPieces to its end, and
// with the same failures, found where they happen:
//
//   missing, denied, a folder, held for writing,
//   a pipe, device or socket, over 2 GiB        ->  OpenPieces: as ReadWholeFile
//   cut short, grown, written over meanwhile    ->  the ReadPiece that finds it:
//                                                   changedWhileRead, ok false
//
// Each ReadPiece looks at the file's size and change time after it read,
// so the bytes of every piece it gave were the file's while nothing had
// changed it (within what the change time shows). The last piece also
// makes sure nothing follows the size.
struct PieceFile;
struct PieceFileDeleter {
  void operator()(PieceFile* file) const;
};
using PieceFilePtr = std::unique_ptr<PieceFile, PieceFileDeleter>;
struct OpenedPieces {
  Result result;
  bool tooLarge = false;
  uint32_t permissions = 0666;
  FileStamp stamp;
  uint64_t size = 0;
  PieceFilePtr file;  // set when result.ok
};
OpenedPieces OpenPieces(const Text& name);
// The next min(room, what is left of the size) bytes into data; got says
// how many (0 once all are read).
struct PieceRead {
  Result result;
  ReadChange changedWhileRead = ReadChange::None;
  size_t got = 0;
};
PieceRead ReadPiece(PieceFile& file, char* data, size_t room);

// ---------------------------------------------------------------------------
// The primitive steps of a save
//
// The frame's save (save_protocol.h) is one sequence of these steps; its note
// says what holds between them. Each half keeps what one save holds open (the
// folder, the target, the new file) in its own SaveFiles; the steps act on
// it and report the system's reason.
struct SaveFiles;
struct SaveFilesDeleter {
  void operator()(SaveFiles* files) const;
};
using SaveFilesPtr = std::unique_ptr<SaveFiles, SaveFilesDeleter>;
SaveFilesPtr NewSaveFiles();

// What FindTarget learnt about the entry at the name.
struct TargetFacts {
  bool exists = false;
  bool holdsBytes = false;
  // Belongs to another user (POSIX; never on Windows).
  bool othersOwn = false;
  // A new file in its place keeps everyone's access to it: what the owner
  // and the group had stays theirs (POSIX, kept_access.h; always on
  // Windows, where the folder hands it down).
  bool keepsAccess = true;
};

// Follows links to the entry really written (POSIX: not through one that
// another user could have laid, trusted_paths.h), opens its folder (each
// folder once per process; temporaries of gone processes there are
// removed then) and looks at the entry. A folder, a device or pipe, or a
// read-only file (no write bit for anyone) fail here.
Result FindTarget(SaveFiles& files, const Text& name, TargetFacts& facts);
// Opens the existing target, held against every other writer that locks
// (POSIX: open file description write lock; Windows: shared with nobody)
// until the save ends; EBUSY / sharing violation when another holds it or
// the name no longer leads to the file FindTarget saw.
Result LockTarget(SaveFiles& files);
// Whether the locked target is the file a load stamped by its identity,
// size and times; a stamp that is recent needs TargetContentIs as well.
bool TargetMatches(const SaveFiles& files, const FileStamp& loaded);
// Whether the locked target's first size bytes hash (content_hash.h) to
// content, read piece by piece into the room given (at least a byte); a
// target that cannot be read, or ends before size, counts as changed.
// Reads the held target alone, at offsets of its own (no file position),
// and changes nothing in files: it may run on another thread while the
// save's thread takes the steps before Place, which never close the target.
bool TargetContentIs(const SaveFiles& files, uint64_t size, uint64_t content, char* room, size_t roomSize);
// Whether the entry FindTarget found is the file a load stamped, by its
// identity alone (device and file; times and size aside), so a save refuses
// the input under any name that leads to it. POSIX: from what FindTarget
// saw, no further system call; Windows: the entry opened for its index, as
// SameFile does. false when the stamp is not known.
bool TargetIsFile(const SaveFiles& files, const FileStamp& file);
// A new file in the target's folder with bits less the umask (POSIX),
// nameless where the file system allows.
Result OpenTemporary(SaveFiles& files, uint32_t bits);
// Gives the new file what it keeps of the locked target: owner where the
// runner may set it, group where the runner is a member, permission bits,
// ACL and the user's extended attributes (POSIX, kept_access.h); ok false
// when any of it cannot be set (always ok on Windows).
Result TakeOwnerAndMode(SaveFiles& files);
// Appends bytes to the new file.
Result WriteAll(SaveFiles& files, const char* bytes, size_t size);
// Flushes what WriteAll wrote to the disk.
Result FlushWritten(SaveFiles& files);
// The new file takes the name: linked where no file is (failing if one came
// meanwhile), else renamed over the target in one step.
Result PlaceTemporary(SaveFiles& files, bool replace);
// Flushes the folder's entries (POSIX; nothing on Windows).
void FlushFolder(SaveFiles& files);
// Closes and removes the new file, if there is one.
void DropTemporary(SaveFiles& files);
// Runs start (which starts a thread) with the signals a save handles
// (POSIX: SIGINT, SIGTERM, SIGHUP) blocked in the calling thread, so the
// thread it starts never receives them; they reach the calling thread once
// start returns. Windows: start() alone.
void StartWithoutSaveSignals(const std::function<void()>& start);
// Ahead of a save, on any thread: a folder opened for new files that have
// no name at all, the one the saves into it hold (walked as theirs is; ahead
// takes its identity and a descriptor of its own), and such
// a file in it with bits less the umask, which WriteAll fills. ok false
// where files cannot be nameless (Windows; POSIX file systems without
// O_TMPFILE): the save then makes its own new file in step 5.
Result OpenNamelessFolder(SaveFiles& ahead, const Text& folder);
Result OpenNameless(SaveFiles& files, const SaveFiles& aheadFolder, uint32_t bits);
// Steps 1 and 6 at once for a new file made ahead (ahead from OpenNameless,
// all its bytes written): linked at name without a look at it first, when
// name's folder was walked already by an earlier save and is the folder
// ahead was made in. ok false, nothing changed, when the name is taken, the
// folder is not known yet, or the link fails for any other reason: the save
// then takes its full steps and meets the failure there. ahead keeps its
// file either way.
Result LinkAhead(SaveFiles& files, const Text& name, SaveFiles& ahead);
// Flushes the whole file system that the folder opened for files made ahead
// lies on (POSIX: syncfs; nothing is made ahead on Windows).
Result FlushFileSystem(SaveFiles& aheadFolder);
// Step 4 from a file made ahead: the nameless file of ahead, with what
// WriteAll wrote into it, becomes the new file of files when FindTarget's
// folder is the folder ahead was made in; false, ahead untouched, if not.
bool TakeNameless(SaveFiles& files, SaveFiles& ahead);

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
// replaced whole by a SaveStream, save_protocol.h; Windows: the system's profile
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
