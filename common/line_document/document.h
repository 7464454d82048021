// Document: the parts of the line document together, what TStringList
// holds. A loaded file's bytes (file_bytes.h) and the index of where each
// line starts in them (line_index.h); a changed or new line becomes a
// stored record (line_records.h, changed_lines.h); lines copied from other
// documents stay runs of those documents' bytes while only appends come
// (copied_lines.h); the save writes unchanged lines as the bytes they came
// as (line_writer.h).
//
// Indices are checked by TStringList before they get here: every index
// below is within the lines. A document takes its sizes (tuning.h) when it
// is made and keeps them.
//
// Threads (README.md, "Threads and state"): one thread uses a document at
// a time, every operation below included, since even a read may settle the
// copied lines and fills the caches; other threads get a LineReader
// (line_reader.h), which only reads, or the lines a save beside an edit is
// handed (following_save.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "line_document/changed_lines.h"
#include "line_document/copied_lines.h"
#include "line_document/encodings.h"
#include "line_document/file_bytes.h"
#include "line_document/following_save.h"
#include "line_document/joined_lines.h"
#include "line_document/line_index.h"
#include "line_document/line_reader.h"
#include "line_document/line_records.h"
#include "text.h"
#include "tuning.h"

namespace line_document {

class ChunkWriter;
class LineWriter;

class Document {
 public:
  using AsciiBatch = LineReader::AsciiBatch;

  explicit Document(const Tuning& tuning = Tuning());

  size_t Count() const {
    SplitOnce();
    return entries_.Count() + copied_.Count();
  }

  // Raises EStringListError for index outside 0..highest, in this
  // document's form.
  [[noreturn]] void ThrowIndexFailure(int32_t index, int32_t highest) const;
  void UseShortIndexMessage(bool shortForm) { shortIndexMessage_ = shortForm; }

  // When a load finds the lines in the file's bytes: at once, or when they
  // are first asked for (any call but LoadedFile, FollowingSetup and the
  // names), so that a caller that only writes the file's bytes anew
  // (written_lines.h) never pays for them. Finding them may fail for
  // memory, or with EFOpenError for more lines than a document holds (a
  // file of more bytes than that already fails to load).
  enum class Lines { kNow, kWhenAsked };
  void Load(const Text& fileName, Lines lines = Lines::kNow);
  // notOver: the stamp of a file the save must not write (SaveStream::Open).
  void Save(const Text& fileName, const platform::FileStamp* notOver = nullptr) const;
  // The file the lines were loaded from, as a save can recognise it under
  // any name: its stamp, or nullptr when none is known; its name as loaded.
  const platform::FileStamp* LoadedFile() const;
  const Text& LoadedName() const { return loadedName_; }
  // The permission bits a new file of the document gets.
  uint32_t NewFileBits() const { return newFileBits_; }
  // Load and Save without a file (tests and fuzzing): the same lines and
  // bytes; the open failure names no file.
  void LoadBytes(std::string_view bytes, Lines lines = Lines::kNow);
  // Load of a file already read (file_rewrite.h): its lines replace the
  // document's. Raises EFOpenError for a file of more lines than it holds.
  void Adopt(std::shared_ptr<const FileBytes> file, const Text& fileName, Lines lines = Lines::kNow);
  std::string SavedBytes() const;

  void GetInto(size_t index, Text& out) const;
  std::string_view GetAscii(size_t index, std::string& scratch) const;
  void ScanAscii(size_t from, size_t to, const AsciiBatch& look) const;
  // Settles the document (its copied lines become entries) and gives a
  // reader of its lines for other threads, valid until the document
  // changes.
  LineReader Reader() const;

  void Put(size_t index, const Text& text);
  void PutIndented(size_t index, int32_t spaces);
  void PutDeleting(size_t index, int32_t start, int32_t count);
  void Insert(size_t index, const Text& text);
  void Delete(size_t index);
  void Append(const Text& text);
  void AppendLineOf(const Document& source, size_t index);
  // For AppendLinesOf(source, from, to) on lines within source: appends
  // lines from.. as one run of source's bytes where LinesInOneRun allows
  // it, and returns how many (0 when it does not).
  size_t AppendRunOf(const Document& source, size_t from, size_t to);
  // Removes all lines; the recorded encoding stays.
  void Clear();

