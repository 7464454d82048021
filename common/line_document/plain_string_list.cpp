// PlainStringList: a vector of texts; each operation says what it means.
#include "line_document/plain_string_list.h"

#include <algorithm>
#include <utility>

#include "failure_texts.h"
#include "line_document/line_writer.h"
#include "platform.h"
#include "save_protocol.h"

namespace {

using line_document::Codec;

// The lines of units: a CR, an LF or a CR LF ends one; a break at the very
// end starts no further line.
template <typename Unit>
std::vector<std::basic_string_view<Unit>> SplitAtBreaks(std::basic_string_view<Unit> units) {
  std::vector<std::basic_string_view<Unit>> lines;
  // An empty text gives no lines and a lone break gives one empty line: "a\r\n\nb" gives "a", ""
  // and "b".
  size_t at = 0;
  while (at < units.size()) {
    size_t end = at;
    while (end < units.size() && units[end] != Unit{'\r'} && units[end] != Unit{'\n'}) ++end;
    lines.push_back(units.substr(at, end - at));
    at = end;
    // CR is tested before LF so that a CR LF is passed as one break. An LF CR is two breaks, with
    // an empty line between them.
    if (at < units.size() && units[at] == Unit{'\r'}) ++at;
    if (at < units.size() && units[at] == Unit{'\n'}) ++at;
  }
  return lines;
}

// Each unit below U+0080 as its byte, every other one as 0x80.
std::string Narrowed(const Text& text) {
  // One byte per UTF-16 unit keeps positions equal to those in the text; a surrogate pair becomes
  // two 0x80 bytes.
  std::string bytes(text.size(), '\x80');
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] < 0x80) bytes[i] = static_cast<char>(text[i]);
  }
  return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// Files

void LoadFromBytes(PlainStringList& document, std::string_view bytes) {
  size_t markSize = 0;
  const Codec codec = line_document::CodecOfFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                                 platform::AnsiCodePage(), markSize);
  const std::string_view body = bytes.substr(markSize);
  size_t contentSize = 0;
  if (!codec.content(body.data(), body.size(), contentSize)) throw EEncodingError(EncodingFailureText());
  Text text;
  codec.decode(codec, body.data(), contentSize, text);
  // The lines are collected apart and moved in only once decoding is done, so a throw before that
  // leaves the document's lines and encoding alone. Each line is copied, since the views point
  // into the local text.
  std::vector<Text> lines;
  for (TextView line : SplitAtBreaks(TextView(text))) lines.emplace_back(line);
  document.lines_ = std::move(lines);
  document.encoding_ = codec.encoding;
}

std::string SavedBytes(const PlainStringList& document) {
  const Codec codec = line_document::CodecOf(document.encoding_, platform::AnsiCodePage());
  // The mark goes out even when there are no lines.
  std::string bytes(codec.mark);
  for (const Text& line : document.lines_) {
    // The last line gets a break too, and breaks are not kept as read: a file of "a\nb" is saved
    // as "a\r\nb\r\n".
    const Text text = line + u"\r\n";
    const size_t old = bytes.size();
    // Grows to the most the codec can need for this line, then cuts back to where encode stopped.
    bytes.resize(old + text.size() * codec.mostBytesPerUnit);
    const char* end = codec.encode(codec, text.data(), text.size(), bytes.data() + old);
    bytes.resize(static_cast<size_t>(end - bytes.data()));
  }
  return bytes;
}

void PlainStringList::LoadFromFile(const Text& fileName) {
  const platform::ReadResult read = platform::ReadWholeFile(fileName);
  std::string bytes(read.data, read.size);
  // Freed before the checks below, so that neither throw leaks the buffer.
  platform::FreeLarge(read.data, read.size);
  if (read.tooLarge) throw EFOpenError(TooLargeFailureText(fileName));
  if (!read.result.ok) throw EFOpenError(OpenFailureText(fileName, read.result.reason));
  LoadFromBytes(*this, bytes);
  // Reached only when the bytes decoded, so a failed load keeps the earlier permissions, name and
  // stamp.
  newFileBits_ = read.permissions;
  loadedName_ = fileName;
  loadedStamp_ = read.stamp;
}

