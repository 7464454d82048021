#include "string_list.h"

// The document keeps a loaded file's bytes as they came and an index of
// where each line starts in them; a line becomes UTF-16 only when Get asks
// for it, and a line nobody changed goes back to disk as the same bytes.
// Lines a program stores live in a side store of compact records.
//
// The store's worth is the tools' speed on files of hundreds of megabytes:
// memory stays near the file's size, and untouched lines cost one scan for
// their end at each Get and at the save.
//
//   entry (32 bits)   bit 31 clear: a line of the file, starting at that
//                     byte offset and running to the next CR or LF (or to the
//                     end of the content)
//                     bit 31 set: a stored line, the record at that index
//
// The entries sit in blocks of 512 that mostly need 16 bits for each (see
// EntryList), around an open stretch where edits go, so inserting or
// deleting costs the distance from the previous edit, and a walk that edits
// at rising indices stays linear.
//
// A document filled only by Append, with the lines another document's Get
// returned (a part list copied out of a larger file), holds them as runs of
// that document's bytes until any other operation asks for entries.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "code_pages.h"
#include "platform.h"

namespace {

enum class Encoding { Ansi, Utf8, Utf16Le, Utf16Be };

// Whether every byte below 0x80 is the ASCII character it is and every other
// character is bytes from 0x80 up: UTF-8, and ANSI under the single-byte
// table.
bool AsciiAsItIs(Encoding encoding, uint32_t ansiCodePage) {
  return encoding == Encoding::Utf8 || (encoding == Encoding::Ansi && ansiCodePage == code_pages::kWindows1252);
}

// A decoded line as the ASCII rules see it, after what out holds: each unit
// below U+0080 as its byte, each other one as 0x80.
void AppendNarrowed(const Text& text, std::string& out) {
  const size_t at = out.size();
  out.resize(at + text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out[at + i] = text[i] < 0x80 ? static_cast<char>(text[i]) : static_cast<char>(0x80);
  }
}

bool gShortIndexMessage = false;

// A stored line shares a run of its file line's bytes only from this
// length: below it the run saves nothing over a copy.
constexpr size_t kShortestRun = 16;

constexpr uint32_t kSideFlag = 0x80000000u;
constexpr uint32_t kValueMask = 0x7FFFFFFFu;

const Text kTooLarge = u"Die Datei ist zu groß";
const Text kCutShort = u"Die Datei wurde während der Bearbeitung gekürzt";
const Text kEncodingMessage = u"Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden";
const Text kWriteMessage = u"Stream-Schreibfehler";

// ---------------------------------------------------------------------------
// Failures

// The system's reason without the line ends and the full stop it comes with.
Text CleanReason(Text reason) {
  while (!reason.empty() && (reason.back() <= 0x20 || reason.back() == u'.')) reason.pop_back();
  return reason;
}

Text OpenFailureText(const Text& fileName, const Text& reason) {
  return JoinTexts({u"Datei ", platform::FullPathName(fileName), u" kann nicht geöffnet werden. ", CleanReason(reason)});
}

Text CreateFailureText(const Text& fileName, const Text& reason) {
  return JoinTexts(
      {u"Datei \"", platform::FullPathName(fileName), u"\" kann nicht erstellt werden. ", CleanReason(reason)});
}

[[noreturn]] void ThrowIndexFailure(int32_t index, int32_t highest) {
  Text message = JoinTexts({u"Listenindex außerhalb des gültigen Bereichs (", IntToDecimal(index), u")"});
  if (!gShortIndexMessage) {
    message = JoinTexts({message, u". TStringList Objektbereich ist 0..", IntToDecimal(highest)});
  }
  throw EStringListError(message);
}

// ---------------------------------------------------------------------------
// Large blocks

struct LargeBlock {
  char* data = nullptr;
  size_t size = 0;

  LargeBlock() = default;
  LargeBlock(char* d, size_t s) : data(d), size(s) {}
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;
  ~LargeBlock() { platform::FreeLarge(data, size); }

  static LargeBlock Allocate(size_t size) {
    void* memory = platform::AllocateLarge(size);
    if (memory == nullptr) throw std::bad_alloc();
    return LargeBlock(static_cast<char*>(memory), size);
  }
  LargeBlock(LargeBlock&& other) noexcept : data(other.data), size(other.size) {
    other.data = nullptr;
    other.size = 0;
  }
  void Swap(LargeBlock& other) noexcept {
    std::swap(data, other.data);
    std::swap(size, other.size);
  }
};

// Work for a thread beside this one: what it raises is kept and raised
// again on this thread by Join. Where the system gives no thread, Join does
// the work. Joined before its work (and what that refers to) goes.
template <typename Work>
class WorkBeside {
 public:
  explicit WorkBeside(Work work) : work_(std::move(work)) {}

  void Start() {
    beside_.Start(
        [](void* self) {
          WorkBeside& that = *static_cast<WorkBeside*>(self);
          try {
            that.work_();
          } catch (...) {
            that.failure_ = std::current_exception();
          }
        },
        this);
  }

  // Waits for the work, when started, and raises what it raised.
  void Join() {
    beside_.Join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  Work work_;
  std::exception_ptr failure_;
  platform::Beside beside_;
};

// ---------------------------------------------------------------------------
// Finding line breaks

// The first CR or LF byte in [from, end), or end. Sixteen bytes at a time
// where the machine compares that many at once, then eight: the lowest
// flagged byte of the zero-byte test is exact.
[[gnu::always_inline]] inline size_t FindByteBreak(const unsigned char* data, size_t from, size_t end) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (i + 16 <= end) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
    if (found != 0) return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(found)));
    i += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    while (i + 8 <= end) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      const uint64_t lf = word ^ (kOnes * '\n');
      const uint64_t cr = word ^ (kOnes * '\r');
      const uint64_t found = (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs;
      if (found != 0) return i + static_cast<size_t>(std::countr_zero(found) / 8);
      i += 8;
    }
  }
  for (; i < end; ++i) {
    if (data[i] == '\n' || data[i] == '\r') return i;
  }
  return end;
}

// The number of bits set in v. Without a bit-count instruction in the
// processors the build targets (x86-64 before POPCNT), std::popcount is a
// call into the compiler's library; this stays a few instructions inline.
inline size_t CountBits(uint64_t v) {
#if defined(__x86_64__) && !defined(__POPCNT__)
  v -= (v >> 1) & 0x5555555555555555ull;
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<size_t>((v * 0x0101010101010101ull) >> 56);
#else
  return static_cast<size_t>(std::popcount(v));
#endif
}

// Bit k set when data[at + k] is a CR or an LF, for count <= 64 bytes.
uint64_t BreakMask(const unsigned char* data, size_t at, size_t count) {
#if defined(__SSE2__)
  if (count == 64) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16 * k));
      const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
      mask |= uint64_t{static_cast<uint16_t>(found)} << (16 * k);
    }
    return mask;
  }
#endif
  uint64_t mask = 0;
  for (size_t k = 0; k < count; ++k) {
    if (data[at + k] == '\n' || data[at + k] == '\r') mask |= uint64_t{1} << k;
  }
  return mask;
}

// Bits k set where at[k] is a CR (cr) or an LF (lf), for count <= 64 bytes.
void ByteMasks(const unsigned char* at, size_t count, uint64_t& cr, uint64_t& lf) {
  cr = 0;
  lf = 0;
#if defined(__SSE2__)
  if (count == 64) {
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
    for (int k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
      cr |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, crs)))} << (16 * k);
      lf |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lfs)))} << (16 * k);
    }
    return;
  }
#endif
  for (size_t k = 0; k < count; ++k) {
    if (at[k] == '\r') cr |= uint64_t{1} << k;
    if (at[k] == '\n') lf |= uint64_t{1} << k;
  }
}

// SplitLines for single-byte units: the breaks of 64 bytes at a time as one
// mask, so a line costs a step through the mask rather than a search.
template <typename OnLine>
void SplitByteLines(const unsigned char* data, size_t begin, size_t end, OnLine onLine) {
  size_t lineStart = begin;
  for (size_t block = begin; block < end; block += 64) {
    uint64_t mask = BreakMask(data, block, std::min<size_t>(64, end - block));
    while (mask != 0) {
      const size_t at = block + static_cast<size_t>(std::countr_zero(mask));
      mask &= mask - 1;
      if (at < lineStart) continue;  // the LF of a CR LF
      onLine(lineStart, at);
      lineStart = at + 1;
      if (data[at] == '\r' && lineStart < end && data[lineStart] == '\n') ++lineStart;
    }
  }
  if (lineStart < end) onLine(lineStart, end);
}

inline char16_t Utf16At(const unsigned char* data, size_t at, bool bigEndian) {
  return bigEndian ? static_cast<char16_t>((data[at] << 8) | data[at + 1])
                   : static_cast<char16_t>((data[at + 1] << 8) | data[at]);
}

// The same for UTF-16 code units; from and end are byte offsets of units.
size_t FindUnitBreak(const unsigned char* data, size_t from, size_t end, bool bigEndian) {
  for (size_t i = from; i < end; i += 2) {
    const char16_t unit = Utf16At(data, i, bigEndian);
    if (unit == u'\n' || unit == u'\r') return i;
  }
  return end;
}

// ---------------------------------------------------------------------------
// Entries: blocks of 512, mostly 16 bits each
//
// The lines of a file come 5 to 100 bytes apart, so the entries of 512 of
// them mostly lie within 64 KB of each other: such a block keeps its least
// entry and each entry's distance from it in 16 bits (narrow). A block whose
// entries spread wider keeps each one's high 16 bits in a second slot
// (wide). Every block holds 512 entries but the last one, so a line's block
// is found by division; edits go to an open stretch of up to 1024 plain
// entries between the blocks, which moves a block at a time to where the
// edit is. Inserting or deleting costs the distance from the previous edit,
// and a walk that edits at rising indices stays linear.

constexpr size_t kBlockShift = 9;
constexpr size_t kBlock = size_t{1} << kBlockShift;
constexpr size_t kBlockMask = kBlock - 1;
constexpr size_t kSlotBytes = kBlock * 2;

// Makes sure a push_back cannot fail, growing the vector as push_back
// would.
template <typename T>
void RoomForOneMore(std::vector<T>& items) {
  if (items.size() == items.capacity()) items.reserve(std::max<size_t>(16, items.capacity() * 2));
}

// Slots of kSlotBytes for the blocks' halves, cut from chunks that grow with
// the document. A slot given back keeps the next free one in its first bytes,
// so giving back never allocates.
class SlotPool {
 public:
  SlotPool() = default;
  SlotPool(SlotPool&&) noexcept = default;
  SlotPool& operator=(SlotPool&&) noexcept = default;

  uint16_t* Take() {
    if (free_ != nullptr) {
      uint16_t* slot = free_;
      std::memcpy(&free_, slot, sizeof free_);
      return slot;
    }
    while (!spare_.empty() && spare_.back().first == spare_.back().second) spare_.pop_back();
    if (spare_.empty()) NewChunk();
    std::pair<char*, char*>& range = spare_.back();
    char* slot = range.first;
    range.first += kSlotBytes;
    return reinterpret_cast<uint16_t*>(slot);
  }

