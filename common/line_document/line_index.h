// LineIndex: the document's list of 32-bit line entries, with an open
// stretch where edits go.
//
// The entries sit in blocks of 2^indexBlockShift (tuning.h), so a line's
// block is found by division, around an open stretch of up to two blocks of
// entries with a gap in it:
//
//   front blocks (full)  |  open stretch: before gap, gap, after gap  |  back blocks
//
// An insert or delete moves the stretch to its index a block at a time and
// the gap within the stretch, so it costs the distance from the previous
// edit, and a walk that edits at rising indices stays linear.
//
//   Insert(Count(), e)  ->  appends
//   Insert(i > Count()) ->  not allowed (the document checks indices)
//   Erase(i)            ->  the entries after i move up by one
//
// Insert and PushBack raise std::bad_alloc without memory for a block or
// for the open stretch to grow, and the index is then as it was; nothing
// else fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "line_document/large_block.h"
#include "tuning.h"

namespace line_document {

// What an entry means to the document:
//
//   bit 31 clear  ->  a line of the loaded file, starting at that byte offset
//                     and running to the next CR or LF (or the content's end)
//   bit 31 set    ->  a stored line, the record of that index (line_records.h)
constexpr uint32_t kRecordEntry = 0x80000000u;
constexpr uint32_t kEntryValue = 0x7FFFFFFFu;

class LineIndex {
 public:
  // The sizes of blocks, of the open stretch and of the chunks of memory
  // come from tuning, for the index's whole life.
  explicit LineIndex(const Tuning& tuning);
  LineIndex(LineIndex&&) noexcept;
  LineIndex& operator=(LineIndex&&) noexcept;
  LineIndex(const LineIndex&) = delete;
  LineIndex& operator=(const LineIndex&) = delete;
  ~LineIndex();

  size_t Count() const { return frontCount_ + open_ + backCount_; }

  [[gnu::always_inline]] uint32_t At(size_t index) const {
    if (index < frontCount_) return front_[index >> shift_][index & mask_];
    index -= frontCount_;
    if (index < open_) return openEntries_[OpenPlace(index)];
    index -= open_;
    return back_[back_.size() - 1 - (index >> shift_)][index & mask_];
  }

  void Set(size_t index, uint32_t entry) {
    if (index < frontCount_) {
      front_[index >> shift_][index & mask_] = entry;
    } else if (index - frontCount_ < open_) {
      openEntries_[OpenPlace(index - frontCount_)] = entry;
    } else {
      index -= frontCount_ + open_;
      back_[back_.size() - 1 - (index >> shift_)][index & mask_] = entry;
    }
  }

  void Insert(size_t index, uint32_t entry);
  void Erase(size_t index);
  // Insert(Count(), entry), without moving anything while the stretch is at
  // the end (as when a file is loaded).
  void PushBack(uint32_t entry) {
    if (backCount_ == 0 && gap_ == open_ && open_ < room_) {
      openEntries_[open_++] = entry;
      gap_ = open_;
      return;
    }
    Insert(Count(), entry);
  }
  // Every entry goes; the memory for blocks stays for the next ones.
  void Clear();

  // fn(entry) for the entries from..to-1 in order.
  template <typename Fn>
  void ForEachIn(size_t from, size_t to, Fn fn) const {
    size_t index = from;
    for (; index < to && index < frontCount_; index = (index | mask_) + 1) {
      const uint32_t* block = front_[index >> shift_];
      const size_t until = std::min(block_, (index & mask_) + (to - index));
      for (size_t k = index & mask_; k < until; ++k) fn(block[k]);
    }
    for (; index < to && index < frontCount_ + open_; ++index) fn(openEntries_[OpenPlace(index - frontCount_)]);
    while (index < to) {
      const size_t inBack = index - frontCount_ - open_;
      const uint32_t* block = back_[back_.size() - 1 - (inBack >> shift_)];
      const size_t k = inBack & mask_;
      const size_t until = std::min(block_, k + (to - index));
      for (size_t j = k; j < until; ++j) fn(block[j]);
      index += until - k;
    }
  }

 private:
  // Blocks of one size, cut from chunks that grow with the index. A block
  // given back keeps the next free one in its first bytes, so giving back
  // never allocates.
  class BlockPool {
   public:
    BlockPool(size_t blockBytes, size_t fewestBlocks, size_t largestChunk)
        : blockBytes_(blockBytes), fewestBlocks_(fewestBlocks), largestChunk_(largestChunk) {}
    uint32_t* Take();
    void Give(uint32_t* block);
    void Reset();  // every block free again; the chunks stay

   private:
    void NewChunk();

    size_t blockBytes_;
    size_t fewestBlocks_;  // in a chunk, at least
    size_t largestChunk_;  // bytes, at most, unless fewestBlocks_ take more
    std::vector<LargeBlock> chunks_;
    size_t inUse_ = 0;        // chunks that blocks were taken from
    char* unused_ = nullptr;  // the part of the last of them no block took yet
    char* unusedEnd_ = nullptr;
    uint32_t* free_ = nullptr;
    size_t total_ = 0;
  };

  // The open entries sit in a gap buffer of their own: those before gap_ at
  // the start of openEntries_, the rest at its end.
  size_t OpenPlace(size_t k) const { return k < gap_ ? k : k + (room_ - open_); }
  void Grow();
  void MoveGap(size_t k);
  void OpenAt(size_t index, bool atEnd);
  void CopyOpen(uint32_t* to) const;
  uint32_t* Pack(const uint32_t* from);
  void StepBack();
  void StepOn();
  // The entries of the block after the open ones: the last one may be short.
  size_t NextBlockCount() const { return back_.size() == 1 ? backCount_ : block_; }

  size_t shift_;
  size_t block_;  // entries in a block
  size_t mask_;
  size_t room_;   // the open stretch's room: from firstOpenEntries (tuning.h) up to two blocks
  std::vector<uint32_t*> front_;  // full blocks, in order
  size_t frontCount_ = 0;         // entries in front_
  std::vector<uint32_t*> back_;   // the blocks after the open entries, the last first; only it may be short
  size_t backCount_ = 0;          // entries in back_
  size_t open_ = 0;
  size_t gap_ = 0;
  std::unique_ptr<uint32_t[]> openEntries_;  // room_ entries
  std::unique_ptr<uint32_t[]> scratch_;      // room_ + block_ entries, from two blocks of room on
  std::unique_ptr<BlockPool> pool_;
};

}  // namespace line_document
