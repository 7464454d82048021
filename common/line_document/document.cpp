#include "line_document/document.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "failures.h"
#include "failure_texts.h"
#include "line_document/line_writer.h"
#include "platform.h"
#include "save_protocol.h"

namespace line_document {

namespace {

constexpr size_t kMostLines = INT32_MAX;

}  // namespace

Document::Document(const Tuning& tuning) : tuning_(tuning), entries_(tuning_), records_(tuning_) {}

void Document::ThrowIndexFailure(int32_t index, int32_t highest) const {
  throw EStringListError(IndexFailureText(index, highest, shortIndexMessage_));
}

// ---------------------------------------------------------------------------
// Loading and saving

void Document::Load(const Text& fileName, Lines lines) { Adopt(FileBytes::Read(fileName), fileName, lines); }

void Document::LoadBytes(std::string_view bytes, Lines lines) { Adopt(FileBytes::FromBytes(bytes), Text(), lines); }

void Document::Adopt(std::shared_ptr<const FileBytes> file, const Text& fileName, Lines lines) {
  LineIndex entries(tuning_);
  bool allCrLf = false;
  if (lines == Lines::kNow) allCrLf = SplitInto(*file, fileName, entries);
  // Nothing below fails: the document changes only now.
  ClearLines();
  entries_ = std::move(entries);
  file_ = std::move(file);
  allCrLf_ = allCrLf;
  unsplit_ = lines == Lines::kWhenAsked;
  loaded_ = true;
  encoding_ = file_->GetEncoding();
  newFileBits_ = file_->Permissions();
  loadedName_ = fileName;
}

bool Document::SplitInto(const FileBytes& file, const Text& fileName, LineIndex& entries) {
  const bool allCrLf = file.Split(file.ContentBegin(), file.ContentEnd(), [&entries](size_t offset, size_t) {
    entries.PushBack(static_cast<uint32_t>(offset));
  });
  if (entries.Count() > kMostLines) throw EFOpenError(TooLargeFailureText(fileName));
  return allCrLf;
}

// A failure leaves the lines still to be found.
void Document::Split() const {
  LineIndex entries(tuning_);
  const bool allCrLf = SplitInto(*file_, loadedName_, entries);
  entries_ = std::move(entries);
  allCrLf_ = allCrLf;
  unsplit_ = false;
}

// Saved back to the name it was loaded from, the file must still be as read.
const platform::FileStamp* Document::LoadStamp(const Text& fileName) const {
  return file_ != nullptr && file_->Stamp().known && fileName == loadedName_ ? &file_->Stamp() : nullptr;
}

const platform::FileStamp* Document::LoadedFile() const {
  return file_ != nullptr && file_->Stamp().known ? &file_->Stamp() : nullptr;
}

void Document::Save(const Text& fileName, const platform::FileStamp* notOver) const {
  platform::SaveStream stream;
  const platform::Result opened = stream.Open(fileName, newFileBits_, LoadStamp(fileName), notOver);
  if (!opened.ok) throw EFCreateError(CreateFailureText(fileName, opened.reason));
  ChunkWriter out(stream, tuning_);
  WriteLines(out);
  CommitSave(stream);
}

std::string Document::SavedBytes() const {
  std::string bytes;
  ChunkWriter out(bytes, tuning_);
  WriteLines(out);
  return bytes;
}

void Document::WriteLines(ChunkWriter& out) const {
  SplitOnce();
  LineWriter writer(out, loaded_ ? encoding_ : Encoding::Ansi, platform::AnsiCodePage());
  writer.Mark();
  const FileBytes* file = file_.get();
  if (allCrLf_ && file != nullptr && writer.TakesAsItIs(*file)) {
    WriteStretches(writer);
  } else {
    entries_.ForEachIn(0, entries_.Count(), [&](uint32_t entry) {
      if (entry & kRecordEntry) {
        writer.Record(records_.Get(entry & kEntryValue), file);
      } else {
        writer.FileLine(*file, entry, file->LineEnd(entry));
      }
    });
  }
  copied_.ForEach(
      [&](const FileBytes& source, size_t begin, size_t end, uint32_t, bool crLf) {
        if (crLf && writer.TakesAsItIs(source)) {
          writer.FileRange(source, begin, end);
          return;
        }
        source.Split(begin, end, [&](size_t offset, size_t lineEnd) { writer.FileLine(source, offset, lineEnd); });
      },
      [&](uint32_t record) { writer.Record(records_.Get(record), file); });
  writer.Flush();
  out.Flush();
}

// The entries of a file whose breaks are all CR LF, written as they are: a
// file line followed in the index by the line after it in the file goes out
// with the stretch from its start to that line's start, its CR LF included.
// Only the last file line of such a stretch is looked at for its end.
void Document::WriteStretches(LineWriter& writer) const {
  const FileBytes& file = *file_;
  joined_.Settle();
  JoinedLines::Finder joined(&joined_);
  constexpr uint32_t kNone = kRecordEntry;  // no stretch is open
  uint32_t first = kNone;                   // the stretch's first line
  uint32_t last = kNone;                    // and its last
  const auto close = [&] {
    if (first == kNone) return;
    if (first != last) writer.FileRange(file, first, last);
    writer.FileLine(file, last, file.LineEnd(last));
    first = last = kNone;
  };
  entries_.ForEachIn(0, entries_.Count(), [&](uint32_t entry) {
    if (entry & kRecordEntry) {
      close();
      writer.Record(records_.Get(entry & kEntryValue), &file);
      return;
    }
    if (first == kNone || joined.Between(last, entry)) {
      close();
      first = entry;
    }
    last = entry;
  });
  close();
}

// ---------------------------------------------------------------------------
// Reading lines

void Document::GetInto(size_t index, Text& out) const {
  MaterializeOnce();
  LineText(index, out);
}

// A file line whose ASCII bytes are themselves is a view of them; any other
// line is decoded and narrowed into scratch.
std::string_view Document::GetAscii(size_t index, std::string& scratch) const {
  MaterializeOnce();
  const uint32_t entry = entries_.At(index);
  if (!(entry & kRecordEntry) && file_->AsciiAsItIs()) {
    return {file_->Bytes() + entry, EndOfLine(entry) - entry};
  }
  LineText(index, narrowing_);
  scratch.clear();
  AppendNarrowed(narrowing_, scratch);
  return scratch;
}

LineReader Document::Reader() const {
  MaterializeOnce();
  joined_.Settle();
  return SettledReader();
}

void Document::ScanAscii(size_t from, size_t to, const AsciiBatch& look) const { Reader().ScanAscii(from, to, look); }

// Replaces text by the line's decoded units, reusing its capacity.
void Document::LineText(size_t index, Text& text) const {
  text.clear();
  const uint32_t entry = entries_.At(index);
  if (entry & kRecordEntry) {
    AppendRecordText(records_.Get(entry & kEntryValue), file_.get(), text);
    return;
  }
  file_->AppendRange(entry, EndOfLine(entry) - entry, text);
}

// ---------------------------------------------------------------------------
// Changing lines

void Document::Put(size_t index, const Text& text) {
  Changing(index);
  MaterializeOnce();
  const uint32_t entry = entries_.At(index);
  const uint32_t record = !(entry & kRecordEntry) && text.size() >= records_.ShortestSharedRun()
                              ? RecordOfChange(records_, *file_, entry, EndOfLine(entry), text)
                              : records_.Add(text);
  entries_.Set(index, kRecordEntry | record);
}

void Document::PutIndented(size_t index, int32_t spaces) {
  Changing(index);
  MaterializeOnce();
  const uint32_t entry = entries_.At(index);
  if (!(entry & kRecordEntry) && file_->AsciiAsItIs() && spaces >= 0 &&
      static_cast<size_t>(spaces) <= LineRecords::kLongestOwn) {
    const uint32_t record =
        RecordIndented(records_, *file_, entry, EndOfLine(entry), spaces, lastShortIndent_, narrowing_);
    entries_.Set(index, kRecordEntry | record);
    return;
  }
  Text line;
  LineText(index, line);
  Put(index, RepeatChar(u' ', spaces) + TrimBlanks(line));
}

void Document::PutDeleting(size_t index, int32_t start, int32_t count) {
  Changing(index);
  MaterializeOnce();
  const uint32_t entry = entries_.At(index);
  uint32_t record = 0;
  if (!(entry & kRecordEntry) && file_->AsciiAsItIs() &&
      RecordDeleting(records_, *file_, entry, EndOfLine(entry), start, count, narrowing_, record)) {
    entries_.Set(index, kRecordEntry | record);
    return;
  }
  Text line;
  LineText(index, line);
  DeleteRun(line, start, count);
  Put(index, line);
}

void Document::Insert(size_t index, const Text& text) {
  if (Count() >= kMostLines) throw std::bad_alloc();
  Changing(index);
  MaterializeOnce();
  entries_.Insert(index, kRecordEntry | records_.Add(text));
}

void Document::Delete(size_t index) {
  Changing(index);
  MaterializeOnce();
  // The lines on either side of the deleted one come together: a file line
  // is noted where it was, a stored line by the file line after it.
  const uint32_t gone = entries_.At(index);
  if (!(gone & kRecordEntry)) {
    joined_.Note(gone);
  } else if (index + 1 < entries_.Count() && !(entries_.At(index + 1) & kRecordEntry)) {
    joined_.Note(entries_.At(index + 1));
  }
  entries_.Erase(index);
}

void Document::Clear() {
  ClearLines();
  file_.reset();
}

void Document::ClearLines() {
  StopFollowing();
  unsplit_ = false;
  entries_.Clear();
  records_.Clear();
  copied_.Clear();
  joined_.Clear();
  allCrLf_ = false;
  lastShortIndent_ = {};
  ForgetLastLine();
}

// ---------------------------------------------------------------------------
// Appending and copying

// A document that only appends keeps its lines as copied pieces while runs
// make them up; two stored lines in a row end that.
void Document::Append(const Text& text) {
  if (Count() >= kMostLines) throw std::bad_alloc();
  if (entries_.Count() == 0) {
    if (!copied_.EndsWithRecord()) {
      copied_.AppendRecord(records_.Add(text));
      return;
    }
    Materialize();
  }
  entries_.PushBack(kRecordEntry | records_.Add(text));
}

// A file line goes in as a reference to its bytes while this document holds
// only copied lines; the line's end is known when the source just looked at
// it.
void Document::AppendLineOf(const Document& source, size_t index) {
  newFileBits_ &= source.newFileBits_;
  SplitOnce();
  source.MaterializeOnce();
  const uint32_t entry = source.entries_.At(index);
  if (!(entry & kRecordEntry) && &source != this && entries_.Count() == 0) {
    if (Count() >= kMostLines) throw std::bad_alloc();
    const FileBytes& bytes = *source.file_;
    const size_t lineEnd = source.EndOfLine(entry);
    const size_t after = bytes.AfterBreak(lineEnd);
    copied_.AppendRun(bytes, entry, after, 1, bytes.BreakIsCrLf(lineEnd, after));
    return;
  }
  Text line;
  source.GetInto(index, line);
  Append(line);
}

size_t Document::AppendRunOf(const Document& source, size_t from, size_t to) {
  newFileBits_ &= source.newFileBits_;
  SplitOnce();
  if (&source == this || entries_.Count() != 0 || Count() + (to - from) >= kMostLines) return 0;
  source.MaterializeOnce();
  if (!source.file_) return 0;
  const size_t lines = LinesInOneRun(source.entries_, *source.file_, from, to);
  if (lines != 0) {
    copied_.AppendRun(*source.file_, source.entries_.At(from), source.entries_.At(from + lines),
                      static_cast<uint32_t>(lines), true);
  }
  return lines;
}

// The lines of a run of this document's own file become file lines, those
// of another file stored copies. Should memory run out, no entry stays, and
// the copied lines are as they were.
void Document::Materialize() const {
  Text text;
  try {
    copied_.ForEach(
        [&](const FileBytes& source, size_t begin, size_t end, uint32_t, bool) {
          const bool own = &source == file_.get();
          // Lines of its own file in the order of the runs: the save no
          // longer counts on them standing in the file's order.
          if (own) allCrLf_ = false;
          source.Split(begin, end, [&](size_t offset, size_t lineEnd) {
            if (own) {
              entries_.PushBack(static_cast<uint32_t>(offset));
              return;
            }
            text.clear();
            source.AppendRange(offset, lineEnd - offset, text);
            entries_.PushBack(kRecordEntry | records_.Add(text));
          });
        },
        [&](uint32_t record) { entries_.PushBack(kRecordEntry | record); });
  } catch (...) {
    entries_.Clear();
    throw;
  }
  copied_.Clear();
}

// ---------------------------------------------------------------------------
// A save beside an edit

FollowingSave::Setup Document::FollowingSetup() const {
  return {loaded_ ? encoding_ : Encoding::Ansi, platform::AnsiCodePage(), file_, tuning_};
}

// Without a thread or the memory for the save beside, the save simply comes
// after the edit.
bool Document::StartFollowing(const Text& fileName) {
  if (following_ || Count() < tuning_.followingSaveLines) return false;
  try {
    auto stream = std::make_unique<platform::SaveStream>();
    if (!stream->Open(fileName, newFileBits_, LoadStamp(fileName)).ok) return false;
    following_ = std::make_unique<FollowingSave>(std::move(stream), FollowingSetup());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool Document::StartFollowingInto(std::string& bytes) {
  SplitOnce();
  if (following_) return false;
  following_ = std::make_unique<FollowingSave>(bytes, FollowingSetup());
  return true;
}

void Document::Settle(size_t index) {
  if (!following_ || index <= settled_) return;
  settled_ = std::min(index, entries_.Count());
  if (settled_ - handed_ >= following_->BatchLines()) HandSettled(false);
}

// The settled lines in whole batches; all: every line, the last batch
// perhaps short. A save that failed takes no more: Finish says why.
void Document::HandSettled(bool all) {
  const size_t until = all ? entries_.Count() : settled_;
  const size_t batch = following_->BatchLines();
  while (until > handed_ && (all || until - handed_ >= batch)) {
    FollowingSave::Line* to = following_->Room();
    if (to == nullptr) return;
    const size_t count = std::min(batch, until - handed_);
    entries_.ForEachIn(handed_, handed_ + count, [&](uint32_t entry) {
      *to++ = entry & kRecordEntry ? FollowingSave::Line{records_.Address(entry & kEntryValue), 0}
                                   : FollowingSave::Line{nullptr, entry};
    });
    following_->Hand(count);
    handed_ += count;
  }
}

void Document::FinishFollowing() {
  MaterializeOnce();
  HandSettled(true);
  const std::unique_ptr<FollowingSave> save = std::move(following_);
  settled_ = handed_ = 0;
  save->Finish();
}

void Document::StopFollowing() {
  following_.reset();
  settled_ = handed_ = 0;
}

FollowingSave::Line Document::SourceOf(size_t index, std::string_view seen) const {
  MaterializeOnce();
  const uint32_t entry = entries_.At(index);
  if (entry & kRecordEntry) return {records_.Address(entry & kEntryValue), 0};
  const char* start = file_->Bytes() + entry;
  const size_t end = seen.data() == start ? entry + seen.size() : EndOfLine(entry);
  return {nullptr, entry, static_cast<uint32_t>(end)};
}

}  // namespace line_document