  void Give(uint16_t* slot) {
    std::memcpy(slot, &free_, sizeof free_);
    free_ = slot;
  }

  // Every slot free again; the chunks stay for the next lines. Never fails:
  // spare_ always has room for a range per chunk.
  void Reset() {
    free_ = nullptr;
    spare_.clear();
    for (const LargeBlock& chunk : chunks_) spare_.emplace_back(chunk.data, chunk.data + chunk.size);
  }

  // Takes over other's chunks and what is free in them.
  void Absorb(SlotPool& other) {
    chunks_.reserve(chunks_.size() + other.chunks_.size());
    spare_.reserve(std::max(spare_.size() + other.spare_.size(), chunks_.capacity()));
    for (LargeBlock& chunk : other.chunks_) chunks_.push_back(std::move(chunk));
    spare_.insert(spare_.begin(), other.spare_.begin(), other.spare_.end());
    while (other.free_ != nullptr) Give(other.Take());
    total_ += other.total_;
    other.chunks_.clear();
    other.spare_.clear();
    other.total_ = 0;
  }

 private:
  void NewChunk() {
    // Half of what the pool has so far, so the chunks stay few and the part
    // of the last one that no block uses stays small; whole huge pages from
    // 2 MB on.
    constexpr size_t kHuge = size_t{2} << 20;
    size_t size = std::clamp(total_ / 2, size_t{16} << 10, size_t{64} << 20) / kSlotBytes * kSlotBytes;
    if (size >= kHuge) size = (size + kHuge - 1) / kHuge * kHuge;
    RoomForOneMore(chunks_);
    RoomForOneMore(spare_);
    if (spare_.capacity() < chunks_.capacity()) spare_.reserve(chunks_.capacity());
    LargeBlock chunk = LargeBlock::Allocate(size);
    spare_.emplace_back(chunk.data, chunk.data + size);
    chunks_.push_back(std::move(chunk));
    total_ += size;
  }

  std::vector<LargeBlock> chunks_;
  std::vector<std::pair<char*, char*>> spare_;  // slots never used yet, the last range first
  uint16_t* free_ = nullptr;
  size_t total_ = 0;
};

struct EntryBlock {
  uint16_t* low = nullptr;
  uint16_t* high = nullptr;  // none in a narrow block
  uint32_t base = 0;         // a narrow block's least entry

  [[gnu::always_inline]] uint32_t At(size_t k) const {
    return high != nullptr ? uint32_t{high[k]} << 16 | low[k] : base + low[k];
  }

  template <typename Fn>
  void ForEach(size_t from, size_t to, Fn& fn) const {
    if (high != nullptr) {
      for (size_t k = from; k < to; ++k) fn(uint32_t{high[k]} << 16 | low[k]);
    } else {
      for (size_t k = from; k < to; ++k) fn(base + low[k]);
    }
  }

  void Decode(size_t count, uint32_t* to) const {
    for (size_t k = 0; k < count; ++k) to[k] = At(k);
  }

  // A block of the count entries at from, narrow where they allow it;
  // rising: each entry is above the one before (a file's lines as loaded).
  static EntryBlock Pack(SlotPool& pool, const uint32_t* from, size_t count, bool rising = false) {
    uint32_t least = count != 0 ? from[0] : 0, most = count != 0 ? from[count - 1] : 0;
    if (!rising) {
      least = UINT32_MAX;
      most = 0;
      for (size_t k = 0; k < count; ++k) {
        least = std::min(least, from[k]);
        most = std::max(most, from[k]);
      }
    }
    EntryBlock block;
    block.low = pool.Take();
    // A short block's unused places hold zeros, so a block made wide later
    // (which converts all its places) reads only what was written.
    if (count != 0 && most - least > 0xFFFF) {
      try {
        block.high = pool.Take();
      } catch (...) {
        pool.Give(block.low);
        throw;
      }
      for (size_t k = 0; k < count; ++k) {
        block.low[k] = static_cast<uint16_t>(from[k]);
        block.high[k] = static_cast<uint16_t>(from[k] >> 16);
      }
      std::fill(block.high + count, block.high + kBlock, uint16_t{0});
    } else {
      block.base = count != 0 ? least : 0;
      for (size_t k = 0; k < count; ++k) block.low[k] = static_cast<uint16_t>(from[k] - least);
    }
    std::fill(block.low + count, block.low + kBlock, uint16_t{0});
    return block;
  }

  // A narrow block becomes wide, its entries as they were.
  void MakeWide(SlotPool& pool) {
    uint16_t* wide = pool.Take();
    for (size_t k = 0; k < kBlock; ++k) {
      const uint32_t value = base + low[k];
      low[k] = static_cast<uint16_t>(value);
      wide[k] = static_cast<uint16_t>(value >> 16);
    }
    high = wide;
    base = 0;
  }

  void Release(SlotPool& pool) const {
    pool.Give(low);
    if (high != nullptr) pool.Give(high);
  }
};

// The entries of a stretch of a file's lines as a load finds them: whole
// blocks, and the short rest.
struct EntryFill {
  SlotPool pool;
  std::vector<EntryBlock> blocks;
  uint32_t rest[kBlock];
  size_t restCount = 0;

  size_t Count() const { return blocks.size() * kBlock + restCount; }

  void Add(uint32_t entry) {
    rest[restCount++] = entry;
    if (restCount == kBlock) PackRest();
  }

  // For the entries after the open ones: the rest packed as a short last
  // block, and the blocks turned last first. Returns the count of entries.
  size_t CloseAsBack() {
    const size_t count = Count();
    if (restCount != 0) PackRest();
    std::reverse(blocks.begin(), blocks.end());
    return count;
  }

 private:
  [[gnu::noinline]] void PackRest() {
    RoomForOneMore(blocks);
    blocks.push_back(EntryBlock::Pack(pool, rest, restCount, true));
    restCount = 0;
  }
};

class EntryList {
 public:
  EntryList() = default;
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;
  ~EntryList() = default;  // the pool's chunks go with it

  size_t Count() const { return frontCount_ + open_ + backCount_; }

  [[gnu::always_inline]] uint32_t At(size_t index) const {
    const size_t frontCount = frontCount_;
    if (index < frontCount) return front_[index >> kBlockShift].At(index & kBlockMask);
    index -= frontCount;
    if (index < open_) return openEntries_[OpenPlace(index)];
    index -= open_;
    return back_[back_.size() - 1 - (index >> kBlockShift)].At(index & kBlockMask);
  }

  // May allocate: a narrow block that the entry does not fit becomes wide.
  void Set(size_t index, uint32_t entry) {
    const size_t frontCount = frontCount_;
    if (index >= frontCount && index - frontCount < open_) {
      openEntries_[OpenPlace(index - frontCount)] = entry;
      return;
    }
    EntryBlock* block;
    if (index < frontCount) {
      block = &front_[index >> kBlockShift];
    } else {
      index -= frontCount + open_;
      block = &back_[back_.size() - 1 - (index >> kBlockShift)];
    }
    const size_t k = index & kBlockMask;
    if (block->high == nullptr) {
      if (entry >= block->base && entry - block->base <= 0xFFFF) {
        block->low[k] = static_cast<uint16_t>(entry - block->base);
        return;
      }
      block->MakeWide(pool_);
    }
    block->low[k] = static_cast<uint16_t>(entry);
    block->high[k] = static_cast<uint16_t>(entry >> 16);
  }

  void Insert(size_t index, uint32_t entry) {
    if (Count() >= size_t{kValueMask} + 1) throw std::bad_alloc();  // beyond a 32-bit count
    OpenAt(index, true);
    size_t at = index - frontCount_;
    if (open_ == kOpenRoom) {
      // Full, so without a gap: a block's worth goes to the blocks on the
      // side away from the insert.
      if (at >= kBlock) {
        RoomForOneMore(front_);
        front_.push_back(EntryBlock::Pack(pool_, openEntries_, kBlock));
        frontCount_ += kBlock;
        std::memmove(openEntries_, openEntries_ + kBlock, (kOpenRoom - kBlock) * 4);
        at -= kBlock;
      } else {
        RoomForOneMore(back_);
        back_.push_back(EntryBlock::Pack(pool_, openEntries_ + kBlock, kBlock));
        backCount_ += kBlock;
      }
      open_ -= kBlock;
      gap_ = open_;
    }
    MoveGap(at);
    openEntries_[gap_++] = entry;
    ++open_;
  }

  void Erase(size_t index) {
    OpenAt(index, false);
    MoveGap(index - frontCount_);
    --open_;  // the entry after the gap joins it
  }

  void Clear() {
    front_.clear();
    frontCount_ = 0;
    back_.clear();
    open_ = 0;
    gap_ = 0;
    backCount_ = 0;
    pool_.Reset();
  }

  // fn(entry) for the entries from..to-1 in order.
  template <typename Fn>
  void ForEachIn(size_t from, size_t to, Fn fn) const {
    const size_t frontCount = frontCount_;
    size_t index = from;
    for (; index < to && index < frontCount; index = (index | kBlockMask) + 1) {
      const size_t k = index & kBlockMask;
      front_[index >> kBlockShift].ForEach(k, std::min(kBlock, k + (to - index)), fn);
    }
    for (; index < to && index < frontCount + gap_; ++index) fn(openEntries_[index - frontCount]);
    const size_t gapSize = kOpenRoom - open_;
    for (; index < to && index < frontCount + open_; ++index) fn(openEntries_[index - frontCount + gapSize]);
    while (index < to) {
      const size_t inBack = index - frontCount - open_;
      const size_t k = inBack & kBlockMask;
      const size_t until = std::min(kBlock, k + (to - index));
      back_[back_.size() - 1 - (inBack >> kBlockShift)].ForEach(k, until, fn);
      index += until - k;
    }
  }

  // Replaces the entries by those of first, then secondCount of second
  // (closed with CloseAsBack), and takes over first's pool, which holds
  // both's blocks. Never fails.
  void Adopt(EntryFill& first, EntryFill& second, size_t secondCount) noexcept {
    front_.swap(first.blocks);
    frontCount_ = front_.size() << kBlockShift;
    back_.swap(second.blocks);
    backCount_ = secondCount;
    std::memcpy(openEntries_, first.rest, first.restCount * 4);
    open_ = first.restCount;
    gap_ = open_;
    pool_ = std::move(first.pool);
  }

 private:
  static constexpr size_t kOpenRoom = 2 * kBlock;

  // The open entries sit in a gap buffer of their own: those before gap_ at
  // the start of openEntries_, the rest at its end.
  size_t OpenPlace(size_t k) const { return k < gap_ ? k : k + (kOpenRoom - open_); }

  void MoveGap(size_t k) {
    const size_t gapSize = kOpenRoom - open_;
    if (k < gap_) {
      std::memmove(openEntries_ + k + gapSize, openEntries_ + k, (gap_ - k) * 4);
    } else if (k > gap_) {
      std::memmove(openEntries_ + gap_, openEntries_ + gap_ + gapSize, (k - gap_) * 4);
    }
    gap_ = k;
  }