void PlainStringList::SaveToFile(const Text& fileName) const {
  // Encoded before the target is opened, so a failure here never reaches the file.
  const std::string bytes = SavedBytes(*this);
  platform::SaveStream stream;
  // The stamp goes along only for the very name that was loaded; names are compared as text, so
  // another spelling of the same path counts as another file.
  const bool sameFile = loadedStamp_.known && fileName == loadedName_;
  const platform::Result opened = stream.Open(fileName, newFileBits_, sameFile ? &loadedStamp_ : nullptr);
  if (!opened.ok) throw EFCreateError(CreateFailureText(fileName, opened.reason));
  if (!stream.Write(bytes.data(), bytes.size()).ok) throw EWriteError(WriteFailureText());
  line_document::CommitSave(stream);
}

void PlainStringList::SaveToFileAfter(const Text& fileName, const std::function<void()>& edit) {
  // If edit throws, nothing is saved.
  edit();
  SaveToFile(fileName);
}

std::string SavedBytesAfter(PlainStringList& document, const std::function<void()>& edit) {
  edit();
  return SavedBytes(document);
}

// ---------------------------------------------------------------------------
// Lines

void PlainStringList::CheckIndex(int32_t index, int32_t highest) const {
  // With no lines, Count() - 1 is -1, so every index fails.
  if (index < 0 || index > highest) {
    throw EStringListError(IndexFailureText(index, highest, shortIndexMessage_));
  }
}

void PlainStringList::UseShortIndexMessage(bool shortForm) { shortIndexMessage_ = shortForm; }

int32_t PlainStringList::Count() const { return static_cast<int32_t>(lines_.size()); }

Text PlainStringList::Get(int32_t index) const {
  CheckIndex(index, Count() - 1);
  return lines_[static_cast<size_t>(index)];
}

void PlainStringList::GetInto(int32_t index, Text& out) const { out = Get(index); }

std::string_view PlainStringList::GetAscii(int32_t index, std::string& scratch) const {
  scratch = Narrowed(Get(index));
  return scratch;
}

void PlainStringList::ScanAscii(int32_t from, int32_t to, const AsciiBatch& look) const {
  // An empty range passes unchecked, even with bounds outside the list.
  if (from >= to) return;
  // The first index GetAscii would fail on, before any batch goes out.
  if (from < 0) CheckIndex(from, Count() - 1);
  // With 3 lines, from 1 to 5 reports index 3, and from 4 to 6 reports 4.
  if (to > Count()) CheckIndex(std::max(from, Count()), Count() - 1);
  constexpr int32_t kBatch = 64;
  // Each view in a batch needs its own string behind it. The next batch reuses them, so look must
  // not keep views after it returns.
  std::vector<std::string> scratch(kBatch);
  std::vector<std::string_view> views(kBatch);
  for (int32_t first = from; first < to; first += kBatch) {
    // The last batch may be short: 150 lines go out as 64, 64 and 22.
    const int32_t count = std::min(kBatch, to - first);
    for (int32_t k = 0; k < count; ++k) views[k] = GetAscii(first + k, scratch[k]);
    look(first, views.data(), count);
  }
}

void PlainStringList::AppendLineOf(const PlainStringList& source, int32_t index) {
  Append(source.Get(index));
  // Only permission bits that both lists allow remain: 0666 and 0640 give 0640.
  newFileBits_ &= source.newFileBits_;
}

void PlainStringList::AppendLinesOf(const PlainStringList& source, int32_t from, int32_t to) {
  // When an index fails, the lines appended before it stay.
  for (int32_t index = from; index < to; ++index) AppendLineOf(source, index);
}

void PlainStringList::Put(int32_t index, const Text& text) {
  CheckIndex(index, Count() - 1);
  lines_[static_cast<size_t>(index)] = text;
}

void PlainStringList::PutIndented(int32_t index, int32_t spaces) {
  Put(index, RepeatChar(u' ', spaces) + TrimBlanks(Get(index)));
}

void PlainStringList::PutDeleting(int32_t index, int32_t start, int32_t count) {
  Text line = Get(index);
  DeleteRun(line, start, count);
  Put(index, line);
}

void PlainStringList::Delete(int32_t index) {
  CheckIndex(index, Count() - 1);
  lines_.erase(lines_.begin() + index);
}

void PlainStringList::Insert(int32_t index, const Text& text) {
  // An index equal to Count() is allowed and adds at the end.
  CheckIndex(index, Count());
  lines_.insert(lines_.begin() + index, text);
}

void PlainStringList::Append(const Text& text) { lines_.push_back(text); }

// Encoding, permissions, loaded name and stamp stay, so a later save still follows the loaded
// file.
void PlainStringList::Clear() { lines_.clear(); }
