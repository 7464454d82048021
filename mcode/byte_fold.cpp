#include "byte_fold.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "byte_scan.h"
#include "fold.h"

namespace {

// Bytes appended in pieces of 64 KB that never move, so a position names its
// byte for as long as the bytes hold it; a piece, once made, is kept for the
// bytes that come after a Clear or a Pop.
class PieceBytes {
 public:
  size_t Size() const { return size_; }
  void Push(uint8_t byte) {
    if ((size_ >> kShift) == pieces_.size()) pieces_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kPiece));
    pieces_[size_ >> kShift][size_ & kMask] = byte;
    ++size_;
  }
  uint8_t& At(size_t position) { return pieces_[position >> kShift][position & kMask]; }
  void Pop(size_t count) { size_ -= count; }
  void Clear() { size_ = 0; }

 private:
  static constexpr size_t kShift = 16;
  static constexpr size_t kPiece = size_t{1} << kShift;
  static constexpr size_t kMask = kPiece - 1;
  std::vector<std::unique_ptr<uint8_t[]>> pieces_;
  size_t size_ = 0;
};

// What became of a line the fold must come back to when its lines go out.
//
//   kWaiting  an "M104" that stays as it is unless an "M80" folds into it
//   kFolded   an "M104" that became "M104 M180"
//   kRemoved  an "M80" or "M81" that goes
enum class Mark : uint8_t { kWaiting, kFolded, kRemoved };

// Those lines in order, each as the step from the start of the one before
// to its own start and its mark: a first byte of the mark (2 bits), 5 bits
// of the step and whether more follow, then 7 bits a byte. A run of lines of
// a few bytes each takes a byte a line.
class MarkedLines {
 public:
  bool Empty() const { return bytes_.Size() == 0; }
  // The position of its first byte, for Set.
  size_t Add(size_t step, Mark mark) {
    const size_t position = bytes_.Size();
    bytes_.Push(static_cast<uint8_t>(static_cast<uint8_t>(mark) | (step & 0x1F) << 2 | (step > 0x1F ? 0x80 : 0)));
    for (step >>= 5; step != 0; step >>= 7) bytes_.Push(static_cast<uint8_t>((step & 0x7F) | (step > 0x7F ? 0x80 : 0)));
    return position;
  }
  void Set(size_t position, Mark mark) {
    uint8_t& first = bytes_.At(position);
    first = static_cast<uint8_t>((first & ~uint8_t{3}) | static_cast<uint8_t>(mark));
  }
  // onLine(step, mark) for each, in order.
  template <typename OnLine>
  void ForEach(OnLine onLine) {
    for (size_t at = 0; at < bytes_.Size();) {
      uint8_t byte = bytes_.At(at++);
      const Mark mark = static_cast<Mark>(byte & 3);
      size_t step = (byte >> 2) & 0x1F;
      for (unsigned shift = 5; byte & 0x80; shift += 7) {
        byte = bytes_.At(at++);
        step |= size_t{byte & 0x7Fu} << shift;
      }
      onLine(step, mark);
    }
  }
  void Clear() { bytes_.Clear(); }

 private:
  PieceBytes bytes_;
};

// A stack of rising positions, each kept as the step from the one below: a
// byte when it is below 0x80, else eight bytes and a byte 0x80 that says so.
class PositionStack {
 public:
  bool Empty() const { return bytes_.Size() == 0; }
  size_t Top() const { return top_; }
  void Push(size_t position) {
    const uint64_t step = Empty() ? position : position - top_;
    if (step < 0x80) {
      bytes_.Push(static_cast<uint8_t>(step));
    } else {
      for (unsigned k = 0; k < 8; ++k) bytes_.Push(static_cast<uint8_t>(step >> (8 * k)));
      bytes_.Push(0x80);
    }
    top_ = position;
  }
  void Pop() {
    const size_t last = bytes_.Size() - 1;
    uint64_t step = bytes_.At(last);
    if (step < 0x80) {
      bytes_.Pop(1);
    } else {
      step = 0;
      for (unsigned k = 0; k < 8; ++k) step |= uint64_t{bytes_.At(last - 8 + k)} << (8 * k);
      bytes_.Pop(9);
    }
    top_ -= static_cast<size_t>(step);
  }

 private:
  PieceBytes bytes_;
  size_t top_ = 0;
};

constexpr char kCrLf[] = "\r\n";

// The folded line with its break, as it goes out.
struct FoldedLine {
  char bytes[FoldWordRow::kLongest + 2 + 2] = {};
  size_t size = 0;
  constexpr FoldedLine() {
    for (const char c : kFoldedLine.Bytes()) bytes[size++] = c;
    bytes[size++] = '\r';
    bytes[size++] = '\n';
  }
};
static_assert(kFoldedLine.Bytes().size() <= FoldWordRow::kLongest + 2, "the folded line fits its buffer");
constexpr FoldedLine kFolded;

// The fold, handed each line of the content in order.
class ByteFold {
 public:
  ByteFold(const unsigned char* data, size_t end, FileRewrite::Out& out) : data_(data), end_(end), out_(out) {}

