#include "line_document/joined_lines.h"

#include <algorithm>

namespace line_document {

// A note below the last range, or beyond its reach.
void JoinedLines::NoteApart(uint32_t offset) {
  if (!ranges_.empty() && offset < ranges_.back().first && ranges_.back().first - offset <= kNear) {
    ranges_.back().first = offset;
  } else {
    ranges_.push_back({offset, offset});
  }
  const size_t count = ranges_.size();
  if (count >= 2 && ranges_[count - 1].first <= ranges_[count - 2].last) sorted_ = false;
}

void JoinedLines::Sort() {
  std::sort(ranges_.begin(), ranges_.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
  size_t kept = 0;
  for (const Range& range : ranges_) {
    if (kept > 0 && range.first <= ranges_[kept - 1].last) {
      ranges_[kept - 1].last = std::max(ranges_[kept - 1].last, range.last);
    } else {
      ranges_[kept++] = range;
    }
  }
  ranges_.resize(kept);
  sorted_ = true;
}

// The first range that reaches above after, found by a search the first
// time and by steps after that.
bool JoinedLines::Finder::Look(uint32_t after, uint32_t upTo) {
  const std::vector<Range>& ranges = *ranges_;
  if (next_ == kUnstarted) {
    next_ = static_cast<size_t>(std::lower_bound(ranges.begin(), ranges.end(), after,
                                                 [](const Range& r, uint32_t o) { return r.last <= o; }) -
                                ranges.begin());
  }
  while (next_ < ranges.size() && ranges[next_].last <= after) ++next_;
  nextFirst_ = next_ < ranges.size() ? ranges[next_].first : UINT32_MAX;
  return nextFirst_ <= upTo;
}

}  // namespace line_document
