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
//   1 Find          nothing changed; a new file that could    -
//                   not keep everyone's access ends the save
//                   here (the create failure)
//   2 Lock          nothing changed                           -
//   3 Check         nothing changed; a target changed since    -
//                   the load or another user's output ends
//                   the save here (the create failure)
//   4 Temporary     old bytes at NAME; the new file nameless  removes a .nct.PID.N
//                   (or .nct.PID.N where files cannot be       of a gone process
//                   nameless; ~nctPID-N.tmp on Windows), with
//                   the target's owner, group, bits, ACL and
//                   user attributes, or the create failure
//   5 Write, Flush  the same
//   6 Place         old or new bytes at NAME: one rename, or  the same
//                   one link where no file was
//   7 Flush folder  new bytes at NAME                         -
//
// The check of a file changed just before its load (FileStamp::recent)
// also compares its bytes' hash with the load's. For a file of
// kHashedBesideFrom bytes or more (tuning.h) that hash is made on a thread
// of its own (ContentCheck, save_protocol.cpp) while steps 4 and 5 go on,
// and Commit waits for it before the flush of step 5: bytes that differ end
// the save there as step 3 would have, the new file removed, the target
// still locked and never written, the same create failure. The thread
// reads the locked target and nothing else; the steps before step 6 never
// close it.
//
// Every save takes these steps; nothing is ever written over in place. A
// file with a second hard link gets the new bytes at the name given; its
// other names keep the old ones. The new file is flushed before step 6 and
// the folder in step 7, so a power cut too leaves the old bytes or the new.
//
// Made ahead: a run that writes many new files into one folder (korbel's
// parts) may make steps 4 and 5 of a later save first, on another thread:
// a file with no name at all that holds the new bytes (NamelessAhead). An
// output's save then tries step 6 first, a link at the name, with no look
// at the name before (LinkAhead): a name that is free takes the file at
// once. A name that is taken, or any failure of that link, changes nothing,
// and the save takes its steps from 1, where every refusal stays; it takes
// the file up as its step 4 once step 1 found its target in that folder.
// Until a step 6 names it, a crash or failure leaves nothing of it.
//
// Flushes left to the caller (DeferFlushes): a batch of such new files may
// skip the flush of each and of the folder, where the name held no bytes;
// the caller flushes their file system once (NamelessAhead::FlushAll)
// before it reports them saved. Until then a power cut may leave such a
// file empty or absent at its name; a kill still leaves it complete.
//
// A failure (full disk, a folder that takes no new file) at any step leaves
// NAME as it was and removes what the save made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform.h"

namespace platform {

class AheadFile;
class ContentCheck;

class SaveStream {
 public:
  SaveStream();
  SaveStream(const SaveStream&) = delete;
  SaveStream& operator=(const SaveStream&) = delete;
  // Abandons an uncommitted save: the target stays as it was.
  ~SaveStream();

  // Steps 1 to 4. loaded is the stamp of the load whose document is saved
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
  //   a target whose users a new file would shut out    ->  access denied
  //   notOver (by that name, a link, a hard link)       ->  kInputItself
  //
  // ahead: a file made ahead for this save; step 4 takes it when it was
  // made in the target's folder with newFileBits (any bits where a file is
  // replaced: it gets the target's), and Written then says so.
  Result Open(const Text& name, uint32_t newFileBits = 0666, const FileStamp* loaded = nullptr,
              const FileStamp* notOver = nullptr, AheadFile* ahead = nullptr);
  // Whether the new file already holds its bytes, taken from Open's ahead:
  // then nothing is written before Commit. An output made ahead whose name
  // was free has that name already when Open returns.
  bool Written() const { return written_; }
  // Before Open, for a batch of new files made ahead in one folder: a save
  // that takes such a file for a name that held no bytes leaves both of its
  // flushes (the file, the folder) to the caller, who flushes them all at
  // once (NamelessAhead::FlushAll) before it reports them saved. A save
  // that replaces bytes, or makes its own new file, flushes as always.
  void DeferFlushes() { deferFlushes_ = true; }
  // Step 5: all bytes after those written before; ok false when they cannot
  // all be written (full disk).
  Result Write(const char* bytes, size_t size);
  // Steps 5 to 7: flushed, and the new bytes take the name. Where the
  // check's hash was made beside the write and the bytes differ:
  // kChangedMeanwhile, nothing placed, the new file gone (the create
  // failure, as from Open; line_document::CommitSave raises it so).
  Result Commit();
  // The name given to Open.
  const Text& Name() const { return name_; }

 private:
  bool PlacedAtOnce(const Text& name, AheadFile& ahead);
  bool ContentMatches(const FileStamp& loaded);
  void Abandon();

  Text name_;
  SaveFilesPtr files_;
  std::unique_ptr<ContentCheck> check_;  // the hash beside the write, until Commit
  bool deferFlushes_ = false;
  bool deferred_ = false;  // this save's flushes are the caller's
  bool placed_ = false;    // the new file has the name already
  bool replaces_ = false;  // a file is at the name
  bool holdsBytes_ = false;
  bool written_ = false;
};

// A new file made ahead of its save: nameless, holding the bytes of a save
// to come (see "Made ahead" above). Made on the thread of a NamelessAhead,
// handed to the save's thread; dropped unused, it leaves nothing. Once its
// save gave it its name at once, it only holds the file open: dropping it
// then closes the file, which its owner may leave to another thread.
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
  bool named_ = false;  // its save linked it at the name
};

// The folder that files are made ahead in, opened once. Make and Append may
// run on any thread, each file on one thread at a time, while saves run on
// another.
class NamelessAhead {
 public:
  // Nothing is made (Make's files are never Made) where the folder cannot
  // be opened or holds no nameless files (Windows, some file systems).
  explicit NamelessAhead(const Text& folder);
  bool Opened() const;
  // Flushes the folder's file system: every file made ahead there and every
  // name given there since. ok false with the system's reason when it
  // cannot; ok where nothing is made ahead.
  Result FlushAll() const;
  // A nameless file with newFileBits (less the umask) holding bytes.
  AheadFile Make(uint32_t newFileBits, const char* bytes, size_t size) const;
  // More bytes at the end of a file Make made (an output written as it is
  // read); false, and the file no longer Made, when they cannot all be
  // written (false at once for a file not Made).
  bool Append(AheadFile& file, const char* bytes, size_t size) const;

 private:
  SaveFilesPtr folder_;
  bool opened_ = false;
};

// The reason of the create failure when the file changed since its load.
extern const char16_t kChangedMeanwhile[];
// The reason of the create failure when the target is the file a save must
// not write (Open's notOver).
extern const char16_t kInputItself[];

}  // namespace platform