  // The line [start, lineEnd), whose break ends at next.
  void Line(size_t start, size_t lineEnd, size_t next) {
    if (next - lineEnd != 2) badBreak_ = lineEnd + 1;
    const FoldWord word = WordOf(start, lineEnd);
    const After after = after_;
    after_ = After::kNothing;
    if (after == After::kFold && word == FoldWord::kAfterFold) {
      Remove(start, next);
      after_ = After::kFoldAndAfter;
    } else if (after != After::kNothing) {
      // The line that moved up into the removed lines' place is not examined
      // for "M80"; it can still be the "M104" a later "M80" finds.
      if (word == FoldWord::kInto) Push(start);
    } else if (word == FoldWord::kInto) {
      if (!first_) Push(start);
    } else if (word == FoldWord::kFold && !m104Above_.Empty()) {
      marked_.Set(m104Above_.Top(), Mark::kFolded);
      m104Above_.Pop();
      Remove(start, next);
      if (m104Above_.Empty()) Flush(next);
      after_ = After::kFold;
    }
    first_ = false;
  }

  void Finish() {
    if (marked_.Empty()) {
      Keep(written_, end_);
    } else {
      Flush(end_);
    }
  }

 private:
  // What the line before was.
  enum class After : uint8_t { kNothing, kFold, kFoldAndAfter };

  // Most lines are longer than any word of the table and begin and end with
  // no blank: those are no word without a call.
  FoldWord WordOf(size_t start, size_t lineEnd) const {
    if (lineEnd - start > FoldWordRow::kLongest && data_[start] > 0x20 && data_[lineEnd - 1] > 0x20) {
      return FoldWord::kOther;
    }
    return FoldWordOf({reinterpret_cast<const char*>(data_) + start, lineEnd - start});
  }

  // An "M104" above the lines to come. The first one opens the waiting
  // lines: what lies before it is final and goes out.
  void Push(size_t start) {
    if (marked_.Empty()) {
      Keep(written_, start);
      written_ = lastMarked_ = start;
    }
    m104Above_.Push(marked_.Add(start - lastMarked_, Mark::kWaiting));
    lastMarked_ = start;
  }

  void Remove(size_t start, size_t next) {
    if (marked_.Empty()) {
      Keep(written_, start);
      written_ = next;
      return;
    }
    marked_.Add(start - lastMarked_, Mark::kRemoved);
    lastMarked_ = start;
  }

  // The waiting lines, up to the line start `to`, go out.
  void Flush(size_t to) {
    size_t at = written_;
    size_t start = written_;
    marked_.ForEach([&](size_t step, Mark mark) {
      start += step;
      Keep(at, start);
      at = AfterBreak(byte_scan::FindByteBreak(data_, start, end_));
      if (mark == Mark::kFolded) {
        out_.Put(kFolded.bytes, kFolded.size);
      } else if (mark == Mark::kWaiting) {
        Keep(start, at);
      }
    });
    Keep(at, to);
    written_ = to;
    marked_.Clear();
  }

  // The lines [from, to) as they are, each followed by CR LF: in one piece
  // when no break since from was another.
  void Keep(size_t from, size_t to) {
    if (from == to) return;
    if (badBreak_ <= from) {
      out_.Put(reinterpret_cast<const char*>(data_) + from, to - from);
      return;
    }
    for (size_t at = from; at < to;) {
      const size_t lineEnd = byte_scan::FindByteBreak(data_, at, to);
      out_.Put(reinterpret_cast<const char*>(data_) + at, lineEnd - at);
      out_.Put(kCrLf, 2);
      at = AfterBreak(lineEnd);
    }
  }

  // Where the line after the break at lineEnd starts.
  size_t AfterBreak(size_t lineEnd) const {
    if (lineEnd == end_) return end_;
    return lineEnd + 1 + (data_[lineEnd] == '\r' && lineEnd + 1 < end_ && data_[lineEnd + 1] == '\n');
  }

  const unsigned char* const data_;
  const size_t end_;
  FileRewrite::Out& out_;
  size_t written_ = 0;     // every line before it went out
  size_t lastMarked_ = 0;  // the start of the last marked line
  size_t badBreak_ = 0;    // 1 + the end of the last line not ended by CR LF; 0: none
  bool first_ = true;      // line 0 is never examined
  After after_ = After::kNothing;
  MarkedLines marked_;       // the lines from written_ on that the fold changes, or may
  PositionStack m104Above_;  // the marks of the "M104" lines that wait, nearest last
};

}  // namespace

void FoldM80Bytes(std::string_view content, FileRewrite::Out& out) {
  const auto* data = reinterpret_cast<const unsigned char*>(content.data());
  const size_t end = content.size();
  ByteFold fold(data, end, out);
  size_t start = 0;
  byte_scan::ForEachLineEnd(data, 0, end, [&](size_t lineEnd) {
    const size_t next = lineEnd + 1 + (data[lineEnd] == '\r' && lineEnd + 1 < end && data[lineEnd + 1] == '\n');
    fold.Line(start, lineEnd, next);
    start = next;
  });
  if (start < end) fold.Line(start, end, end);
  fold.Finish();
}
