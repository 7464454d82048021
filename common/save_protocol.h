// SaveStream: every write of a file (a replaced input, a .tap output, a part
// file, korbel's first settings file) as one sequence of steps, built from
// the primitive steps of platform.h, so both halves keep the same promises.
//
// The promise: at the name there are, at every moment, the old bytes or the
// complete new ones; a file another program changed since the load is never
// replaced; an output another user owns is never written into.
//
//   step            a crash right after it leaves             the next run
//   --------------  ----------------------------------------  ---------------------
//   1 Find          nothing changed                           -
//   2 Recover       see "in place" below                      finishes the undo
//   3 Lock          nothing changed                           -
//   4 Check         nothing changed; a target changed since    -
//                   the load or another user's output ends
//                   the save here (the create failure)
//   replacing: a new file takes the name
//   5 Temporary     old bytes at NAME; the new file nameless  removes a .nct.PID.N
//                   (or .nct.PID.N where files cannot be       of a gone process
//                   nameless; ~nctPID-N.tmp on Windows)
//   6 Write, Flush  the same
//   7 Place         old or new bytes at NAME: one rename      the same
//   8 Flush folder  new bytes at NAME                         -
//   in place: a second hard link, or an owner a new file cannot have
//   5 Copy          old bytes at NAME; the copy, flushed,     rolls NAME back from
//                   named only once complete: marker, NAME~   the copy (a no-op)
//   6 Truncate      NAME empty; the copy complete             rolls NAME back
//   7 Write, Flush  NAME part new; the copy complete          rolls NAME back
//   8 Drop copy     NAME new; NAME~ gone, then the marker     rolls back while the
//                                                             marker is there
//
// Rolling back: the next save or load of that file, by any of the tools,
// writes the copy's bytes into NAME under the write lock, flushes, removes
// NAME~ and then the marker (.nct.copy.INODE, hidden beside NAME), before it
// does anything else. NAME~ is the copy under a name a user sees; it never
// holds less than the whole old file.
//
// Made ahead: a run that writes many new files into one folder (korbel's
// parts) may make steps 5 and 6 of a later save first, on another thread:
// a file with no name at all that holds the new bytes (NamelessAhead). The
// save takes it up as its step 5 once step 1 found its target in that
// folder; until step 7 names it, a crash or failure leaves nothing of it.
//
// A failure (full disk, a folder that takes no new file) at any step leaves
// NAME as it was and removes what the save made; an in-place save writes the
// copy back first. The new file is flushed only when the target held bytes:
// a crash then loses nothing that was there, and many new files do not wait
// for the disk once each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform.h"

namespace platform {

class AheadFile;

class SaveStream {
 public:
  SaveStream();
  SaveStream(const SaveStream&) = delete;
  SaveStream& operator=(const SaveStream&) = delete;
  // Abandons an uncommitted save: the target stays as it was.
  ~SaveStream();

  // Steps 1 to 5. loaded is the stamp of the load whose document is saved
  // back to the same name (nullptr for an output); a target that does not
  // exist yet gets newFileBits less the umask (POSIX; Windows ignores them).
  // notOver is the stamp of a file this save must never write, an output's
  // input: the target found in step 1 is compared with it there, before
  // anything is locked or written.
  //
  //   a folder, device, read-only file, missing folder  ->  the system's reason
  //   held by another program                           ->  the system's reason (busy)
  //   changed since loaded                              ->  kChangedMeanwhile
  //   an existing output of another user                ->  access denied
  //   notOver (by that name, a link, a hard link)       ->  kInputItself
  //
  // ahead: a file made ahead for this save; step 5 takes it when it was
  // made in the target's folder with newFileBits (any bits where a file is
  // replaced: it gets the target's), and Written then says so.
  Result Open(const Text& name, uint32_t newFileBits = 0666, const FileStamp* loaded = nullptr,
              const FileStamp* notOver = nullptr, AheadFile* ahead = nullptr);
  // Whether the new file already holds its bytes, taken from Open's ahead:
  // then nothing is written before Commit.
  bool Written() const { return written_; }
  // Step 6: all bytes after those written before; ok false when they cannot
  // all be written (full disk).
  Result Write(const char* bytes, size_t size);
  // Steps 6 to 8: flushed, and the new bytes take the name.
  Result Commit();

 private:
  Result OpenInPlace();
  void Abandon();

  SaveFilesPtr files_;
  bool inPlace_ = false;
  bool replaces_ = false;  // a file is at the name
  bool holdsBytes_ = false;
  bool written_ = false;
};

// A new file made ahead of its save: nameless, holding the bytes of a save
// to come (see "Made ahead" above). Made on the thread of a NamelessAhead,
// handed to the save's thread; dropped unused, it leaves nothing.
class AheadFile {
 public:
  AheadFile();
  AheadFile(AheadFile&&) noexcept;
  AheadFile& operator=(AheadFile&&) noexcept;
  ~AheadFile();
  // Whether the file holds all its bytes; when not, its save makes its own.
  bool Made() const;

 private:
  friend class SaveStream;
  friend class NamelessAhead;
  SaveFilesPtr files_;
  uint32_t bits_ = 0;
};

// The folder that files are made ahead in, opened once. Make may run on any
// one thread at a time, while saves run on another.
class NamelessAhead {
 public:
  // Nothing is made (Make's files are never Made) where the folder cannot
  // be opened or holds no nameless files (Windows, some file systems).
  explicit NamelessAhead(const Text& folder);
  bool Opened() const;
  // A nameless file with newFileBits (less the umask) holding bytes.
  AheadFile Make(uint32_t newFileBits, const char* bytes, size_t size) const;

 private:
  SaveFilesPtr folder_;
  bool opened_ = false;
};

// The reason of the create failure when the file changed since its load.
extern const char16_t kChangedMeanwhile[];
// The reason of the create failure when the target is the file a save must
// not write (Open's notOver).
extern const char16_t kInputItself[];

// Step 2 on its own, for a load: finishes an interrupted in-place save of
// name before the file is read. Nothing when there is none; ok false when
// the copy cannot be written back (it then stays, NAME~ beside the file).
Result RecoverInterruptedSave(const Text& name);

}  // namespace platform