  // Moves the open stretch to index: after it, index lies in the stretch,
  // or at its end for an insert. Each step takes in the block next to the
  // stretch, and gives a block's worth to the other side when the stretch
  // would hold more than its room.
  void OpenAt(size_t index, bool atEnd) {
    for (;;) {
      const size_t start = frontCount_;
      if (index < start) {
        StepBack();
      } else if (index > start + open_ || (!atEnd && index == start + open_)) {
        StepOn();
      } else {
        return;
      }
    }
  }

  // The entries of the block after the open ones: the last one may be short.
  size_t NextBlockCount() const { return back_.size() == 1 ? backCount_ : kBlock; }

  // The open entries in order into to.
  void CopyOpen(uint32_t* to) const {
    std::memcpy(to, openEntries_, gap_ * 4);
    std::memcpy(to + gap_, openEntries_ + gap_ + (kOpenRoom - open_), (open_ - gap_) * 4);
  }

  // Nothing below fails once a block is packed; the open entries end with
  // their gap.
  void StepBack() {
    uint32_t* all = scratch_;
    front_.back().Decode(kBlock, all);
    CopyOpen(all + kBlock);
    size_t total = kBlock + open_;
    if (total > kOpenRoom) {
      RoomForOneMore(back_);
      back_.push_back(EntryBlock::Pack(pool_, all + open_, kBlock));
      backCount_ += kBlock;
      total -= kBlock;
    }
    std::memcpy(openEntries_, all, total * 4);
    open_ = total;
    gap_ = total;
    front_.back().Release(pool_);
    front_.pop_back();
    frontCount_ -= kBlock;
  }

  void StepOn() {
    const size_t next = NextBlockCount();
    uint32_t* all = scratch_;
    CopyOpen(all);
    back_.back().Decode(next, all + open_);
    size_t total = open_ + next;
    size_t from = 0;
    if (total > kOpenRoom) {
      RoomForOneMore(front_);
      front_.push_back(EntryBlock::Pack(pool_, all, kBlock));
      frontCount_ += kBlock;
      from = kBlock;
      total -= kBlock;
    }
    std::memcpy(openEntries_, all + from, total * 4);
    open_ = total;
    gap_ = total;
    back_.back().Release(pool_);
    back_.pop_back();
    backCount_ -= next;
  }

  std::vector<EntryBlock> front_;  // full blocks, in order
  size_t frontCount_ = 0;          // entries in front_
  std::vector<EntryBlock> back_;   // the blocks after the open entries, the last first; only it may be short
  size_t backCount_ = 0;           // entries in back_
  size_t open_ = 0;
  size_t gap_ = 0;
  SlotPool pool_;
  uint32_t openEntries_[kOpenRoom];
  uint32_t scratch_[kOpenRoom + kBlock];
};

// ---------------------------------------------------------------------------
// Side store: records of stored lines
//
// A record holds a text of its own, one byte per unit when every unit is
// below U+0100, else two, padded to whole words; a record made by Put on a
// file line may also name a run of that line's bytes that the text shares
// (its beginning or its end), so a re-indented line costs little more than
// its indent. Records are addressed by a 31-bit word index: slot
// (index >> 18) of 1 MB, word within it. Chunks of memory cover one or more
// slots and are kept after Clear, so a document that is cleared and refilled
// writes into memory it already has. Records never change once written;
// a Put makes a new one.

class SideStore {
 public:
  SideStore() { ForgetCache(); }
  SideStore(const SideStore&) = delete;
  SideStore& operator=(const SideStore&) = delete;
  ~SideStore() {
    toucher_.Join();
    for (Chunk& chunk : chunks_) platform::FreeLarge(chunk.memory, chunk.words * 4);
  }

  // A stored line: its own units (data, length, wide), and for a record
  // that shares part of a file line, that run of the file's bytes, before
  // or after the own units.
  struct Record {
    bool wide;
    size_t length;
    const char* data;
    bool hasRun;
    bool runFirst;
    uint32_t runStart;
    uint32_t runSize;
  };

  // Short texts recur (closing tags, indents, "M30"); the same text stored
  // again gets the record it already has. Records never change once
  // written, so sharing one is safe.
  // The last few texts are compared first, as they are: a walk that
  // inserts the same closing lines again and again finds them there.
  uint32_t Add(TextView text) {
    if (text.size() > kCachedLength) return Place(text, nullptr);
    for (const Recent& recent : recent_) {
      if (recent.size == text.size() && std::memcmp(recent.text.data(), text.data(), text.size() * 2) == 0) {
        return recent.record;
      }
    }
    uint32_t& cached = cache_[Hash(text) % kCacheSlots];
    if (cached == kNoRecord || !SameText(Get(cached), text)) cached = Place(text, nullptr);
    Recent& replaced = recent_[nextRecent_++ % kRecent];
    replaced.text.assign(text);
    replaced.size = text.size();
    replaced.record = cached;
    return cached;
  }

  // own, then the file's bytes [runStart, runStart + runSize), or the run
  // first. own is shorter than kLongestOwn.
  uint32_t AddWithRun(TextView own, bool runFirst, uint32_t runStart, uint32_t runSize) {
    const RunPart run = {runFirst, runStart, runSize};
    return Place(own, &run);
  }

  // spaces blanks, then the file's bytes [runStart, runStart + runSize): a
  // re-indented line, in two words (three for a run of a megabyte or more).
  // spaces is at most kMostIndent.
  uint32_t AddIndented(uint32_t spaces, uint32_t runStart, uint32_t runSize) {
    const bool shortRun = runSize <= kLongestShortRun;
    const size_t size = shortRun ? 2 : 3;
    if (chunks_.empty() || used_ + size > chunks_[current_].words) NextChunk(size);
    const Chunk& chunk = chunks_[current_];
    const uint32_t index = static_cast<uint32_t>(size_t{chunk.firstSlot} * kSlotWords + used_);
    const uint32_t words[3] = {shortRun ? kShortIndentMarker | runSize << 8 | spaces : kIndentMarker | spaces, runStart,
                               runSize};
    std::memcpy(chunk.memory + used_ * 4, words, size * 4);
    used_ += size;
    return index;
  }

  Record Get(uint32_t index) const { return Read(Address(index)); }

  // Makes Get safe on another thread for every record added before, while
  // this one adds more: the table of slots never moves from now on.
  void HoldSlotsInPlace() { slotBase_.reserve(kSlotCount); }

  // Every record goes; the memory stays for the next fill.
  void Clear() {
    current_ = 0;
    used_ = 0;
    ForgetCache();
  }

  static constexpr size_t kLongestOwn = 0x7FFF;
  static constexpr uint32_t kMostIndent = 0xFE;

 private:
  static constexpr size_t kSlotShift = 18;
  static constexpr size_t kSlotWords = size_t{1} << kSlotShift;
  static constexpr size_t kSlotCount = (size_t{kValueMask} + 1) >> kSlotShift;
  static constexpr size_t kFirstChunkWords = 4096;
  static constexpr size_t kLargestChunkWords = size_t{1} << 20;
  // The first word of a record with a run, and of an indented run (with its
  // count of blanks in the low byte, and for a short run its size above
  // them); no plain text is that long and wide.
  static constexpr uint32_t kRunMarker = 0xFFFFFFFFu;
  static constexpr uint32_t kIndentMarker = 0xFFFFFF00u;
  static constexpr uint32_t kShortIndentMarker = 0xF0000000u;
  static constexpr uint32_t kLongestShortRun = 0x0FFFFEu;
  static constexpr size_t kLongestText = kShortIndentMarker & kValueMask;
  // The blanks of every indented run.
  static constexpr std::array<char, kMostIndent> kBlanks = [] {
    std::array<char, kMostIndent> blanks{};
    blanks.fill(' ');
    return blanks;
  }();
  static constexpr size_t kCacheSlots = 1024;
  static constexpr size_t kCachedLength = 64;
  static constexpr uint32_t kNoRecord = 0xFFFFFFFFu;

  struct Chunk {
    char* memory;
    size_t words;
    uint32_t firstSlot;
    uint32_t slots;
  };

  struct RunPart {
    bool first;
    uint32_t start;
    uint32_t size;
  };

  void ForgetCache() {
    std::fill(std::begin(cache_), std::end(cache_), kNoRecord);
    for (Recent& recent : recent_) recent.size = kUnused;
  }

  // Four units at a time: the texts are short, and a chain of one multiply
  // per unit would cost more than the rest of an insert.
  static size_t Hash(TextView text) {
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    uint64_t hash = text.size() * kMix;
    size_t i = 0;
    for (; i + 4 <= text.size(); i += 4) {
      uint64_t units;
      std::memcpy(&units, text.data() + i, 8);
      hash = (hash ^ units) * kMix;
      hash ^= hash >> 29;
    }
    for (; i < text.size(); ++i) hash = (hash ^ text[i]) * kMix;
    return static_cast<size_t>(hash ^ (hash >> 32));
  }

  static bool SameText(const Record& record, TextView text) {
    if (record.hasRun || record.length != text.size()) return false;
    if (record.wide) return std::memcmp(record.data, text.data(), text.size() * 2) == 0;
    const auto* narrow = reinterpret_cast<const unsigned char*>(record.data);
    for (size_t i = 0; i < text.size(); ++i) {
      if (narrow[i] != text[i]) return false;
    }
    return true;
  }

  static bool IsWide(TextView text) {
    for (char16_t unit : text) {
      if (unit > 0xFF) return true;
    }
    return false;
  }

  static size_t WordsFor(size_t length, bool wide, bool hasRun) {
    if (length >= kLongestText) throw std::bad_alloc();
    return (hasRun ? 4 : 1) + ((wide ? length * 2 : length) + 3) / 4;
  }

  uint32_t Place(TextView text, const RunPart* run) {
    const bool wide = IsWide(text);
    const size_t words = WordsFor(text.size(), wide, run != nullptr);
    if (chunks_.empty() || used_ + words > chunks_[current_].words) NextChunk(words);
    Chunk& chunk = chunks_[current_];
    const uint32_t index = static_cast<uint32_t>(size_t{chunk.firstSlot} * kSlotWords + used_);
    char* at = chunk.memory + used_ * 4;
    used_ += words;

    //   plain:     [wide | length] units
    //   with run:  [marker] [length | wide << 15 | runFirst << 16] [start] [size] units
    if (run != nullptr) {
      const uint32_t header = static_cast<uint32_t>(text.size()) | (wide ? 1u << 15 : 0) | (run->first ? 1u << 16 : 0);
      const uint32_t words4[4] = {kRunMarker, header, run->start, run->size};
      std::memcpy(at, words4, 16);
      at += 16;
    } else {
      const uint32_t header = static_cast<uint32_t>(text.size()) | (wide ? kSideFlag : 0);
      std::memcpy(at, &header, 4);
      at += 4;
    }
    if (wide) {
      std::memcpy(at, text.data(), text.size() * 2);
    } else {
      for (size_t i = 0; i < text.size(); ++i) at[i] = static_cast<char>(text[i]);
    }
    return index;
  }

