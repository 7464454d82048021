#include "line_document/copied_lines.h"

namespace line_document {

void CopiedLines::AppendRun(const FileBytes& file, size_t offset, size_t after, uint32_t lines) {
  if (!pieces_.empty()) {
    Piece& last = pieces_.back();
    if (!last.record && sources_[last.value].get() == &file && last.after == offset) {
      last.after = static_cast<uint32_t>(after);
      last.lines += lines;
      lines_ += lines;
      return;
    }
  }
  uint32_t source = 0;
  while (source < sources_.size() && sources_[source].get() != &file) ++source;
  pieces_.reserve(pieces_.size() + 1);
  if (source == sources_.size()) sources_.push_back(file.shared_from_this());
  pieces_.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(after), lines, source, false});
  lines_ += lines;
}

void CopiedLines::AppendRecord(uint32_t record) {
  pieces_.push_back({0, 0, 1, record, true});
  ++lines_;
}

void CopiedLines::Clear() {
  pieces_.clear();
  sources_.clear();
  lines_ = 0;
}

// File lines keep the file's order, so exactly that many CR LF breaks
// between the first line's start and the last one's mean that no line of
// the file between them is missing.
size_t LinesInOneRun(const LineIndex& entries, const FileBytes& file, size_t from, size_t to) {
  if (to - from < 3) return 0;
  uint32_t flags = 0;
  entries.ForEachIn(from, to, [&flags](uint32_t entry) { flags |= entry; });
  if (flags & kRecordEntry) return 0;
  const size_t lines = to - 1 - from;
  return file.CrLfLines(entries.At(from), entries.At(to - 1), lines) ? lines : 0;
}

}  // namespace line_document
