#include "line_document/line_index.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace line_document {

namespace {

// Makes sure a push_back cannot fail, growing the vector as push_back would.
template <typename T>
void RoomForOneMore(std::vector<T>& items) {
  if (items.size() == items.capacity()) items.reserve(std::max<size_t>(16, items.capacity() * 2));
}

}  // namespace

// ---------------------------------------------------------------------------
// Blocks

uint32_t* LineIndex::BlockPool::Take() {
  if (free_ != nullptr) {
    uint32_t* block = free_;
    std::memcpy(&free_, block, sizeof free_);
    return block;
  }
  if (unused_ == unusedEnd_) {
    if (inUse_ == chunks_.size()) NewChunk();
    unused_ = chunks_[inUse_].data;
    unusedEnd_ = unused_ + chunks_[inUse_].size / blockBytes_ * blockBytes_;
    ++inUse_;
  }
  auto* block = reinterpret_cast<uint32_t*>(unused_);
  unused_ += blockBytes_;
  return block;
}

void LineIndex::BlockPool::Give(uint32_t* block) {
  std::memcpy(block, &free_, sizeof free_);
  free_ = block;
}

void LineIndex::BlockPool::Reset() {
  free_ = nullptr;
  unused_ = unusedEnd_ = nullptr;
  inUse_ = 0;
}

void LineIndex::BlockPool::NewChunk() {
  // Half of what the pool has so far, so the chunks stay few and the part of
  // the last one that no block uses stays small (tuning.h); whole huge pages
  // from 2 MB on.
  constexpr size_t kHuge = size_t{2} << 20;
  size_t size = std::max(std::min(total_ / 2, largestChunk_), fewestBlocks_ * blockBytes_);
  if (size >= kHuge) size = (size + kHuge - 1) / kHuge * kHuge;
  RoomForOneMore(chunks_);
  chunks_.push_back(LargeBlock::Allocate(size));
  total_ += size;
}

// ---------------------------------------------------------------------------
// The index

LineIndex::LineIndex(const Tuning& tuning)
    : shift_(tuning.indexBlockShift),
      block_(size_t{1} << shift_),
      mask_(block_ - 1),
      room_(std::clamp<size_t>(tuning.firstOpenEntries, 1, 2 * block_)),
      openEntries_(new uint32_t[room_]),
      scratch_(room_ == 2 * block_ ? new uint32_t[room_ + block_] : nullptr),
      pool_(std::make_unique<BlockPool>(block_ * 4, tuning.fewestChunkBlocks, tuning.largestIndexChunk)) {}

LineIndex::LineIndex(LineIndex&&) noexcept = default;
LineIndex& LineIndex::operator=(LineIndex&&) noexcept = default;
LineIndex::~LineIndex() = default;  // the pool's chunks go with it

void LineIndex::Insert(size_t index, uint32_t entry) {
  if (Count() >= size_t{UINT32_MAX}) throw std::bad_alloc();
  OpenAt(index, true);
  size_t at = index - frontCount_;
  if (open_ == room_ && room_ < 2 * block_) Grow();
  if (open_ == room_) {
    // Full, so without a gap: a block's worth goes to the blocks on the side
    // away from the insert.
    if (at >= block_) {
      RoomForOneMore(front_);
      front_.push_back(Pack(openEntries_.get()));
      frontCount_ += block_;
      std::memmove(openEntries_.get(), openEntries_.get() + block_, (room_ - block_) * 4);
      at -= block_;
    } else {
      RoomForOneMore(back_);
      back_.push_back(Pack(openEntries_.get() + block_));
      backCount_ += block_;
    }
    open_ -= block_;
    gap_ = open_;
  }
  MoveGap(at);
  openEntries_[gap_++] = entry;
  ++open_;
}

void LineIndex::Erase(size_t index) {
  OpenAt(index, false);
  MoveGap(index - frontCount_);
  --open_;  // the entry after the gap joins it
}

void LineIndex::Clear() {
  front_.clear();
  frontCount_ = 0;
  back_.clear();
  backCount_ = 0;
  open_ = 0;
  gap_ = 0;
  pool_->Reset();
}

// Twice the room for the open entries, up to two blocks; with two blocks,
// the scratch room that moving the stretch needs. Raises std::bad_alloc
// with the index as it was.
void LineIndex::Grow() {
  const size_t room = std::min(2 * room_, 2 * block_);
  std::unique_ptr<uint32_t[]> entries(new uint32_t[room]);
  std::unique_ptr<uint32_t[]> scratch(room == 2 * block_ ? new uint32_t[room + block_] : nullptr);
  CopyOpen(entries.get());
  openEntries_ = std::move(entries);
  if (scratch) scratch_ = std::move(scratch);
  room_ = room;
  gap_ = open_;
}

void LineIndex::MoveGap(size_t k) {
  uint32_t* open = openEntries_.get();
  const size_t gapSize = room_ - open_;
  if (k < gap_) {
    std::memmove(open + k + gapSize, open + k, (gap_ - k) * 4);
  } else if (k > gap_) {
    std::memmove(open + gap_, open + gap_ + gapSize, (k - gap_) * 4);
  }
  gap_ = k;
}

// Moves the open stretch to index: after it, index lies in the stretch, or
// at its end for an insert. Each step takes in the block next to the
// stretch, and gives a block's worth to the other side when the stretch
// would hold more than its room.
void LineIndex::OpenAt(size_t index, bool atEnd) {
  for (;;) {
    if (index < frontCount_) {
      StepBack();
    } else if (index > frontCount_ + open_ || (!atEnd && index == frontCount_ + open_)) {
      StepOn();
    } else {
      return;
    }
  }
}

void LineIndex::CopyOpen(uint32_t* to) const {
  std::memcpy(to, openEntries_.get(), gap_ * 4);
  std::memcpy(to + gap_, openEntries_.get() + gap_ + (room_ - open_), (open_ - gap_) * 4);
}

uint32_t* LineIndex::Pack(const uint32_t* from) {
  uint32_t* block = pool_->Take();
  std::memcpy(block, from, block_ * 4);
  return block;
}

// Nothing below fails once a block is packed; the open entries end with
// their gap.
void LineIndex::StepBack() {
  uint32_t* all = scratch_.get();
  std::memcpy(all, front_.back(), block_ * 4);
  CopyOpen(all + block_);
  size_t total = block_ + open_;
  if (total > room_) {
    RoomForOneMore(back_);
    back_.push_back(Pack(all + open_));
    backCount_ += block_;
    total -= block_;
  }
  std::memcpy(openEntries_.get(), all, total * 4);
  open_ = total;
  gap_ = total;
  pool_->Give(front_.back());
  front_.pop_back();
  frontCount_ -= block_;
}

void LineIndex::StepOn() {
  const size_t next = NextBlockCount();
  uint32_t* all = scratch_.get();
  CopyOpen(all);
  std::memcpy(all + open_, back_.back(), next * 4);
  size_t total = open_ + next;
  size_t from = 0;
  if (total > room_) {
    RoomForOneMore(front_);
    front_.push_back(Pack(all));
    frontCount_ += block_;
    from = block_;
    total -= block_;
  }
  std::memcpy(openEntries_.get(), all + from, total * 4);
  open_ = total;
  gap_ = total;
  pool_->Give(back_.back());
  back_.pop_back();
  backCount_ -= next;
}

}  // namespace line_document
