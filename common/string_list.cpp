#include "string_list.h"

// Each operation checks its indices and hands the work to the document;
// what the parts do and why is in line_document/README.md.

#include <algorithm>
#include <new>
#include <utility>

#include "document.h"
#include "written_lines.h"
#include "file_names.h"

struct TStringList::Store : line_document::Document {
  using Document::Document;
};

namespace {

// Raises the index failure, in document's own form, unless 0 <= index < count.
void CheckIndex(const line_document::Document& document, int32_t index) {
  const int32_t count = static_cast<int32_t>(document.Count());
  if (index < 0 || index >= count) document.ThrowIndexFailure(index, count - 1);
}

}  // namespace

TStringList::TStringList() : store_(std::make_unique<Store>()) {}
TStringList::TStringList(const line_document::Tuning& tuning) : store_(std::make_unique<Store>(tuning)) {}
TStringList::~TStringList() = default;

void TStringList::UseShortIndexMessage(bool shortForm) { store_->UseShortIndexMessage(shortForm); }

void TStringList::LoadFromFile(const Text& fileName) { store_->Load(fileName); }

void TStringList::LoadFromFileWhenAsked(const Text& fileName) {
  store_->Load(fileName, line_document::Document::Lines::kWhenAsked);
}

void TStringList::LoadRead(std::shared_ptr<const line_document::FileBytes> file, const Text& fileName) {
  store_->Adopt(std::move(file), fileName);
}

void TStringList::SaveToFile(const Text& fileName) const { store_->Save(fileName); }

void TStringList::SaveToFileNotOver(const Text& fileName, const TStringList& input) const {
  store_->Save(fileName, input.InputStamp(fileName));
}

const platform::FileStamp* TStringList::InputStamp(const Text& fileName) const {
  const platform::FileStamp* inputFile = store_->LoadedFile();
  // Without the loaded file's stamp only its name can tell.
  if (inputFile == nullptr && !store_->LoadedName().empty()) RefuseInputAsTarget(fileName, store_->LoadedName());
  return inputFile;
}

uint32_t TStringList::NewFileBits() const { return store_->NewFileBits(); }

void LoadFromBytes(TStringList& document, std::string_view bytes) { document.store_->LoadBytes(bytes); }
void LoadFromBytesWhenAsked(TStringList& document, std::string_view bytes) {
  document.store_->LoadBytes(bytes, line_document::Document::Lines::kWhenAsked);
}
std::string SavedBytes(const TStringList& document) { return document.store_->SavedBytes(); }

namespace {

// edit() beside a save that started; a save that the edit ended (by a change
// among the settled lines) is made after it by save().
template <typename Save>
void EditBesideSave(line_document::Document& document, const std::function<void()>& edit, Save save) {
  try {
    edit();
  } catch (...) {
    document.StopFollowing();
    throw;
  }
  if (document.Following()) {
    document.FinishFollowing();
  } else {
    save();
  }
}

}  // namespace

void TStringList::SaveToFileAfter(const Text& fileName, const std::function<void()>& edit) {
  if (!store_->StartFollowing(fileName)) {
    edit();
    SaveToFile(fileName);
    return;
  }
  EditBesideSave(*store_, edit, [&] { SaveToFile(fileName); });
}

std::string SavedBytesAfter(TStringList& document, const std::function<void()>& edit) {
  std::string bytes;
  document.store_->StartFollowingInto(bytes);
  EditBesideSave(*document.store_, edit, [&] { bytes = SavedBytes(document); });
  return bytes;
}

void TStringList::SaveLinesTo(const Text& fileName, const std::function<void(LineOut& out)>& write) const {
  line_document::WrittenLines lines(*store_, fileName);
  LineOut out(*store_, lines);
  write(out);
  lines.Finish();
}

std::string SavedLines(const TStringList& document, const std::function<void(TStringList::LineOut& out)>& write) {
  std::string bytes;
  line_document::WrittenLines lines(*document.store_, bytes);
  TStringList::LineOut out(*document.store_, lines);
  write(out);
  lines.Finish();
  return bytes;
}

bool TStringList::LoadedBytesGoOutAsTheyAre() const { return line_document::WrittenLines::TakesFileBytes(*store_); }

namespace {

// A list whose loaded bytes do not go out as they are has no bytes to give.
void CheckBytesGoOut(const line_document::Document& document) {
  if (!line_document::WrittenLines::TakesFileBytes(document)) document.ThrowIndexFailure(0, -1);
}

}  // namespace

void TStringList::SaveBytesTo(const Text& fileName, const std::function<void(ByteOut& out)>& write) const {
  CheckBytesGoOut(*store_);
  line_document::WrittenLines lines(*store_, fileName, line_document::WrittenLines::kFileBytes);
  ByteOut out(lines);
  write(out);
  lines.Finish();
}

std::string SavedByteLines(const TStringList& document, const std::function<void(TStringList::ByteOut& out)>& write) {
  CheckBytesGoOut(*document.store_);
  std::string bytes;
  line_document::WrittenLines lines(*document.store_, bytes);
  TStringList::ByteOut out(lines);
  write(out);
  lines.Finish();
  return bytes;
}

TStringList::ByteOut::ByteOut(line_document::WrittenLines& lines) : lines_(lines), content_(lines.FileContent()) {}