  static Record Read(const char* at) {
    uint32_t header;
    std::memcpy(&header, at, 4);
    if (header < kShortIndentMarker) return {(header & kSideFlag) != 0, header & kValueMask, at + 4, false, false, 0, 0};
    if (header < kIndentMarker) {
      uint32_t start;
      std::memcpy(&start, at + 4, 4);
      return {false, header & 0xFF, kBlanks.data(), true, false, start, (header >> 8) & 0xFFFFF};
    }
    if (header != kRunMarker) {
      uint32_t run[2];
      std::memcpy(run, at + 4, 8);
      return {false, header & ~kIndentMarker, kBlanks.data(), true, false, run[0], run[1]};
    }
    uint32_t words[3];
    std::memcpy(words, at + 4, 12);
    return {(words[0] & (1u << 15)) != 0, words[0] & 0x7FFFu, at + 16, true, (words[0] & (1u << 16)) != 0,
            words[1], words[2]};
  }

  char* Address(uint32_t index) const {
    return slotBase_.data()[index >> kSlotShift] + (index & (kSlotWords - 1)) * 4;
  }

  // Moves to the next chunk that holds words: a kept one when it is large
  // enough, else a new one in its place (chunks past the current one are
  // unused, so they can go).
  void NextChunk(size_t words) {
    const size_t next = chunks_.empty() ? 0 : current_ + 1;
    if (next < chunks_.size() && chunks_[next].words >= words) {
      current_ = next;
      used_ = 0;
      return;
    }
    const size_t grown =
        chunks_.empty() ? kFirstChunkWords : std::min(kLargestChunkWords, chunks_.back().words * 2);
    while (chunks_.size() > next) {
      platform::FreeLarge(chunks_.back().memory, chunks_.back().words * 4);
      chunks_.pop_back();
    }
    const size_t size = std::max(words, grown);
    const size_t firstSlot = next == 0 ? 0 : size_t{chunks_[next - 1].firstSlot} + chunks_[next - 1].slots;
    const size_t slots = (size + kSlotWords - 1) / kSlotWords;
    if (firstSlot + slots > kSlotCount) throw std::bad_alloc();
    chunks_.reserve(chunks_.size() + 1);
    if (slotBase_.size() < firstSlot + slots) slotBase_.resize(firstSlot + slots);
    LargeBlock block;
    toucher_.Join();
    if (spare_.size == size * 4) {
      block.Swap(spare_);
    } else {
      LargeBlock fresh = LargeBlock::Allocate(size * 4);
      block.Swap(fresh);
    }
    if (size == kLargestChunkWords) PrepareSpare(size);
    for (size_t s = 0; s < slots; ++s) slotBase_[firstSlot + s] = block.data + s * kSlotWords * 4;
    chunks_.push_back({block.data, size, static_cast<uint32_t>(firstSlot), static_cast<uint32_t>(slots)});
    block.data = nullptr;
    current_ = next;
    used_ = 0;
  }

  static constexpr size_t kUnused = ~size_t{0};
  struct Recent {
    size_t size = kUnused;  // of text, or kUnused
    Text text;
    uint32_t record = kNoRecord;
  };
  static constexpr size_t kRecent = 4;

  // The first write to each page of fresh memory costs the system more than
  // filling the page: the next largest chunk is made ready ahead, on a
  // thread beside, while this one fills. Without memory for it the next
  // chunk is simply made when it is needed.
  void PrepareSpare(size_t words) {
    try {
      LargeBlock ahead = LargeBlock::Allocate(words * 4);
      spare_.Swap(ahead);
    } catch (const std::bad_alloc&) {
      return;
    }
    toucher_.Start(
        [](void* context) {
          const LargeBlock& spare = *static_cast<const LargeBlock*>(context);
          for (size_t at = 0; at < spare.size; at += 4096) static_cast<volatile char*>(spare.data)[at] = 0;
        },
        &spare_);
  }

  std::vector<Chunk> chunks_;
  LargeBlock spare_;
  platform::Beside toucher_;  // fills spare_'s pages; joined before spare_ is used or goes
  std::vector<char*> slotBase_;
  size_t current_ = 0;
  size_t used_ = 0;
  uint32_t cache_[kCacheSlots];
  std::array<Recent, kRecent> recent_;
  size_t nextRecent_ = 0;
};

// ---------------------------------------------------------------------------
// Saving: bytes go out in pieces of about 1 MB

class ChunkWriter {
 public:
  static constexpr size_t kChunk = size_t{1} << 20;

  // Into stream after what it holds, or from offset on for a stretch that
  // another thread writes beside; without a stream the bytes are only
  // counted.
  explicit ChunkWriter(platform::SaveStream* stream, int64_t offset = -1)
      : stream_(stream), offset_(offset), buffer_(new char[kChunk]) {}

  // Room for up to size bytes (size <= kChunk); Advance says how many were used.
  char* Room(size_t size) {
    if (used_ + size > kChunk) Flush();
    return buffer_.get() + used_;
  }
  void Advance(char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }

  // Every byte goes through the buffer, large runs of a file's bytes too.
  void Put(const char* bytes, size_t size) {
    while (size > 0) {
      const size_t take = std::min(size, kChunk - used_);
      std::memcpy(buffer_.get() + used_, bytes, take);
      used_ += take;
      bytes += take;
      size -= take;
      if (used_ == kChunk) Flush();
    }
  }

  void Flush() {
    if (used_ == 0) return;
    const size_t size = used_;
    used_ = 0;
    WriteOut(buffer_.get(), size);
  }

  // Every byte put so far.
  uint64_t Total() const { return written_ + used_; }

 private:
  void WriteOut(const char* bytes, size_t size) {
    if (stream_ != nullptr) {
      const platform::Result result = offset_ < 0 ? stream_->Write(bytes, size)
                                                  : stream_->WriteAt(static_cast<uint64_t>(offset_) + written_, bytes, size);
      if (!result.ok) throw EWriteError(kWriteMessage);
    }
    written_ += size;
  }

  platform::SaveStream* const stream_;
  const int64_t offset_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;
};

// ---------------------------------------------------------------------------
// Splitting

// Where the next line starts after the break (CR, LF or CR LF) at lineEnd
// of [.., end); end when none follows.
size_t AfterBreakAt(const unsigned char* data, size_t lineEnd, size_t end, bool utf16, bool bigEndian) {
  const size_t step = utf16 ? 2 : 1;
  auto unitAt = [&](size_t at) -> char16_t { return utf16 ? Utf16At(data, at, bigEndian) : data[at]; };
  size_t at = lineEnd;
  if (at < end && unitAt(at) == u'\r') at += step;
  if (at < end && unitAt(at) == u'\n') at += step;
  return at;
}

// Splits [begin, end) of a file's bytes: calls onLine(offset, lineEnd) for
// each line. A CR, an LF, or a CR LF ends a line; a break at the very end
// starts no further line.
template <typename OnLine>
void SplitLines(const unsigned char* data, size_t begin, size_t end, bool utf16, bool bigEndian, OnLine onLine) {
  if (!utf16) {
    SplitByteLines(data, begin, end, onLine);
    return;
  }
  size_t at = begin;
  while (at < end) {
    const size_t lineEnd = FindUnitBreak(data, at, end, bigEndian);
    onLine(at, lineEnd);
    at = AfterBreakAt(data, lineEnd, end, true, bigEndian);
  }
}

// The entries of a file's lines, where each starts.
void FillEntries(const unsigned char* data, size_t begin, size_t end, bool utf16, bool bigEndian, EntryFill& fill) {
  SplitLines(data, begin, end, utf16, bigEndian, [&](size_t offset, size_t) { fill.Add(static_cast<uint32_t>(offset)); });
}

// ---------------------------------------------------------------------------
// A loaded file's bytes
//
// Shared: a document's own lines and the runs that other documents took from
// it with Get and Append both keep it, so it lives as long as either needs it.

