#include "line_document/line_records.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "line_document/large_block.h"

namespace line_document {

namespace {

constexpr uint32_t kWideFlag = 0x80000000u;
constexpr uint32_t kValueMask = 0x7FFFFFFFu;
// The first word of a record with a run, and of an indented run (with its
// count of blanks in the low byte, and for a short run its size above
// them); no plain text is that long and wide.
constexpr uint32_t kRunMarker = 0xFFFFFFFFu;
constexpr uint32_t kIndentMarker = 0xFFFFFF00u;
constexpr uint32_t kShortIndentMarker = 0xF0000000u;
constexpr uint32_t kLongestShortRun = 0x0FFFFEu;
constexpr size_t kLongestText = kShortIndentMarker & kValueMask;
constexpr uint32_t kNoRecord = 0xFFFFFFFFu;
// Word indices are 31 bits.
constexpr size_t kAllWords = size_t{kValueMask} + 1;

// The blanks of every indented run.
constexpr std::array<char, LineRecords::kMostIndent> kBlanks = [] {
  std::array<char, LineRecords::kMostIndent> blanks{};
  blanks.fill(' ');
  return blanks;
}();

// Four units at a time: the texts are short, and a chain of one multiply
// per unit would cost more than the rest of an insert.
size_t Hash(TextView text) {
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

bool SameText(const LineRecords::Record& record, TextView text) {
  if (record.hasRun || record.length != text.size()) return false;
  if (record.wide) return std::memcmp(record.data, text.data(), text.size() * 2) == 0;
  const auto* narrow = reinterpret_cast<const unsigned char*>(record.data);
  for (size_t i = 0; i < text.size(); ++i) {
    if (narrow[i] != text[i]) return false;
  }
  return true;
}

bool IsWide(TextView text) {
  for (char16_t unit : text) {
    if (unit > 0xFF) return true;
  }
  return false;
}

size_t WordsFor(size_t length, bool wide, bool hasRun) {
  if (length >= kLongestText) throw std::bad_alloc();
  return (hasRun ? 4 : 1) + ((wide ? length * 2 : length) + 3) / 4;
}

}  // namespace

LineRecords::LineRecords(const Tuning& tuning)
    : tuning_(tuning), slotShift_(tuning_.recordSlotShift), slotWords_(size_t{1} << slotShift_) {
  ForgetTexts();
}

LineRecords::~LineRecords() {
  for (Chunk& chunk : chunks_) platform::FreeLarge(chunk.memory, chunk.words * 4);
}

// The last few texts are compared first, as they are: a walk that inserts
// the same closing lines again and again finds them there.
uint32_t LineRecords::Add(TextView text) {
  if (text.size() > tuning_.dedupeLongest) return Place(text, nullptr);
  for (const Recent& recent : recent_) {
    if (recent.size == text.size() && std::memcmp(recent.text.data(), text.data(), text.size() * 2) == 0) {
      return recent.record;
    }
  }
  uint32_t& known = texts_[Hash(text) % texts_.size()];
  if (known == kNoRecord || !SameText(Get(known), text)) known = Place(text, nullptr);
  Recent& replaced = recent_[nextRecent_++ % kRecentTexts];
  replaced.text.assign(text);
  replaced.size = text.size();
  replaced.record = known;
  return known;
}

uint32_t LineRecords::AddWithRun(TextView own, bool runFirst, uint32_t runStart, uint32_t runSize) {
  const RunPart run = {runFirst, runStart, runSize};
  return Place(own, &run);
}

uint32_t LineRecords::AddIndented(uint32_t spaces, uint32_t runStart, uint32_t runSize) {
  const bool shortRun = runSize <= kLongestShortRun;
  const size_t size = shortRun ? 2 : 3;
  char* at = nullptr;
  const uint32_t index = Reserve(size, at);
  const uint32_t words[3] = {shortRun ? kShortIndentMarker | runSize << 8 | spaces : kIndentMarker | spaces, runStart,
                             runSize};
  std::memcpy(at, words, size * 4);
  return index;
}

void LineRecords::Clear() {
  current_ = 0;
  used_ = 0;
  ForgetTexts();
}

void LineRecords::ForgetTexts() {
  texts_.assign(tuning_.dedupeSlots, kNoRecord);
  for (Recent& recent : recent_) recent.size = kUnused;
}

//   plain:     [wide | length] units
//   with run:  [marker] [length | wide << 15 | runFirst << 16] [start] [size] units
uint32_t LineRecords::Place(TextView text, const RunPart* run) {
  const bool wide = IsWide(text);
  char* at = nullptr;
  const uint32_t index = Reserve(WordsFor(text.size(), wide, run != nullptr), at);
  if (run != nullptr) {
    const uint32_t header = static_cast<uint32_t>(text.size()) | (wide ? 1u << 15 : 0) | (run->first ? 1u << 16 : 0);
    const uint32_t words4[4] = {kRunMarker, header, run->start, run->size};
    std::memcpy(at, words4, 16);
    at += 16;
  } else {
    const uint32_t header = static_cast<uint32_t>(text.size()) | (wide ? kWideFlag : 0);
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

LineRecords::Record LineRecords::Read(const char* at) {
  uint32_t header;
  std::memcpy(&header, at, 4);
  if (header < kShortIndentMarker) return {(header & kWideFlag) != 0, header & kValueMask, at + 4, false, false, 0, 0};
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

uint32_t LineRecords::Reserve(size_t words, char*& at) {
  if (chunks_.empty() || used_ + words > chunks_[current_].words) NextChunk(words);
  const Chunk& chunk = chunks_[current_];
  const uint32_t index = static_cast<uint32_t>(size_t{chunk.firstSlot} * slotWords_ + used_);
  at = chunk.memory + used_ * 4;
  used_ += words;
  return index;
}

// Moves to the next chunk that holds words: a kept one when it is large
// enough, else a new one in its place (chunks past the current one are
// unused, so they can go).
void LineRecords::NextChunk(size_t words) {
  const size_t next = chunks_.empty() ? 0 : current_ + 1;
  if (next < chunks_.size() && chunks_[next].words >= words) {
    current_ = next;
    used_ = 0;
    return;
  }
  const size_t grown = chunks_.empty() ? tuning_.firstRecordChunkWords
                                       : std::min(tuning_.largestRecordChunkWords, chunks_.back().words * 2);
  while (chunks_.size() > next) {
    platform::FreeLarge(chunks_.back().memory, chunks_.back().words * 4);
    chunks_.pop_back();
  }
  const size_t size = std::max(words, grown);
  const size_t firstSlot = next == 0 ? 0 : size_t{chunks_[next - 1].firstSlot} + chunks_[next - 1].slots;
  const size_t slots = (size + slotWords_ - 1) / slotWords_;
  if ((firstSlot + slots) * slotWords_ > kAllWords) throw std::bad_alloc();
  chunks_.reserve(chunks_.size() + 1);
  if (slotBase_.size() < firstSlot + slots) slotBase_.resize(firstSlot + slots);
  LargeBlock block = LargeBlock::Allocate(size * 4);
  for (size_t s = 0; s < slots; ++s) slotBase_[firstSlot + s] = block.data + s * slotWords_ * 4;
  chunks_.push_back({block.data, size, static_cast<uint32_t>(firstSlot), static_cast<uint32_t>(slots)});
  block.data = nullptr;
  current_ = next;
  used_ = 0;
}

}  // namespace line_document
