#include "byte_fold.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "byte_scan.h"
#include "platform.h"
#include "fold.h"

namespace {

// Bytes appended in pieces of 2 MB that never move, so a position names its
// byte for as long as the bytes hold it; a piece, once made, is kept for the
// bytes that come after a Clear or a Pop. The first piece comes from the
// heap, so a short file touches a page of it; the others are huge pages
// where the system has them (platform::AllocateLarge), so that a file whose
// lines all wait pays few first touches (at 512 MB, 0.68 to 0.72 s against
// 0.74 to 0.77 s with pieces of 64 KB). They are kept as char8_t, which
// (unlike unsigned char) aliases nothing else, so a byte stored does not make
// the fold read its own state again.
class PieceBytes {
 public:
  size_t Size() const { return size_; }
  void Push(uint8_t byte) {
    if ((size_ & kMask) == 0) Enter(size_);
    top_[size_ & kMask] = static_cast<char8_t>(byte);
    ++size_;
  }
  char8_t& At(size_t position) { return pieces_[position >> kShift][position & kMask]; }
  void Pop(size_t count) {
    size_ -= count;
    if (size_ > 0) top_ = pieces_[(size_ - 1) >> kShift].get();
  }
  void Clear() { size_ = 0; }

  // The bytes from the first on, in order.
  class Reader {
   public:
    explicit Reader(const PieceBytes& bytes) : bytes_(bytes) {}
    bool More() const { return at_ < bytes_.size_; }
    uint8_t Next() {
      if ((at_ & kMask) == 0) piece_ = bytes_.pieces_[at_ >> kShift].get();
      return static_cast<uint8_t>(piece_[at_++ & kMask]);
    }

   private:
    const PieceBytes& bytes_;
    const char8_t* piece_ = nullptr;
    size_t at_ = 0;
  };

 private:
  static constexpr size_t kShift = 21;
  static constexpr size_t kPiece = size_t{1} << kShift;
  static constexpr size_t kMask = kPiece - 1;
  // The piece that position begins, made where there is none yet.
  [[gnu::noinline]] void Enter(size_t position) {
    if ((position >> kShift) == pieces_.size()) {
      if (pieces_.empty()) {
        pieces_.push_back(PieceOf(new char8_t[kPiece], false));
      } else {
        void* memory = platform::AllocateLarge(kPiece);
        if (memory == nullptr) throw std::bad_alloc();
        pieces_.push_back(PieceOf(static_cast<char8_t*>(memory), true));
      }
    }
    top_ = pieces_[position >> kShift].get();
  }
  struct Free {
    bool large = false;
    void operator()(char8_t* piece) const {
      if (large) {
        platform::FreeLarge(piece, kPiece);
      } else {
        delete[] piece;
      }
    }
  };
  using Piece = std::unique_ptr<char8_t[], Free>;
  static Piece PieceOf(char8_t* memory, bool large) { return Piece(memory, Free{large}); }
  std::vector<Piece> pieces_;
  char8_t* top_ = nullptr;  // the piece of the last byte, or of the next after a full one
  size_t size_ = 0;
};

// What became of a line the fold must come back to when its lines go out.
//
//   kWaiting  an "M104" that stays as it is unless an "M80" folds into it
//   kFolded   an "M104" that became "M104 M180"
//   kRemoved  an "M80" or "M81" that goes
enum class Mark : uint8_t { kWaiting, kFolded, kRemoved };

// Those lines in order, each as the gap of kept bytes since the one before
// (or since the waiting lines began), its size with its break, and its mark:
// a first byte of the mark (2 bits), the size when it is below 32 (5 bits,
// else 0) and whether a gap follows (1 bit); then the gap and a larger size,
// each 7 bits a byte with a bit for more. A run of word lines takes a byte a
// line.
class MarkedLines {
 public:
  bool Empty() const { return bytes_.Size() == 0; }
  // The position of its first byte, for Set.
  size_t Add(size_t gap, size_t size, Mark mark) {
    const size_t position = bytes_.Size();
    if (gap < 0x80 && size < 32) {
      bytes_.Push(static_cast<uint8_t>(static_cast<uint8_t>(mark) | size << 2 | (gap != 0 ? 0x80 : 0)));
      if (gap != 0) bytes_.Push(static_cast<uint8_t>(gap));
    } else {
      AddFar(gap, size, mark);
    }
    return position;
  }
  void Set(size_t position, Mark mark) {
    char8_t& first = bytes_.At(position);
    first = static_cast<char8_t>((first & ~3u) | static_cast<uint8_t>(mark));
  }
  // onLine(gap, size, mark) for each, in order.
  template <typename OnLine>
  void ForEach(OnLine onLine) const {
    for (PieceBytes::Reader bytes(bytes_); bytes.More();) {
      const uint8_t first = bytes.Next();
      const size_t gap = first & 0x80 ? ReadNumber(bytes) : 0;
      const size_t small = (first >> 2) & 0x1F;
      onLine(gap, small != 0 ? small : ReadNumber(bytes), static_cast<Mark>(first & 3));
    }
  }
  void Clear() { bytes_.Clear(); }