struct FileBytes : std::enable_shared_from_this<FileBytes> {
  LargeBlock block;       // the file, mark included
  size_t contentEnd = 0;  // end of the bytes that decode (an odd UTF-16 byte does not)
  Encoding encoding = Encoding::Ansi;
  uint32_t ansiCodePage = 0;  // the ANSI code page it was split and is decoded under

  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(block.data); }
  bool Utf16() const { return encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be; }
  bool BigEndian() const { return encoding == Encoding::Utf16Be; }

  template <typename OnLine>
  void Split(size_t begin, size_t end, OnLine onLine) const {
    SplitLines(Data(), begin, end, Utf16(), BigEndian(), onLine);
  }

  // The end of the line that starts at offset.
  size_t LineEnd(size_t offset) const {
    return Utf16() ? FindUnitBreak(Data(), offset, contentEnd, BigEndian()) : FindByteBreak(Data(), offset, contentEnd);
  }

  // Where the next line starts, after the break at lineEnd.
  size_t AfterBreak(size_t lineEnd) const { return AfterBreakAt(Data(), lineEnd, contentEnd, Utf16(), BigEndian()); }

  // Whether GetAscii takes these bytes as they are.
  bool AsciiAsItIs() const { return ::AsciiAsItIs(encoding, ansiCodePage); }

  // Whether [begin, end), from a line start on, holds exactly `lines` line
  // breaks and each is a CR LF (single-byte units only): then it is that
  // many whole lines, each with its CR LF, and saves as it is.
  bool CrLfLines(size_t begin, size_t end, size_t lines) const {
    if (Utf16()) return false;
    const unsigned char* data = Data();
    size_t found = 0;
    uint64_t carry = 0;  // the block before ended in a CR
    for (size_t block = begin; block < end; block += 64) {
      const size_t count = std::min<size_t>(64, end - block);
      uint64_t cr = 0;
      uint64_t lf = 0;
      ByteMasks(data + block, count, cr, lf);
      // Every LF right after a CR, every CR right before an LF.
      const uint64_t afterCr = (cr << 1) | carry;
      const uint64_t inBlock = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
      if (lf != (afterCr & inBlock)) return false;
      carry = (cr >> (count - 1)) & 1;
      found += CountBits(lf);
    }
    return carry == 0 && found == lines;
  }

  // For lines starting at starts[0..n) (rising offsets): how many from the
  // first on follow each other in the file, each ended by a CR LF, so that
  // the bytes [starts[0], starts[k]) are those k lines as they save. Stops
  // at a break of another kind and at a line left out in between.
  size_t LinesInRow(const uint32_t* starts, size_t n) const {
    if (Utf16() || n < 2) return 0;
    const unsigned char* data = Data();
    const size_t end = starts[n - 1];
    size_t k = 0;
    uint64_t carry = 0;  // the block before ended in a CR
    for (size_t block = starts[0]; block < end; block += 64) {
      const size_t count = std::min<size_t>(64, end - block);
      uint64_t cr = 0;
      uint64_t lf = 0;
      ByteMasks(data + block, count, cr, lf);
      const uint64_t inBlock = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
      // A bit where an LF has no CR before it or a CR no LF after it: the
      // breaks in front of the first such bit are all CR LF.
      const uint64_t odd = lf ^ (((cr << 1) | carry) & inBlock);
      const uint64_t good = odd == 0 ? ~uint64_t{0} : (uint64_t{1} << std::countr_zero(odd)) - 1;
      for (uint64_t ends = lf & good; ends != 0; ends &= ends - 1) {
        const size_t after = block + static_cast<size_t>(std::countr_zero(ends)) + 1;
        if (starts[k + 1] != after) return k;
        ++k;
      }
      if (odd != 0) return k;
      // The next line starts in this block or at its end, and no CR LF in
      // front of it ended the line before.
      if (k + 1 < n && starts[k + 1] <= block + count) return k;
      carry = (cr >> (count - 1)) & 1;
    }
    return k;
  }

  // Whether these bytes, written as they are, are what encoding the decoded
  // text again would give: always within UTF-8 (checked at loading) and
  // UTF-16, and for ANSI when it is the single-byte table that round-trips.
  bool CopiesInto(Encoding target, uint32_t targetAnsiCodePage) const {
    if (target != encoding) return false;
    return encoding != Encoding::Ansi ||
           (ansiCodePage == code_pages::kWindows1252 && targetAnsiCodePage == code_pages::kWindows1252);
  }

  // Appends the decoded bytes [offset, offset + size).
  void AppendRange(size_t offset, size_t size, Text& text) const {
    const char* from = block.data + offset;
    const size_t old = text.size();
    switch (encoding) {
      case Encoding::Utf8: {
        text.resize(old + size);
        const char16_t* last = code_pages::DecodeWellFormedUtf8(from, size, text.data() + old);
        text.resize(static_cast<size_t>(last - text.data()));
        break;
      }
      case Encoding::Utf16Le:
      case Encoding::Utf16Be:
        text.resize(old + size / 2);
        code_pages::DecodeUtf16(from, size, BigEndian(), text.data() + old);
        break;
      case Encoding::Ansi:
        if (ansiCodePage == code_pages::kWindows1252) {
          text.resize(old + size);
          code_pages::DecodeWindows1252(from, size, text.data() + old);
        } else {
          platform::DecodeBytes(ansiCodePage, from, size, false, text);
        }
        break;
    }
  }

  // The code units that text and the line [offset, end) share at their
  // beginning (SharedHead) or their end (SharedTail), in whole characters of
  // the file, and the byte where the shared part stops or starts. Nothing is
  // shared under an ANSI code page other than the single-byte table.
  size_t SharedHead(size_t offset, size_t end, TextView text, size_t& headEnd) const {
    const unsigned char* data = Data();
    const size_t n = text.size();
    size_t k = 0;
    size_t at = offset;
    switch (encoding) {
      case Encoding::Ansi:
        if (ansiCodePage != code_pages::kWindows1252) break;
        while (at < end && k < n && code_pages::Windows1252Unit(data[at]) == text[k]) {
          ++at;
          ++k;
        }
        break;
      case Encoding::Utf16Le:
      case Encoding::Utf16Be:
        while (at < end && k < n && Utf16At(data, at, BigEndian()) == text[k]) {
          at += 2;
          ++k;
        }
        break;
      case Encoding::Utf8:
        while (at < end) {
          const unsigned char lead = data[at];
          if (lead < 0x80) {
            if (k == n || lead != text[k]) break;
            ++k;
            ++at;
            continue;
          }
          const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
          char16_t units[2];
          const size_t count =
              static_cast<size_t>(code_pages::DecodeWellFormedUtf8(block.data + at, length, units) - units);
          if (k + count > n || !std::equal(units, units + count, text.data() + k)) break;
          k += count;
          at += length;
        }
        break;
    }
    headEnd = at;
    return k;
  }

  size_t SharedTail(size_t offset, size_t end, TextView text, size_t& tailStart) const {
    const unsigned char* data = Data();
    const size_t n = text.size();
    size_t k = 0;
    size_t at = end;
    switch (encoding) {
      case Encoding::Ansi:
        if (ansiCodePage != code_pages::kWindows1252) break;
        while (at > offset && k < n && code_pages::Windows1252Unit(data[at - 1]) == text[n - 1 - k]) {
          --at;
          ++k;
        }
        break;
      case Encoding::Utf16Le:
      case Encoding::Utf16Be:
        while (at > offset && k < n && Utf16At(data, at - 2, BigEndian()) == text[n - 1 - k]) {
          at -= 2;
          ++k;
        }
        break;
      case Encoding::Utf8:
        while (at > offset) {
          size_t start = at - 1;
          while (start > offset && (data[start] & 0xC0) == 0x80) --start;
          char16_t units[2];
          const size_t count =
              static_cast<size_t>(code_pages::DecodeWellFormedUtf8(block.data + start, at - start, units) - units);
          if (k + count > n || !std::equal(units, units + count, text.data() + n - k - count)) break;
          k += count;
          at = start;
        }
        break;
    }
    tailStart = at;
    return k;
  }

  // Whether the line [offset, end) decodes to exactly text.
  bool LineEquals(size_t offset, size_t end, TextView text) const {
    if (encoding == Encoding::Ansi && ansiCodePage != code_pages::kWindows1252) {
      Text line;
      AppendRange(offset, end - offset, line);
      return line == text;
    }
    size_t headEnd = offset;
    return SharedHead(offset, end, text, headEnd) == text.size() && headEnd == end;
  }
};

// The file line that was read last. An Append of that same text, the
// usual way to copy lines from one document to another, then refers to the
// line's bytes instead of storing a copy.
struct LastLine {
  const FileBytes* bytes = nullptr;
  size_t offset = 0;
  size_t end = 0;
};
LastLine gLastLine;

FileBytes::~FileBytes() {
  if (gLastLine.bytes == this) gLastLine = {};
}

// The end of file's line at offset, and it becomes the last line: a line
// read twice in a row (looked at, then changed) is scanned once.
[[gnu::always_inline]] inline size_t EndOfLine(const FileBytes& file, size_t offset) {
  if (gLastLine.bytes != &file || gLastLine.offset != offset) gLastLine = {&file, offset, file.LineEnd(offset)};
  return gLastLine.end;
}

// A piece of an append-only document: a run of lines of some file's bytes,
// or one stored record.
struct Piece {
  uint32_t start;  // a run: the bytes [start, after) of the source
  uint32_t after;
  uint32_t lines;
  uint32_t tag;    // kSideFlag | record, or the source's index
};

// ---------------------------------------------------------------------------
// Saving: lines in the document's encoding, through the chunk writer

class LineWriter {
 public:
  LineWriter(ChunkWriter& out, Encoding encoding, uint32_t ansiCodePage)
      : out_(out), encoding_(encoding), ansiCodePage_(ansiCodePage) {
    const char16_t crLf[2] = {u'\r', u'\n'};
    char* at = lineBreak_;
    switch (encoding) {
      case Encoding::Utf8:
        at = code_pages::EncodeUtf8(crLf, 2, at);
        break;
      case Encoding::Utf16Le:
      case Encoding::Utf16Be:
        at = code_pages::EncodeUtf16(crLf, 2, encoding == Encoding::Utf16Be, at);
        break;
      case Encoding::Ansi:
        *at++ = '\r';
        *at++ = '\n';
        break;
    }
    lineBreakSize_ = static_cast<size_t>(at - lineBreak_);
    asciiAsItIs_ = AsciiAsItIs(encoding, ansiCodePage);
  }

  void Mark() {
    switch (encoding_) {
      case Encoding::Utf8:
        out_.Put("\xEF\xBB\xBF", 3);
        break;
      case Encoding::Utf16Le:
        out_.Put("\xFF\xFE", 2);
        break;
      case Encoding::Utf16Be:
        out_.Put("\xFE\xFF", 2);
        break;
      case Encoding::Ansi:
        if (ansiCodePage_ == code_pages::kUtf8) out_.Put("\xEF\xBB\xBF", 3);
        break;
    }
  }

  // A line of a file's bytes, ending at lineEnd. Unchanged lines that
  // follow each other with CR LF between them in the file are one run of
  // bytes, written in one piece.
  [[gnu::always_inline]] void FileLine(const FileBytes& file, size_t offset, size_t lineEnd) {
    if (!Copies(file)) {
      Flush();
      Text text;
      file.AppendRange(offset, lineEnd - offset, text);
      PutText(text.data(), text.size());
      out_.Put(lineBreak_, lineBreakSize_);
      return;
    }
    const char* from = file.block.data + offset;
    if (from != runEnd_) Flush();
    if (runStart_ == nullptr) runStart_ = from;
    runEnd_ = file.block.data + lineEnd;
    if (lineEnd + lineBreakSize_ <= file.contentEnd && SameBreak(file.block.data + lineEnd)) {
      runEnd_ += lineBreakSize_;
    } else {
      Flush();
      out_.Put(lineBreak_, lineBreakSize_);
    }
  }

  // A stored record, and with it the run of its own file's bytes it names.
  void Record(const SideStore::Record& record, const FileBytes* file) {
    Flush();
    if (GoesOutAsItIs(record, file)) {
      // The common record, ASCII of its own and perhaps a run of the file's
      // bytes, goes out as it is, in one piece.
      char* at = out_.Room(record.length + record.runSize + lineBreakSize_);
      if (record.hasRun && record.runFirst) at = CopyTo(at, file->block.data + record.runStart, record.runSize);
      at = CopyTo(at, record.data, record.length);
      if (record.hasRun && !record.runFirst) at = CopyTo(at, file->block.data + record.runStart, record.runSize);
      out_.Advance(CopyTo(at, lineBreak_, lineBreakSize_));
      return;
    }
    if (record.hasRun && record.runFirst) FilePart(*file, record.runStart, record.runSize);
    if (record.wide) {
      PutText(reinterpret_cast<const char16_t*>(record.data), record.length);
    } else {
      PutNarrow(reinterpret_cast<const unsigned char*>(record.data), record.length);
    }
    if (record.hasRun && !record.runFirst) FilePart(*file, record.runStart, record.runSize);
    out_.Put(lineBreak_, lineBreakSize_);
  }

  void Flush() {
    if (runStart_ != runEnd_) out_.Put(runStart_, static_cast<size_t>(runEnd_ - runStart_));
    runStart_ = runEnd_ = nullptr;
  }

  // Whether file's bytes go out as they are, lines and CR LF breaks alike:
  // then the stretches of whole lines that CrLfLines or LinesInRow find go
  // to FileRange.
  bool TakesAsItIs(const FileBytes& file) {
    return Copies(file) && lineBreakSize_ == 2 && lineBreak_[0] == '\r' && lineBreak_[1] == '\n';
  }
  // The file's bytes [begin, end): whole lines with their breaks.
  void FileRange(const FileBytes& file, size_t begin, size_t end) {
    const char* from = file.block.data + begin;
    if (from != runEnd_) Flush();
    if (runStart_ == nullptr) runStart_ = from;
    runEnd_ = file.block.data + end;
  }

  // The bytes FileLine and Record write, found without writing them where
  // that is plain; else written to out_, which then only counts.
  uint64_t SizeOfFileLine(const FileBytes& file, size_t offset, size_t lineEnd) {
    if (Copies(file)) return lineEnd - offset + lineBreakSize_;
    return SizeOf([&] { FileLine(file, offset, lineEnd); });
  }
  uint64_t SizeOfRecord(const SideStore::Record& record, const FileBytes* file) {
    if (GoesOutAsItIs(record, file)) return record.length + record.runSize + lineBreakSize_;
    return SizeOf([&] { Record(record, file); });
  }
  uint64_t SizeOfMark() {
    return SizeOf([&] { Mark(); });
  }

