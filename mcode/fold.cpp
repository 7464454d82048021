#include "fold.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "line_window.h"

namespace {

// The plain version reads each line as text, into scratch.
FoldWord LineWord(const TStringList& document, int32_t index, Text& scratch) {
  document.GetInto(index, scratch);
  return FoldWordOfText(TrimmedView(scratch));
}

// What the table's words have in common, for the test most lines fail
// first: their shortest and longest size, and which first bytes they take.
struct WordBounds {
  size_t shortest = FoldWordRow::kLongest;
  size_t longest = 0;
  bool first[128] = {};
};

constexpr WordBounds BoundsOf() {
  WordBounds bounds;
  for (const FoldWordRow& row : kFoldWords) {
    bounds.shortest = std::min(bounds.shortest, row.Bytes().size());
    bounds.longest = std::max(bounds.longest, row.Bytes().size());
    bounds.first[static_cast<unsigned char>(row.Bytes()[0])] = true;
  }
  return bounds;
}
constexpr WordBounds kBounds = BoundsOf();
static_assert(kBounds.shortest > 0, "a fold word is not empty");

// A stack of line indices in pieces: growing never copies what it holds,
// and it takes memory only as it fills. The first piece holds 1 Ki entries
// and each next one twice the one before, up to 256 Ki, so a short program
// takes 4 KB and a long one pieces of a megabyte.
class IndexStack {
 public:
  bool empty() const { return inTop_ == 0; }
  int32_t back() const { return top_[inTop_ - 1]; }
  void pop_back() {
    if (--inTop_ == 0 && piece_ > 0) {
      --piece_;
      top_ = pieces_[piece_].get();
      inTop_ = topSize_ = Capacity(piece_);
    }
  }
  void push_back(int32_t index) {
    if (inTop_ == topSize_) NextPiece();
    top_[inTop_++] = index;
  }

 private:
  static constexpr size_t kFirstShift = 10;
  static constexpr size_t kLastShift = 18;
  static size_t Capacity(size_t piece) { return size_t{1} << std::min(kFirstShift + piece, kLastShift); }
  void NextPiece() {
    const size_t next = top_ == nullptr ? 0 : piece_ + 1;
    if (next == pieces_.size()) pieces_.push_back(std::make_unique_for_overwrite<int32_t[]>(Capacity(next)));
    piece_ = next;
    top_ = pieces_[piece_].get();
    topSize_ = Capacity(piece_);
    inTop_ = 0;
  }

  std::vector<std::unique_ptr<int32_t[]>> pieces_;
  size_t piece_ = 0;        // the piece the top entry is in
  int32_t* top_ = nullptr;  // that piece
  size_t topSize_ = 0;      // its size
  size_t inTop_ = 0;        // entries in it; none only in an empty stack
};

}  // namespace

FoldWord FoldWordOf(std::string_view line) {
  // Most lines have no blanks around them to trim, and are longer than any
  // word or begin with another byte.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  const std::string_view word =
      line.empty() || blank(line.front()) || blank(line.back()) ? TrimmedAscii(line) : line;
  if (word.size() < kBounds.shortest || word.size() > kBounds.longest) return FoldWord::kOther;
  const unsigned char first = static_cast<unsigned char>(word[0]);
  if (first >= 128 || !kBounds.first[first]) return FoldWord::kOther;
  const uint64_t packed = PackedWord(word);
  for (const FoldWordRow& row : kFoldWords) {
    if (packed == row.Packed() && word.size() == row.Bytes().size()) return row.What();
  }
  return FoldWord::kOther;
}

FoldWord FoldWordOfText(TextView line) {
  for (const FoldWordRow& row : kFoldWords) {
    if (TextEquals(line, row.Units())) return row.What();
  }
  return FoldWord::kOther;
}

void FoldM80Lines(TStringList& document, int32_t window) {
  // Made once: every folded line gets the same text.
  static const Text kFolded(kFoldedLine.Units());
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
    if (word == FoldWord::kInto) {
      if (lineIndex >= 1) m104Above.push_back(lineIndex);
      continue;
    }
    if (word != FoldWord::kFold || m104Above.empty()) continue;

    // Once folded the line no longer reads "M104", so it leaves the stack.
    document.Put(m104Above.back(), kFolded);
    m104Above.pop_back();
    // Deletes at rising indices: the document does these without moving
    // the lines after them.
    document.Delete(lineIndex);
    --count;
    words.Removed();
    // An "M80" on the last line has nothing after it to remove.
    if (lineIndex < count && words.At(lineIndex) == FoldWord::kAfterFold) {
      document.Delete(lineIndex);
      --count;
      words.Removed();
    }
    // Kept on purpose: the line that moves up into the freed place is not
    // examined for "M80"; it can still be the "M104" a later "M80" finds.
    if (lineIndex < count && words.At(lineIndex) == FoldWord::kInto) {
      m104Above.push_back(lineIndex);
    }
  }
}

void FoldM80LinesBySearch(TStringList& document) {
  Text scratch;
  for (int32_t lineIndex = 0; lineIndex < document.Count(); ++lineIndex) {
    if (LineWord(document, lineIndex, scratch) != FoldWord::kFold) continue;
    for (int32_t searchIndex = lineIndex; searchIndex >= 1; --searchIndex) {
      if (LineWord(document, searchIndex, scratch) != FoldWord::kInto) continue;
      document.Put(searchIndex, Text(kFoldedLine.Units()));
      document.Delete(lineIndex);
      if (lineIndex < document.Count() && LineWord(document, lineIndex, scratch) == FoldWord::kAfterFold) {
        document.Delete(lineIndex);
      }
      break;
    }
  }
}
