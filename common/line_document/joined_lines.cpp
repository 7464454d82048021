#include "line_document/joined_lines.h"

#include <algorithm>

namespace line_document {

// A note below the last range, or beyond its reach.
void JoinedLines::NoteApart(uint32_t offset) {
  if (!ranges_.empty() && offset < ranges_.back().first && ranges_.back().first - offset <= kNear) {
    ranges_.back().first = offset;
    return;
  }
  ranges_.push_back({offset, offset});
}

JoinedLines::Finder::Finder(const JoinedLines& lines) : ranges_(lines.ranges_) {
  std::sort(ranges_.begin(), ranges_.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
  // Ranges that overlap become one.
  size_t kept = 0;
  for (const Range& range : ranges_) {
    if (kept > 0 && range.first <= ranges_[kept - 1].last) {
      ranges_[kept - 1].last = std::max(ranges_[kept - 1].last, range.last);
    } else {
      ranges_[kept++] = range;
    }
  }
  ranges_.resize(kept);
}

}  // namespace line_document