 private:
  // The common record: ASCII of its own and perhaps a run of the file's
  // bytes that are this file's bytes too.
  bool GoesOutAsItIs(const SideStore::Record& record, const FileBytes* file) {
    return asciiAsItIs_ && !record.wide && record.length + record.runSize + lineBreakSize_ <= kSlice &&
           (!record.hasRun || Copies(*file)) && IsAsciiOnly(std::string_view(record.data, record.length));
  }

  template <typename Write>
  uint64_t SizeOf(Write write) {
    Flush();
    const uint64_t before = out_.Total();
    write();
    Flush();
    return out_.Total() - before;
  }

  static constexpr size_t kSlice = ChunkWriter::kChunk / 4;

  // Most pieces of a line are a few bytes: those are copied in two
  // overlapping moves rather than a call.
  [[gnu::always_inline]] static char* CopyTo(char* at, const char* bytes, size_t size) {
    if (size >= 8 && size <= 16) {
      uint64_t front, back;
      std::memcpy(&front, bytes, 8);
      std::memcpy(&back, bytes + size - 8, 8);
      std::memcpy(at, &front, 8);
      std::memcpy(at + size - 8, &back, 8);
    } else if (size >= 4 && size < 8) {
      uint32_t front, back;
      std::memcpy(&front, bytes, 4);
      std::memcpy(&back, bytes + size - 4, 4);
      std::memcpy(at, &front, 4);
      std::memcpy(at + size - 4, &back, 4);
    } else if (size < 4) {
      for (size_t i = 0; i < size; ++i) at[i] = bytes[i];
    } else {
      std::memcpy(at, bytes, size);
    }
    return at + size;
  }

  // Whether file's bytes are this file's bytes too (asked once per file).
  bool Copies(const FileBytes& file) {
    if (&file != copiesFile_) {
      copiesFile_ = &file;
      copies_ = file.CopiesInto(encoding_, ansiCodePage_);
    }
    return copies_;
  }

  bool SameBreak(const char* at) const {
    if (lineBreakSize_ == 2) return at[0] == lineBreak_[0] && at[1] == lineBreak_[1];
    return std::memcmp(at, lineBreak_, lineBreakSize_) == 0;
  }

  void FilePart(const FileBytes& file, size_t offset, size_t size) {
    if (file.CopiesInto(encoding_, ansiCodePage_)) {
      out_.Put(file.block.data + offset, size);
    } else {
      Text text;
      file.AppendRange(offset, size, text);
      PutText(text.data(), text.size());
    }
  }

  // Encodes text in slices that fit the chunk writer; a surrogate pair is
  // never cut between slices.
  void PutText(const char16_t* text, size_t length) {
    size_t start = 0;
    while (start < length) {
      size_t take = std::min(kSlice, length - start);
      if (take < length - start && text[start + take - 1] >= 0xD800 && text[start + take - 1] <= 0xDBFF) --take;
      const char16_t* slice = text + start;
      switch (encoding_) {
        case Encoding::Utf8:
          out_.Advance(code_pages::EncodeUtf8(slice, take, out_.Room(take * 3)));
          break;
        case Encoding::Utf16Le:
        case Encoding::Utf16Be:
          out_.Advance(code_pages::EncodeUtf16(slice, take, encoding_ == Encoding::Utf16Be, out_.Room(take * 2)));
          break;
        case Encoding::Ansi:
          if (ansiCodePage_ == code_pages::kWindows1252) {
            out_.Advance(code_pages::EncodeWindows1252(slice, take, out_.Room(take)));
          } else {
            scratch_.clear();
            platform::EncodeText(ansiCodePage_, slice, take, scratch_);
            out_.Put(scratch_.data(), scratch_.size());
          }
          break;
      }
      start += take;
    }
  }

  // A narrow record (every unit below U+0100) is encoded from its bytes.
  void PutNarrow(const unsigned char* narrow, size_t length) {
    for (size_t start = 0; start < length; start += kSlice) {
      const size_t take = std::min(kSlice, length - start);
      const unsigned char* from = narrow + start;
      if (encoding_ == Encoding::Ansi && ansiCodePage_ == code_pages::kWindows1252) {
        char* at = out_.Room(take);
        size_t i = 0;
        // Up to U+007F the unit is the byte.
        for (; i + 8 <= take; i += 8) {
          uint64_t word;
          std::memcpy(&word, from + i, 8);
          if ((word & 0x8080808080808080ull) != 0) break;
          std::memcpy(at + i, &word, 8);
        }
        for (; i < take; ++i) {
          const unsigned char unit = from[i];
          at[i] = (unit >= 0x80 && unit < 0xA0) ? code_pages::Windows1252Byte(unit) : static_cast<char>(unit);
        }
        out_.Advance(at + take);
      } else if (encoding_ == Encoding::Utf8) {
        char* at = out_.Room(take * 2);
        for (size_t i = 0; i < take; ++i) {
          const unsigned char unit = from[i];
          if (unit < 0x80) {
            *at++ = static_cast<char>(unit);
          } else {
            *at++ = static_cast<char>(0xC0 | (unit >> 6));
            *at++ = static_cast<char>(0x80 | (unit & 0x3F));
          }
        }
        out_.Advance(at);
      } else {
        wide_.assign(from, from + take);
        PutText(wide_.data(), wide_.size());
      }
    }
  }

  ChunkWriter& out_;
  const Encoding encoding_;
  const uint32_t ansiCodePage_;
  char lineBreak_[4];
  size_t lineBreakSize_ = 0;
  bool asciiAsItIs_ = false;  // ASCII goes out as its bytes (UTF-8, Windows-1252)
  const char* runStart_ = nullptr;
  const char* runEnd_ = nullptr;
  const FileBytes* copiesFile_ = nullptr;  // the file copies_ answers for
  bool copies_ = false;
  std::string scratch_;
  Text wide_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The store

struct TStringList::Store {
  std::shared_ptr<FileBytes> file;  // the loaded file; none before loading and after Clear
  bool loaded = false;              // whether an encoding was recorded
  Encoding encoding = Encoding::Ansi;
  // The permission bits a new file saved from this document may have: no
  // wider than those of the files its lines came from.
  uint32_t newFileBits = 0666;
  EntryList entries;
  SideStore side;
  // A document filled only by Append, with lines that another document's Get
  // gave, holds them as pieces until any other operation needs entries.
  std::vector<Piece> pieces;
  std::vector<std::shared_ptr<const FileBytes>> sources;
  size_t pieceLines = 0;

  size_t Count() const { return entries.Count() + pieceLines; }

  // Decodes into text, which comes in empty; its capacity is reused.
  void RecordText(const SideStore::Record& record, Text& text) const {
    if (record.hasRun) text.reserve(record.length + record.runSize);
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

  // Replaces text by the line's decoded units, reusing its capacity.
  void LineText(size_t index, Text& text) const {
    text.clear();
    const uint32_t entry = entries.At(index);
    if (entry & kSideFlag) {
      RecordText(side.Get(entry & kValueMask), text);
      return;
    }
    const size_t end = EndOfLine(*file, entry);
    file->AppendRange(entry, end - entry, text);
  }

  // The line for GetAscii: a file line whose ASCII bytes are themselves is
  // a view of them; any other is decoded and narrowed into scratch.
  std::string_view LineAscii(size_t index, std::string& scratch) const {
    const uint32_t entry = entries.At(index);
    if (!(entry & kSideFlag) && file->AsciiAsItIs()) {
      const size_t end = EndOfLine(*file, entry);
      return {file->block.data + entry, end - entry};
    }
    LineText(index, narrowing);
    scratch.clear();
    AppendNarrowed(narrowing, scratch);
    return scratch;
  }
  mutable Text narrowing;  // a line decoded for LineAscii or PutIndented, kept for its capacity

  // LineAscii for the lines [from, to), handed to look in batches. Touches
  // nothing the other part of a scan beside it reads: a line's end is found
  // again rather than kept as the last line read, and decoded lines go to
  // this part's own buffers.
  void ScanAsciiPart(size_t from, size_t to, const TStringList::AsciiBatch& look) const {
    constexpr size_t kBatch = 1024;
    std::string_view views[kBatch];
    size_t decodedAt[kBatch];  // where a decoded line starts in decoded; kNone for one of the file
    constexpr size_t kNone = SIZE_MAX;
    std::string decoded;
    Text text;
    const bool asItIs = file && file->AsciiAsItIs();
    for (size_t first = from; first < to; first += kBatch) {
      const size_t count = std::min(kBatch, to - first);
      decoded.clear();
      size_t k = 0;
      entries.ForEachIn(first, first + count, [&](uint32_t entry) {
        if (!(entry & kSideFlag) && asItIs) {
          views[k] = {file->block.data + entry, file->LineEnd(entry) - entry};
          decodedAt[k++] = kNone;
          return;
        }
        text.clear();
        if (entry & kSideFlag) {
          RecordText(side.Get(entry & kValueMask), text);
        } else {
          file->AppendRange(entry, file->LineEnd(entry) - entry, text);
        }
        decodedAt[k] = decoded.size();
        AppendNarrowed(text, decoded);
        views[k++] = {nullptr, text.size()};
      });
      for (k = 0; k < count; ++k) {
        if (decodedAt[k] != kNone) views[k] = {decoded.data() + decodedAt[k], views[k].size()};
      }
      look(static_cast<int32_t>(first), views, static_cast<int32_t>(count));
    }
  }

  // The record PutIndented made last for a short line: its indent and the
  // line's trimmed bytes. Records live until the lines are cleared.
  struct ShortIndented {
    int32_t spaces = -1;
    std::string bytes;
    uint32_t record = 0;
  };
  ShortIndented lastShortIndented;

  // A file line given a new beginning (a deeper indent) or a new end (">"
  // for "/>") keeps the part it shares with the file in the file's bytes.
  void Assign(size_t index, const Text& text) {
    const uint32_t entry = entries.At(index);
    if (!(entry & kSideFlag) && text.size() >= kShortestRun) {
      const size_t end = file->LineEnd(entry);
      size_t headEnd = entry, tailStart = end;
      const size_t head = file->SharedHead(entry, end, text, headEnd);
      const size_t tail = file->SharedTail(entry, end, text, tailStart);
      const TextView all(text);
      if (tail >= kShortestRun && tail >= head && text.size() - tail <= SideStore::kLongestOwn) {
        const uint32_t record = side.AddWithRun(all.substr(0, text.size() - tail), false,
                                                static_cast<uint32_t>(tailStart), static_cast<uint32_t>(end - tailStart));
        entries.Set(index, kSideFlag | record);
        return;
      }
      if (head >= kShortestRun && text.size() - head <= SideStore::kLongestOwn) {
        const uint32_t record = side.AddWithRun(all.substr(head), true, entry, static_cast<uint32_t>(headEnd - entry));
        entries.Set(index, kSideFlag | record);
        return;
      }
    }
    entries.Set(index, kSideFlag | side.Add(text));
  }

  void AppendLine(const Text& text) {
    if (Count() >= size_t{INT32_MAX}) throw std::bad_alloc();
    if (entries.Count() == 0) {
      const LastLine last = gLastLine;
      if (last.bytes != nullptr && last.bytes->LineEquals(last.offset, last.end, text)) {
        AppendRun(*last.bytes, last.offset, last.bytes->AfterBreak(last.end));
        return;
      }
      // Pieces pay only while runs make them up; two stored lines in a row
      // end them.
      if (pieces.empty() || !(pieces.back().tag & kSideFlag)) {
        pieces.push_back({0, 0, 1, kSideFlag | side.Add(text)});
        ++pieceLines;
        return;
      }
      Materialize();
    }
    entries.Insert(entries.Count(), kSideFlag | side.Add(text));
  }

  // Appends the `lines` lines that make up the bytes [offset, after) of bytes.
  void AppendRun(const FileBytes& bytes, size_t offset, size_t after, uint32_t lines = 1) {
    if (!pieces.empty()) {
      Piece& last = pieces.back();
      if (!(last.tag & kSideFlag) && sources[last.tag].get() == &bytes && last.after == offset) {
        last.after = static_cast<uint32_t>(after);
        last.lines += lines;
        pieceLines += lines;
        return;
      }
    }
    uint32_t source = 0;
    while (source < sources.size() && sources[source].get() != &bytes) ++source;
    pieces.reserve(pieces.size() + 1);
    if (source == sources.size()) sources.push_back(bytes.shared_from_this());
    pieces.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(after), lines, source});
    pieceLines += lines;
  }

