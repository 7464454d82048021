#include "fold.h"

#include <memory>
#include <vector>

#include "line_window.h"

namespace {

// The plain version reads each line as text, into scratch.
bool LineReads(const TStringList& document, int32_t index, TextView word, Text& scratch) {
  document.GetInto(index, scratch);
  return TextEquals(TrimmedView(scratch), word);
}

// A stack of line indices in pieces of 256 Ki entries: growing never copies
// what it holds, and it takes memory only as it fills.
class IndexStack {
 public:
  bool empty() const { return size_ == 0; }
  int32_t back() const { return pieces_[(size_ - 1) / kPiece][(size_ - 1) % kPiece]; }
  void pop_back() { --size_; }
  void push_back(int32_t index) {
    if (size_ == pieces_.size() * kPiece) pieces_.push_back(std::make_unique_for_overwrite<int32_t[]>(kPiece));
    pieces_[size_ / kPiece][size_ % kPiece] = index;
    ++size_;
  }

 private:
  static constexpr size_t kPiece = size_t{1} << 18;
  std::vector<std::unique_ptr<int32_t[]>> pieces_;
  size_t size_ = 0;
};

}  // namespace

FoldWord FoldWordOf(std::string_view line) {
  const std::string_view word = TrimmedAscii(line);
  // Most lines are longer; the three words start alike.
  if (word.size() < 3 || word.size() > 4 || word[0] != 'M') return FoldWord::kOther;
  if (word == "M80") return FoldWord::kM80;
  if (word == "M81") return FoldWord::kM81;
  if (word == "M104") return FoldWord::kM104;
  return FoldWord::kOther;
}

void FoldM80Lines(TStringList& document, int32_t window) {
  // Made once: every folded line gets the same text.
  static const Text kFolded = u"M104 M180";
  // What the lines read, found a window ahead before the fold changes any
  // of them. The fold removes lines only at the current index and changes
  // only lines above it, so the window still knows the lines ahead.
  LineWindow words(document, [](std::string_view line) { return FoldWordOf(line); }, window);
  int32_t count = document.Count();

  // Indices of the lines above the current one that read "M104", nearest
  // last. Only lines at or after the current index are ever deleted, so these
  // stay valid; line 0 never goes on, since the search stops at line 1.
  IndexStack m104Above;

  for (int32_t lineIndex = 0; lineIndex < count; ++lineIndex) {
    const FoldWord word = words.At(lineIndex);
    if (word == FoldWord::kM104) {
      if (lineIndex >= 1) m104Above.push_back(lineIndex);
      continue;
    }
    if (word != FoldWord::kM80 || m104Above.empty()) continue;

    // Once folded the line no longer reads "M104", so it leaves the stack.
    document.Put(m104Above.back(), kFolded);
    m104Above.pop_back();
    // Deletes at rising indices: the document does these without moving
    // the lines after them.
    document.Delete(lineIndex);
    --count;
    words.Removed();
    // An "M80" on the last line has nothing after it to remove.
    if (lineIndex < count && words.At(lineIndex) == FoldWord::kM81) {
      document.Delete(lineIndex);
      --count;
      words.Removed();
    }
    // Kept on purpose: the line that moves up into the freed place is not
    // examined for "M80"; it can still be the "M104" a later "M80" finds.
    if (lineIndex < count && words.At(lineIndex) == FoldWord::kM104) {
      m104Above.push_back(lineIndex);
    }
  }
}

void FoldM80LinesBySearch(TStringList& document) {
  Text scratch;
  for (int32_t lineIndex = 0; lineIndex < document.Count(); ++lineIndex) {
    if (!LineReads(document, lineIndex, u"M80", scratch)) continue;
    for (int32_t searchIndex = lineIndex; searchIndex >= 1; --searchIndex) {
      if (!LineReads(document, searchIndex, u"M104", scratch)) continue;
      document.Put(searchIndex, Text(u"M104 M180"));
      document.Delete(lineIndex);
      if (lineIndex < document.Count() && LineReads(document, lineIndex, u"M81", scratch)) {
        document.Delete(lineIndex);
      }
      break;
    }
  }
}