 private:
  [[gnu::noinline]] void AddFar(size_t gap, size_t size, Mark mark) {
    const size_t small = size < 32 ? size : 0;
    bytes_.Push(static_cast<uint8_t>(static_cast<uint8_t>(mark) | small << 2 | (gap != 0 ? 0x80 : 0)));
    if (gap != 0) PushNumber(gap);
    if (small == 0) PushNumber(size);
  }
  void PushNumber(size_t number) {
    for (; number > 0x7F; number >>= 7) bytes_.Push(static_cast<uint8_t>(number | 0x80));
    bytes_.Push(static_cast<uint8_t>(number));
  }
  static size_t ReadNumber(PieceBytes::Reader& bytes) {
    size_t number = 0;
    for (unsigned shift = 0;; shift += 7) {
      const uint8_t byte = bytes.Next();
      number |= size_t{byte & 0x7Fu} << shift;
      if (!(byte & 0x80)) return number;
    }
  }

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
      PushFar(step);
    }
    top_ = position;
  }
  void Pop() {
    const size_t last = bytes_.Size() - 1;
    uint64_t step = static_cast<uint8_t>(bytes_.At(last));
    if (step < 0x80) {
      bytes_.Pop(1);
    } else {
      step = 0;
      for (unsigned k = 0; k < 8; ++k) step |= uint64_t{static_cast<uint8_t>(bytes_.At(last - 8 + k))} << (8 * k);
      bytes_.Pop(9);
    }
    top_ -= static_cast<size_t>(step);
  }

 private:
  [[gnu::noinline]] void PushFar(uint64_t step) {
    for (unsigned k = 0; k < 8; ++k) bytes_.Push(static_cast<uint8_t>(step >> (8 * k)));
    bytes_.Push(0x80);
  }

  PieceBytes bytes_;
  size_t top_ = 0;
};

constexpr char kCrLf[] = "\r\n";

// The folded line with its break, as it goes out.
constexpr size_t kFoldedSize = kFoldedLine.Bytes().size() + 2;
constexpr std::array<char, kFoldedSize> kFolded = [] {
  std::array<char, kFoldedSize> bytes{};
  size_t at = 0;
  for (const char c : kFoldedLine.Bytes()) bytes[at++] = c;
  bytes[at++] = '\r';
  bytes[at] = '\n';
  return bytes;
}();

// The bits of a word of up to 8 bytes, by its size.
constexpr std::array<uint64_t, 9> kWordBits = [] {
  std::array<uint64_t, 9> bits{};
  for (size_t size = 0; size < 8; ++size) bits[size] = (uint64_t{1} << (8 * size)) - 1;
  bits[8] = ~uint64_t{0};
  return bits;
}();
static_assert(FoldWordRow::kLongest <= 8, "a word fits a number");

// The fold, handed each line of the content in order.
class ByteFold {
 public:
  ByteFold(const unsigned char* data, size_t end, FileRewrite::Out& out) : data_(data), end_(end), out_(out) {}