  // Turns pieces into entries: the lines of a run of this document's own
  // file become file lines, those of another file stored copies.
  void Materialize() {
    if (pieces.empty()) return;
    try {
      for (const Piece& piece : pieces) {
        if (piece.tag & kSideFlag) {
          entries.Insert(entries.Count(), piece.tag);
          continue;
        }
        const FileBytes& source = *sources[piece.tag];
        const bool own = &source == file.get();
        source.Split(piece.start, piece.after, [&](size_t offset, size_t lineEnd) {
          if (own) {
            entries.Insert(entries.Count(), static_cast<uint32_t>(offset));
          } else {
            Text text;
            source.AppendRange(offset, lineEnd - offset, text);
            entries.Insert(entries.Count(), kSideFlag | side.Add(text));
          }
        });
      }
    } catch (...) {
      entries.Clear();
      throw;
    }
    pieces.clear();
    sources.clear();
    pieceLines = 0;
  }

  // Walks the lines of the entries that forEach(fn) gives fn in order, as
  // the writer takes them: onRecord(record) for a stored line, and for
  // lines of the file onRange(begin, end), a stretch of whole lines whose
  // bytes go out as they are, or else onLine(offset), one line.
  template <typename ForEach, typename OnRecord, typename OnRange, typename OnLine>
  void WalkLines(LineWriter& writer, ForEach forEach, OnRecord onRecord, OnRange onRange, OnLine onLine) const {
    // File lines at rising offsets are held in a row; the stretches of it
    // whose bytes are just those lines, each with its CR LF, are found a
    // block of bytes at a time.
    const bool inRows = file != nullptr && writer.TakesAsItIs(*file);
    constexpr size_t kRow = 512;
    uint32_t row[kRow];
    size_t held = 0;
    // All lines held but the last, which may begin the next row; that one
    // too when all.
    auto pass = [&](bool all) {
      if (held == 0) return;
      for (size_t at = 0; at + 1 < held;) {
        const size_t inRow = file->LinesInRow(row + at, held - at);
        if (inRow > 0) {
          onRange(row[at], row[at + inRow]);
          at += inRow;
        } else {
          onLine(row[at]);
          ++at;
        }
      }
      if (all) {
        onLine(row[held - 1]);
        held = 0;
      } else {
        row[0] = row[held - 1];
        held = 1;
      }
    };
    forEach([&](uint32_t entry) {
      if (entry & kSideFlag) {
        pass(true);
        onRecord(side.Get(entry & kValueMask));
      } else if (!inRows) {
        onLine(entry);
      } else {
        if (held > 0 && entry <= row[held - 1]) pass(true);
        if (held == kRow) pass(false);
        row[held++] = entry;
      }
    });
    pass(true);
  }

  // The lines from..to-1 (entries only, no pieces).
  auto EntriesIn(size_t from, size_t to) const {
    return [this, from, to](auto fn) { entries.ForEachIn(from, to, fn); };
  }

  template <typename ForEach>
  void WriteEntries(LineWriter& writer, ForEach forEach) const {
    WalkLines(
        writer, forEach, [&](const SideStore::Record& record) { writer.Record(record, file.get()); },
        [&](size_t begin, size_t end) { writer.FileRange(*file, begin, end); },
        [&](size_t offset) { writer.FileLine(*file, offset, file->LineEnd(offset)); });
  }
  void WriteLines(LineWriter& writer, size_t from, size_t to) const { WriteEntries(writer, EntriesIn(from, to)); }

  // The bytes WriteLines writes for the same lines.
  uint64_t SizeOfLines(LineWriter& writer, size_t from, size_t to) const {
    uint64_t size = 0;
    WalkLines(
        writer, EntriesIn(from, to), [&](const SideStore::Record& record) { size += writer.SizeOfRecord(record, file.get()); },
        [&](size_t begin, size_t end) { size += end - begin; },
        [&](size_t offset) {
          size += writer.SizeOfFileLine(*file, offset, file->LineEnd(offset));
        });
    return size;
  }

  void SaveAlone(const Text& fileName, Encoding encoding, uint32_t codePage) const;
  bool SaveInTwo(const Text& fileName, Encoding encoding, uint32_t codePage) const;

  void ClearLines() {
    entries.Clear();
    side.Clear();
    lastShortIndented = {};
    pieces.clear();
    sources.clear();
    pieceLines = 0;
  }

  // Whether a save may make lines on a thread beside: a long document of
  // entries, in an encoding whose lines are made without the system's help
  // (the system's own code pages are left to one thread).
  bool SavesBeside(Encoding encoding, uint32_t codePage) const {
    constexpr size_t kLongDocument = size_t{1} << 18;
    return entries.Count() >= kLongDocument && pieces.empty() &&
           (encoding != Encoding::Ansi || codePage == code_pages::kWindows1252);
  }
  Encoding SaveEncoding() const { return loaded ? encoding : Encoding::Ansi; }

};

// ---------------------------------------------------------------------------
// TStringList

TStringList::TStringList() : store_(std::make_unique<Store>()) {}
TStringList::~TStringList() = default;

void TStringList::UseShortIndexMessage(bool shortForm) { gShortIndexMessage = shortForm; }

int32_t TStringList::Count() const { return static_cast<int32_t>(store_->Count()); }

Text TStringList::Get(int32_t index) const {
  Text text;
  GetInto(index, text);
  return text;
}

void TStringList::GetInto(int32_t index, Text& out) const {
  if (index < 0 || index >= Count()) ThrowIndexFailure(index, Count() - 1);
  if (!store_->pieces.empty()) store_->Materialize();
  store_->LineText(static_cast<size_t>(index), out);
}

std::string_view TStringList::GetAscii(int32_t index, std::string& scratch) const {
  if (index < 0 || index >= Count()) ThrowIndexFailure(index, Count() - 1);
  if (!store_->pieces.empty()) store_->Materialize();
  return store_->LineAscii(static_cast<size_t>(index), scratch);
}

void TStringList::ScanAscii(int32_t from, int32_t to, const AsciiBatch& look) const {
  if (from >= to) return;
  if (from < 0) ThrowIndexFailure(from, Count() - 1);
  if (to > Count()) ThrowIndexFailure(std::max(from, Count()), Count() - 1);
  if (!store_->pieces.empty()) store_->Materialize();
  const Store& store = *store_;
  const size_t begin = static_cast<size_t>(from);
  const size_t end = static_cast<size_t>(to);
  // Below this many lines a second thread costs more than it saves.
  constexpr size_t kLinesBeside = size_t{1} << 17;
  const size_t middle = end - begin >= kLinesBeside ? begin + (end - begin) / 2 : end;
  WorkBeside later([&] { store.ScanAsciiPart(middle, end, look); });
  if (middle < end) later.Start();
  store.ScanAsciiPart(begin, middle, look);
  later.Join();
}

void TStringList::AppendLineOf(const TStringList& source, int32_t index) {
  if (index < 0 || index >= source.Count()) ThrowIndexFailure(index, source.Count() - 1);
  store_->newFileBits &= source.store_->newFileBits;
  Store& from = *source.store_;
  Store& to = *store_;
  if (!from.pieces.empty()) from.Materialize();
  const uint32_t entry = from.entries.At(static_cast<size_t>(index));
  if (!(entry & kSideFlag) && &from != &to && to.entries.Count() == 0) {
    if (to.Count() >= size_t{INT32_MAX}) throw std::bad_alloc();
    // The line's end is known when GetAscii or Get just looked at it.
    const FileBytes& bytes = *from.file;
    const size_t end = EndOfLine(bytes, entry);
    to.AppendRun(bytes, entry, bytes.AfterBreak(end));
    return;
  }
  Append(source.Get(index));
}

void TStringList::AppendLinesOf(const TStringList& source, int32_t from, int32_t to) {
  int32_t index = from;
  store_->newFileBits &= source.store_->newFileBits;
  Store& in = *source.store_;
  Store& out = *store_;
  // All but the last line in one go where they are file lines that fill the
  // file's bytes between the first one's start and the last one's, each with
  // its CR LF: file lines keep the file's order, so exactly that many breaks
  // there mean no line of the file between them is missing.
  if (from >= 0 && to - from >= 3 && to <= source.Count() && &in != &out && out.entries.Count() == 0 &&
      out.Count() + static_cast<size_t>(to - from) < size_t{INT32_MAX}) {
    if (!in.pieces.empty()) in.Materialize();
    const size_t last = static_cast<size_t>(to - 1);
    uint32_t sides = 0;
    in.entries.ForEachIn(static_cast<size_t>(from), last + 1, [&sides](uint32_t entry) { sides |= entry; });
    if (!(sides & kSideFlag)) {
      const size_t begin = in.entries.At(static_cast<size_t>(from));
      const size_t end = in.entries.At(last);
      const size_t lines = last - static_cast<size_t>(from);
      if (in.file->CrLfLines(begin, end, lines)) {
        out.AppendRun(*in.file, begin, end, static_cast<uint32_t>(lines));
        index = to - 1;
      }
    }
  }
  for (; index < to; ++index) AppendLineOf(source, index);
}

void TStringList::Put(int32_t index, const Text& text) {
  if (index < 0 || index >= Count()) ThrowIndexFailure(index, Count() - 1);
  if (!store_->pieces.empty()) store_->Materialize();
  store_->Assign(static_cast<size_t>(index), text);
}