  // A save beside an edit (TStringList::SaveToFileAfter). StartFollowing
  // opens fileName and starts the save for a document long enough to gain
  // from it (followingSaveLines, tuning.h); false where it does not start:
  // the save then comes after the edit, and meets there any failure to open.
  bool StartFollowing(const Text& fileName);
  // StartFollowing into bytes (tests and fuzzing), for a document of any
  // length.
  bool StartFollowingInto(std::string& bytes);
  bool Following() const { return following_ != nullptr; }
  // The lines before index are final: they may go to the save. A change
  // among them all the same ends the save beside (the save then comes
  // after the edit).
  void Settle(size_t index);
  // Hands every line, waits for the save and commits it; raises its
  // failures.
  void FinishFollowing();
  // Ends a save beside unfinished: the target stays as it was.
  void StopFollowing();
  // What a save of lines written as they are made (written_lines.h) needs:
  // the setup of its save beside, and where line index lies, as a record's
  // address or the file line [offset, end). seen is the line's GetAscii
  // view, whose size gives the end when it is the file line's own bytes.
  FollowingSave::Setup FollowingSetup() const;
  FollowingSave::Line SourceOf(size_t index, std::string_view seen) const;

 private:
  // The end of the file line at offset. The line looked at last is
  // remembered: a line read twice in a row (looked at, then changed or
  // copied) is scanned once.
  size_t EndOfLine(size_t offset) const {
    if (lastLine_.offset != offset) lastLine_ = {offset, file_->LineEnd(offset)};
    return lastLine_.end;
  }
  void ForgetLastLine() const { lastLine_ = {kNoLine, 0}; }
  // Turns copied lines into entries; any operation but appending needs them.
  void Materialize() const;
  void MaterializeOnce() const {
    SplitOnce();
    if (!copied_.Empty()) Materialize();
  }
  // The loaded file's lines into entries_, where they are still to be found.
  void SplitOnce() const {
    if (unsplit_) Split();
  }
  void Split() const;
  static bool SplitInto(const FileBytes& file, const Text& fileName, LineIndex& entries);
  // The reader of a document with no copied lines.
  LineReader SettledReader() const {
    return {entries_, records_, file_.get(), tuning_.scanBatch, allCrLf_ ? &joined_ : nullptr};
  }
  void LineText(size_t index, Text& text) const;
  void ClearLines();
  void WriteLines(ChunkWriter& out) const;
  void WriteStretches(LineWriter& writer) const;
  const platform::FileStamp* LoadStamp(const Text& fileName) const;
  // Before a change at index.
  void Changing(size_t index) {
    if (index < settled_) StopFollowing();
  }
  void HandSettled(bool all);

  static constexpr size_t kNoLine = ~size_t{0};
  struct LastLine {
    size_t offset = kNoLine;
    size_t end = 0;
  };

  const Tuning tuning_;
  std::shared_ptr<const FileBytes> file_;  // none before loading and after Clear
  bool loaded_ = false;                    // whether an encoding was recorded
  Encoding encoding_ = Encoding::Ansi;
  bool shortIndexMessage_ = false;
  // The permission bits a new file saved from this document may have: no
  // wider than those of the files its lines came from.
  uint32_t newFileBits_ = 0666;
  Text loadedName_;  // the file the lines were loaded from, whose stamp a save to it checks
  // The copied lines are turned into entries by reads too, so these change
  // in a document that is only looked at; the caches below it (lastLine_,
  // narrowing_) change with every read. All of them belong to the
  // document's one thread: other threads read through a LineReader.
  mutable LineIndex entries_;
  // Whether every line break of the loaded file is a CR LF (and its lines
  // stand in the file's order), and where lines were deleted from between
  // file lines (joined_lines.h): with both, the save writes file lines that
  // follow each other as stretches of the file, without looking for line
  // ends.
  mutable bool allCrLf_ = false;
  // Whether the loaded file's lines are still to be found (Lines::kWhenAsked).
  mutable bool unsplit_ = false;
  mutable JoinedLines joined_;
  mutable LineRecords records_;
  mutable CopiedLines copied_;
  mutable LastLine lastLine_;
  mutable Text narrowing_;  // a line decoded for GetAscii or an edit, kept for its capacity
  LastShortIndent lastShortIndent_;
  // The save beside an edit: lines before settled_ are final, those before
  // handed_ went to it. Both 0 while none runs.
  size_t settled_ = 0;
  size_t handed_ = 0;
  std::unique_ptr<FollowingSave> following_;  // last: ends before the lines it writes go
};

}  // namespace line_document