void TStringList::ByteOut::Keep(std::string_view bytes) {
  if (!bytes.empty()) lines_.KeepBytes(bytes);
}
void TStringList::ByteOut::Indented(size_t spaces, std::string_view bytes) { lines_.IndentedBytes(spaces, bytes); }
void TStringList::ByteOut::Add(std::string_view bytes) { lines_.AddBytes(bytes); }
bool TStringList::ByteOut::TryAdd(std::string_view bytes) { return lines_.TryAddBytes(bytes); }
void TStringList::ByteOut::AddLasting(size_t spaces, std::string_view bytes) { lines_.AddLasting(spaces, bytes); }

Text TStringList::ByteOut::Decoded(std::string_view bytes) const { return lines_.DecodedFileBytes(bytes); }

void TStringList::LineOut::Keep(int32_t index, std::string_view seen) {
  CheckIndex(store_, index);
  lines_.Keep(static_cast<size_t>(index), seen);
}

void TStringList::LineOut::Indented(int32_t index, int32_t spaces, std::string_view seen) {
  CheckIndex(store_, index);
  lines_.Indented(static_cast<size_t>(index), spaces, seen);
}

void TStringList::LineOut::Deleting(int32_t index, int32_t start, int32_t count, std::string_view seen) {
  CheckIndex(store_, index);
  lines_.Deleting(static_cast<size_t>(index), start, count, seen);
}

void TStringList::LineOut::Add(const Text& text) { lines_.Add(text); }

void TStringList::Settle(int32_t index) {
  if (index > 0) store_->Settle(static_cast<size_t>(index));
}

int32_t TStringList::Count() const { return static_cast<int32_t>(store_->Count()); }

Text TStringList::Get(int32_t index) const {
  Text text;
  GetInto(index, text);
  return text;
}

void TStringList::GetInto(int32_t index, Text& out) const {
  CheckIndex(*store_, index);
  store_->GetInto(static_cast<size_t>(index), out);
}

std::string_view TStringList::GetAscii(int32_t index, std::string& scratch) const {
  CheckIndex(*store_, index);
  return store_->GetAscii(static_cast<size_t>(index), scratch);
}

namespace {

// Whether from..to-1 holds lines to scan: an empty range is no failure,
// wherever it lies; a range past the end names the first index beyond it.
bool CheckRange(const line_document::Document& document, int32_t count, int32_t from, int32_t to) {
  if (from >= to) return false;
  if (from < 0) document.ThrowIndexFailure(from, count - 1);
  if (to > count) document.ThrowIndexFailure(std::max(from, count), count - 1);
  return true;
}

}  // namespace

void TStringList::ScanAscii(int32_t from, int32_t to, const AsciiBatch& look) const {
  if (CheckRange(*store_, Count(), from, to)) {
    store_->ScanAscii(static_cast<size_t>(from), static_cast<size_t>(to), look);
  }
}

TStringList::Reader TStringList::MakeReader() const { return Reader(*this); }

TStringList::Reader::Reader(const TStringList& document)
    : store_(*document.store_), lines_(std::make_unique<const line_document::LineReader>(store_.Reader())) {}

TStringList::Reader::~Reader() = default;

int32_t TStringList::Reader::Count() const { return static_cast<int32_t>(lines_->Count()); }

void TStringList::Reader::ScanAscii(int32_t from, int32_t to, const AsciiBatch& look) const {
  if (CheckRange(store_, Count(), from, to)) {
    lines_->ScanAscii(static_cast<size_t>(from), static_cast<size_t>(to), look);
  }
}

// An index failure is about source, so it takes source's form.
void TStringList::AppendLineOf(const TStringList& source, int32_t index) {
  CheckIndex(*source.store_, index);
  store_->AppendLineOf(*source.store_, static_cast<size_t>(index));
}

// All but the last line as one run of source's bytes where they allow it;
// the rest, and every line of a range that runs outside source, one by one,
// so the lines before a bad index are appended as AppendLineOf would.
void TStringList::AppendLinesOf(const TStringList& source, int32_t from, int32_t to) {
  int32_t index = from;
  if (from >= 0 && from < to && to <= source.Count()) {
    index += static_cast<int32_t>(
        store_->AppendRunOf(*source.store_, static_cast<size_t>(from), static_cast<size_t>(to)));
  }
  for (; index < to; ++index) AppendLineOf(source, index);
}

void TStringList::Put(int32_t index, const Text& text) {
  CheckIndex(*store_, index);
  store_->Put(static_cast<size_t>(index), text);
}

void TStringList::PutIndented(int32_t index, int32_t spaces) {
  CheckIndex(*store_, index);
  store_->PutIndented(static_cast<size_t>(index), spaces);
}

void TStringList::PutDeleting(int32_t index, int32_t start, int32_t count) {
  CheckIndex(*store_, index);
  store_->PutDeleting(static_cast<size_t>(index), start, count);
}

void TStringList::Delete(int32_t index) {
  CheckIndex(*store_, index);
  store_->Delete(static_cast<size_t>(index));
}

// Count() itself is a valid place: the line goes at the end.
void TStringList::Insert(int32_t index, const Text& text) {
  if (index < 0 || index > Count()) store_->ThrowIndexFailure(index, Count());
  store_->Insert(static_cast<size_t>(index), text);
}

void TStringList::Append(const Text& text) { store_->Append(text); }

void TStringList::Clear() { store_->Clear(); }
