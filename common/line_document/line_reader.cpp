#include "line_document/line_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace line_document {

// The line ends come from the file's bytes each time (FileBytes::LineEnd),
// or from the line after (joined_), never from the document's cache of its
// last line.
void LineReader::ScanAscii(size_t from, size_t to, const AsciiBatch& look) const {
  constexpr size_t kNone = SIZE_MAX;
  // A batch no larger than the range: a rule that scans a few lines at a
  // time (LineWindow near a document's end) pays for those few.
  const size_t batch = std::min(scanBatch_, to - from);
  std::vector<std::string_view> views(batch);
  std::vector<size_t> decodedAt(batch);  // where a decoded line starts in decoded; kNone for one of the file
  std::vector<uint32_t> batchEntries(batch + 1);  // and the entry after them, when there is one
  std::string decoded;
  Text text;
  const bool asItIs = file_ && file_->AsciiAsItIs();
  const size_t crLf = file_ ? file_->GetCodec().lineBreak.size() : 0;
  JoinedLines::Finder joined(joined_);
  for (size_t first = from; first < to; first += batch) {
    const size_t count = std::min(batch, to - first);
    const size_t known = std::min(count + 1, entries_.Count() - first);
    size_t k = 0;
    entries_.ForEachIn(first, first + known, [&](uint32_t entry) { batchEntries[k++] = entry; });
    // The end of the file line k: a CR LF before the line after it, when
    // that is the next line of the file.
    const auto lineEnd = [&](size_t k) -> size_t {
      const uint32_t entry = batchEntries[k];
      if (k + 1 < known && !(batchEntries[k + 1] & kRecordEntry) &&
          !joined.Between(entry, batchEntries[k + 1])) {
        return batchEntries[k + 1] - crLf;
      }
      return file_->LineEnd(entry);
    };
    decoded.clear();
    for (k = 0; k < count; ++k) {
      const uint32_t entry = batchEntries[k];
      if (!(entry & kRecordEntry) && asItIs) {
        views[k] = {file_->Bytes() + entry, lineEnd(k) - entry};
        decodedAt[k] = kNone;
        continue;
      }
      text.clear();
      if (entry & kRecordEntry) {
        AppendRecordText(records_.Get(entry & kEntryValue), file_, text);
      } else {
        file_->AppendRange(entry, lineEnd(k) - entry, text);
      }
      decodedAt[k] = decoded.size();
      AppendNarrowed(text, decoded);
      views[k] = {nullptr, text.size()};
    }
    for (k = 0; k < count; ++k) {
      if (decodedAt[k] != kNone) views[k] = {decoded.data() + decodedAt[k], views[k].size()};
    }
    look(static_cast<int32_t>(first), views.data(), static_cast<int32_t>(count));
  }
}

// Text's capacity is reused.
void AppendRecordText(const LineRecords::Record& record, const FileBytes* file, Text& text) {
  if (record.hasRun) text.reserve(text.size() + record.length + record.runSize);
  if (record.hasRun && record.runFirst) file->AppendRange(record.runStart, record.runSize, text);
  const size_t old = text.size();
  text.resize(old + record.length);
  if (record.wide) {
    std::memcpy(text.data() + old, record.data, record.length * 2);
  } else {
    const auto* narrow = reinterpret_cast<const unsigned char*>(record.data);
    for (size_t i = 0; i < record.length; ++i) text[old + i] = narrow[i];
  }
  if (record.hasRun && !record.runFirst) file->AppendRange(record.runStart, record.runSize, text);
}

void AppendNarrowed(const Text& text, std::string& out) {
  const size_t at = out.size();
  out.resize(at + text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out[at + i] = text[i] < 0x80 ? static_cast<char>(text[i]) : static_cast<char>(0x80);
  }
}

}  // namespace line_document