  // The line [start, lineEnd), whose break ends at next.
  [[gnu::always_inline]] void Line(size_t start, size_t lineEnd, size_t next) {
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
      if (word == FoldWord::kInto) Push(start, next);
    } else if (word == FoldWord::kInto) {
      if (!first_) Push(start, next);
    } else if (word == FoldWord::kFold && !m104Above_.Empty()) {
      marked_.Set(m104Above_.Top(), Mark::kFolded);
      m104Above_.Pop();
      Remove(start, next);
      if (m104Above_.Empty()) Flush(next);
      after_ = After::kFold;
    }
    first_ = false;
  }

  // Every line before the line start `start` has been handed: final lines
  // go out a piece at a time, while they are in the cache.
  void Handed(size_t start) {
    if (start - written_ >= kFinalPiece && marked_.Empty()) {
      Keep(written_, start);
      written_ = start;
    }
  }

  void Finish() {
    if (marked_.Empty()) {
      Keep(written_, end_);
    } else {
      Flush(end_);
    }
  }

 private:
  static constexpr size_t kFinalPiece = size_t{1} << 20;

  // What the line before was.
  enum class After : uint8_t { kNothing, kFold, kFoldAndAfter };

  // FoldWordOf without a call for the lines most files are made of: longer
  // than any word of the table, or as long as one, and either way with no
  // blank to trim at either end.
  FoldWord WordOf(size_t start, size_t lineEnd) const {
    const size_t size = lineEnd - start;
    if (size > 0 && data_[start] > 0x20 && data_[lineEnd - 1] > 0x20) {
      if (size > FoldWordRow::kLongest) return FoldWord::kOther;
      if (start + 8 <= end_) {
        uint64_t packed;
        std::memcpy(&packed, data_ + start, 8);
        packed &= kWordBits[size];
        for (const FoldWordRow& row : kFoldWords) {
          if (packed == row.Packed() && size == row.Bytes().size()) return row.What();
        }
        return FoldWord::kOther;
      }
    }
    return FoldWordOf({reinterpret_cast<const char*>(data_) + start, size});
  }

  // An "M104" above the lines to come. The first one opens the waiting
  // lines: what lies before it is final and goes out.
  [[gnu::always_inline]] void Push(size_t start, size_t next) {
    if (marked_.Empty()) {
      Keep(written_, start);
      written_ = afterMarked_ = start;
    }
    m104Above_.Push(marked_.Add(start - afterMarked_, next - start, Mark::kWaiting));
    afterMarked_ = next;
  }

  void Remove(size_t start, size_t next) {
    if (marked_.Empty()) {
      Keep(written_, start);
      written_ = next;
      return;
    }
    marked_.Add(start - afterMarked_, next - start, Mark::kRemoved);
    afterMarked_ = next;
  }

  // The waiting lines, up to the line start `to`, go out: the lines kept,
  // an "M104" that still waits among them, in runs.
  void Flush(size_t to) {
    size_t kept = written_;  // where the run of kept lines begins
    size_t after = written_;  // where the line after the last marked one begins
    marked_.ForEach([&](size_t gap, size_t size, Mark mark) {
      const size_t start = after + gap;
      after = start + size;
      if (mark == Mark::kWaiting) return;
      Keep(kept, start);
      kept = after;
      if (mark == Mark::kFolded) out_.Put(kFolded.data(), kFoldedSize);
    });
    Keep(kept, to);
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
  size_t afterMarked_ = 0;  // where the line after the last marked one starts
  size_t badBreak_ = 0;    // 1 + the end of the last line not ended by CR LF; 0: none
  bool first_ = true;      // line 0 is never examined
  After after_ = After::kNothing;
  MarkedLines marked_;       // the lines from written_ on that the fold changes, or may
  PositionStack m104Above_;  // the marks of the "M104" lines that wait, nearest last
};

}  // namespace

// The lines from the masks of the CRs and LFs of 64 bytes at a time, their
// ends as byte_scan::ForEachLineEnd finds them (an LF right after a CR is no
// end), and where the next line starts from the same masks: a byte further
// after a CR that an LF follows.
void FoldM80Bytes(std::string_view content, FileRewrite::Out& out) {
  const auto* data = reinterpret_cast<const unsigned char*>(content.data());
  const size_t end = content.size();
  ByteFold fold(data, end, out);
  size_t start = 0;
  uint64_t carry = 0;  // the block before ended in a CR
  for (size_t block = 0; block < end; block += 64) {
    fold.Handed(start);
    const size_t count = end - block < 64 ? end - block : 64;
    uint64_t cr = 0;
    uint64_t lf = 0;
    byte_scan::ByteMasks(data + block, count, cr, lf);
    const uint64_t afterCr = (cr << 1) | carry;
    carry = cr >> 63;
    const bool lfNext = count == 64 && block + 64 < end && data[block + 64] == '\n';
    const uint64_t crLf = cr & ((lf >> 1) | (lfNext ? uint64_t{1} << 63 : 0));
    for (uint64_t ends = cr | (lf & ~afterCr); ends != 0; ends &= ends - 1) {
      const int bit = std::countr_zero(ends);
      const size_t lineEnd = block + static_cast<size_t>(bit);
      const size_t next = lineEnd + 1 + ((crLf >> bit) & 1);
      fold.Line(start, lineEnd, next);
      start = next;
    }
  }
  if (start < end) fold.Line(start, end, end);
  fold.Finish();
}