void TStringList::PutIndented(int32_t index, int32_t spaces) {
  if (index < 0 || index >= Count()) ThrowIndexFailure(index, Count() - 1);
  if (!store_->pieces.empty()) store_->Materialize();
  Store& store = *store_;
  const uint32_t entry = store.entries.At(static_cast<size_t>(index));
  if (!(entry & kSideFlag) && store.file->AsciiAsItIs() && spaces >= 0 &&
      static_cast<size_t>(spaces) <= SideStore::kLongestOwn) {
    // In these encodings a blank is one byte up to 0x20, and no byte of any
    // other character is.
    const FileBytes& file = *store.file;
    const std::string_view bytes =
        TrimmedAscii(std::string_view(file.block.data + entry, EndOfLine(file, entry) - entry));
    const size_t start = static_cast<size_t>(bytes.data() - file.block.data);
    if (bytes.size() < kShortestRun) {
      // Short: a copy, and a short text that recurs shares one record; the
      // same bytes at the same indent as last time need not even be decoded.
      Store::ShortIndented& last = store.lastShortIndented;
      if (last.spaces != spaces || last.bytes != bytes) {
        Text& text = store.narrowing;
        text.assign(static_cast<size_t>(spaces), u' ');
        file.AppendRange(start, bytes.size(), text);
        last.record = store.side.Add(text);
        last.spaces = spaces;
        last.bytes.assign(bytes);
      }
      store.entries.Set(static_cast<size_t>(index), kSideFlag | last.record);
      return;
    }
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    const uint32_t record = static_cast<uint32_t>(spaces) <= SideStore::kMostIndent
                                ? store.side.AddIndented(static_cast<uint32_t>(spaces), static_cast<uint32_t>(start), size)
                                : store.side.AddWithRun(RepeatChar(u' ', spaces), false, static_cast<uint32_t>(start), size);
    store.entries.Set(static_cast<size_t>(index), kSideFlag | record);
    return;
  }
  Text line;
  store.LineText(static_cast<size_t>(index), line);
  store.Assign(static_cast<size_t>(index), RepeatChar(u' ', spaces) + TrimBlanks(line));
}

void TStringList::PutDeleting(int32_t index, int32_t start, int32_t count) {
  if (index < 0 || index >= Count()) ThrowIndexFailure(index, Count() - 1);
  if (!store_->pieces.empty()) store_->Materialize();
  Store& store = *store_;
  const uint32_t entry = store.entries.At(static_cast<size_t>(index));
  if (!(entry & kSideFlag) && store.file->AsciiAsItIs() && start > static_cast<int32_t>(kShortestRun) && count > 0) {
    // Where the bytes up to the deleted units are ASCII, a unit is a byte:
    // the line becomes the run of bytes in front and a copy of the rest.
    const FileBytes& file = *store.file;
    const size_t end = EndOfLine(file, entry);
    const size_t head = static_cast<size_t>(start) - 1;
    const size_t gone = std::min(static_cast<size_t>(count), end - entry - std::min(end - entry, head));
    // Mostly the whole line is ASCII, and the rest is the ">" of a "/>".
    const bool allAscii = IsAsciiOnly(std::string_view(file.block.data + entry, end - entry));
    if (gone > 0 && end - (entry + head + gone) <= SideStore::kLongestOwn &&
        (allAscii || IsAsciiOnly(std::string_view(file.block.data + entry, head + gone)))) {
      Text& rest = store.narrowing;
      rest.clear();
      const std::string_view restBytes(file.block.data + entry + head + gone, end - (entry + head + gone));
      if (allAscii) {
        // Each byte is its unit.
        rest.resize(restBytes.size());
        for (size_t k = 0; k < restBytes.size(); ++k) rest[k] = static_cast<unsigned char>(restBytes[k]);
      } else {
        file.AppendRange(entry + head + gone, restBytes.size(), rest);
      }
      const uint32_t record = store.side.AddWithRun(rest, true, entry, static_cast<uint32_t>(head));
      store.entries.Set(static_cast<size_t>(index), kSideFlag | record);
      return;
    }
  }
  Text line;
  store.LineText(static_cast<size_t>(index), line);
  DeleteRun(line, start, count);
  store.Assign(static_cast<size_t>(index), line);
}

void TStringList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) ThrowIndexFailure(index, Count() - 1);
  if (!store_->pieces.empty()) store_->Materialize();
  store_->entries.Erase(static_cast<size_t>(index));
}

void TStringList::Insert(int32_t index, const Text& text) {
  if (index < 0 || index > Count()) ThrowIndexFailure(index, Count());
  if (Count() == INT32_MAX) throw std::bad_alloc();
  if (!store_->pieces.empty()) store_->Materialize();
  const uint32_t entry = kSideFlag | store_->side.Add(text);
  store_->entries.Insert(static_cast<size_t>(index), entry);
}

void TStringList::Append(const Text& text) { store_->AppendLine(text); }

void TStringList::Clear() {
  store_->ClearLines();
  store_->file.reset();
}

void TStringList::LoadFromFile(const Text& fileName) {
  platform::ReadResult read = platform::ReadWholeFile(fileName);
  LargeBlock bytes(read.data, read.size);
  if (read.tooLarge) throw EFOpenError(OpenFailureText(fileName, kTooLarge));
  if (read.changedWhileRead) throw EFOpenError(OpenFailureText(fileName, kCutShort));
  if (!read.result.ok) throw EFOpenError(OpenFailureText(fileName, read.result.reason));

  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data);
  const size_t size = bytes.size;
  auto startsWith = [&](std::initializer_list<unsigned char> mark) {
    return size >= mark.size() && std::equal(mark.begin(), mark.end(), data);
  };
  Encoding encoding = Encoding::Ansi;
  size_t begin = 0;
  if (startsWith({0xEF, 0xBB, 0xBF})) {
    encoding = Encoding::Utf8;
    begin = 3;
  } else if (startsWith({0xFF, 0xFE})) {
    encoding = Encoding::Utf16Le;
    begin = 2;
  } else if (startsWith({0xFE, 0xFF})) {
    encoding = Encoding::Utf16Be;
    begin = 2;
  }

  size_t end = size;
  const bool utf16 = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
  const bool bigEndian = encoding == Encoding::Utf16Be;
  if (encoding == Encoding::Utf8 && !code_pages::IsWellFormedUtf8(bytes.data + begin, end - begin)) {
    throw EEncodingError(kEncodingMessage);
  }
  if (utf16) {
    if (end - begin == 1) throw EEncodingError(kEncodingMessage);
    end = begin + ((end - begin) & ~size_t{1});
  }

  // One pass over the bytes.
  const size_t content = end - begin;

  // A large file is split as two halves, the second on a thread of its own:
  // most of a split's time is the first touch of each page of the file, and
  // two threads pay it side by side. The second half starts with a line.
  constexpr size_t kHalvesFrom = size_t{4} << 20;
  size_t second = end;
  if (content >= kHalvesFrom) {
    const size_t middle = begin + (content / 2 & ~size_t{1});
    const size_t lineEnd = utf16 ? FindUnitBreak(data, middle, end, bigEndian) : FindByteBreak(data, middle, end);
    second = AfterBreakAt(data, lineEnd, end, utf16, bigEndian);
  }
  auto first = std::make_unique<EntryFill>();
  auto after = std::make_unique<EntryFill>();
  WorkBeside later([&] { FillEntries(data, second, end, utf16, bigEndian, *after); });
  if (second < end) later.Start();
  FillEntries(data, begin, second, utf16, bigEndian, *first);
  later.Join();
  const size_t lines = first->Count() + after->Count();
  if (lines > size_t{INT32_MAX}) throw EFOpenError(OpenFailureText(fileName, kTooLarge));
  const size_t afterCount = after->CloseAsBack();
  first->pool.Absorb(after->pool);

  auto file = std::make_shared<FileBytes>();
  file->block.Swap(bytes);
  file->contentEnd = end;
  file->encoding = encoding;
  file->ansiCodePage = platform::AnsiCodePage();

  // Nothing below fails: the document changes only now.
  Store& store = *store_;
  store.ClearLines();
  store.file = std::move(file);
  store.loaded = true;
  store.encoding = encoding;
  store.newFileBits = read.permissions;
  store.entries.Adopt(*first, *after, afterCount);
}

void TStringList::SaveToFile(const Text& fileName) const {
  const Store& store = *store_;
  const Encoding encoding = store.SaveEncoding();
  const uint32_t codePage = platform::AnsiCodePage();
  // A long document is written by two threads side by side.
  if (store.SavesBeside(encoding, codePage) && store.SaveInTwo(fileName, encoding, codePage)) return;
  store.SaveAlone(fileName, encoding, codePage);
}

void TStringList::Store::SaveAlone(const Text& fileName, Encoding encoding, uint32_t codePage) const {
  platform::SaveStream stream;
  const platform::Result opened = stream.Open(fileName, newFileBits);
  if (!opened.ok) throw EFCreateError(CreateFailureText(fileName, opened.reason));
  ChunkWriter out(&stream);
  LineWriter writer(out, encoding, codePage);
  writer.Mark();
  WriteLines(writer, 0, entries.Count());
  for (const Piece& piece : pieces) {
    if (piece.tag & kSideFlag) {
      writer.Record(side.Get(piece.tag & kValueMask), file.get());
      continue;
    }
    const FileBytes& source = *sources[piece.tag];
    if (writer.TakesAsItIs(source) && source.CrLfLines(piece.start, piece.after, piece.lines)) {
      writer.FileRange(source, piece.start, piece.after);
      continue;
    }
    source.Split(piece.start, piece.after,
                 [&](size_t offset, size_t lineEnd) { writer.FileLine(source, offset, lineEnd); });
  }
  writer.Flush();
  out.Flush();
  if (!stream.Commit().ok) throw EWriteError(kWriteMessage);
}

// The first lines are written here, from the start of the file; the thread
// beside first finds how many bytes they make and writes the rest after
// them. Finding a line's size costs a fraction of making it, so the first
// part is the larger. False, with nothing saved, should the first part come
// out at another size than was found.
bool TStringList::Store::SaveInTwo(const Text& fileName, Encoding encoding, uint32_t codePage) const {
  platform::SaveStream stream;
  const platform::Result opened = stream.Open(fileName, newFileBits);
  if (!opened.ok) throw EFCreateError(CreateFailureText(fileName, opened.reason));
  const size_t count = entries.Count();
  const size_t split = count / 16 * 11;

  // The thread beside: the size of the first part, then the rest after it.
  uint64_t firstSize = 0;
  WorkBeside later([&] {
    ChunkWriter counter(nullptr);
    LineWriter sizes(counter, encoding, codePage);
    firstSize = sizes.SizeOfMark() + SizeOfLines(sizes, 0, split);
    ChunkWriter rest(&stream, static_cast<int64_t>(firstSize));
    LineWriter writer(rest, encoding, codePage);
    WriteLines(writer, split, count);
    writer.Flush();
    rest.Flush();
  });
  later.Start();
  ChunkWriter out(&stream);
  LineWriter writer(out, encoding, codePage);
  writer.Mark();
  WriteLines(writer, 0, split);
  writer.Flush();
  out.Flush();
  later.Join();
  if (out.Total() != firstSize) return false;
  if (!stream.Commit().ok) throw EWriteError(kWriteMessage);
  return true;
}
