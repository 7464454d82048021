// LineRecords: the records of stored lines, the lines a program put, inserted
// or appended as text.
//
// A record holds a text of its own, one byte per unit when every unit is
// below U+0100, else two, padded to whole words; a record made from a line
// of the file may also name a run of the file's bytes that the line keeps
// (its beginning or its end), so a re-indented line costs little more than
// its indent. Records never change once written (a Put makes a new one), so
// one record may stand for many lines.
//
//   Add(u"</a>") twice                 ->  the same record
//   AddWithRun(u"  ", false, 40, 12)   ->  "  " then the file's bytes 40..51
//   AddIndented(4, 40, 12)             ->  4 blanks then bytes 40..51, in two words
//
// Records are addressed by a 31-bit word index: slot (index >> slot shift),
// word within it. The chunks of memory cover one or more slots and are kept
// after Clear, so a document that is cleared and refilled writes into
// memory it already has. Adding raises std::bad_alloc without memory or
// beyond 2^31 words; nothing else fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tuning.h"
#include "text.h"

namespace line_document {

class LineRecords {
 public:
  // The sizes of chunks, slots and the dedupe come from tuning, for the
  // records' whole life.
  explicit LineRecords(const Tuning& tuning);
  LineRecords(const LineRecords&) = delete;
  LineRecords& operator=(const LineRecords&) = delete;
  ~LineRecords();

  // A stored line: its own units (data, length, wide), and for a record
  // that keeps part of a file line, that run of the file's bytes, before or
  // after the own units.
  struct Record {
    bool wide;
    size_t length;
    const char* data;
    bool hasRun;
    bool runFirst;
    uint32_t runStart;
    uint32_t runSize;
  };

  // The longest own text a record with a run holds, and the most blanks of
  // an indented run.
  static constexpr size_t kLongestOwn = 0x7FFF;
  static constexpr uint32_t kMostIndent = 0xFE;

  // text as a record of its own; a short text stored before gets the record
  // it already has.
  uint32_t Add(TextView text);
  // own, then the file's bytes [runStart, runStart + runSize), or the run
  // first. own is at most kLongestOwn long.
  uint32_t AddWithRun(TextView own, bool runFirst, uint32_t runStart, uint32_t runSize);
  // spaces blanks, then the file's bytes [runStart, runStart + runSize): a
  // re-indented line, in two words (three for a run of a megabyte or more).
  // spaces is at most kMostIndent.
  uint32_t AddIndented(uint32_t spaces, uint32_t runStart, uint32_t runSize);

  Record Get(uint32_t index) const { return Read(Address(index)); }
  // Where the record lies. It stays there, as it is, until Clear or the
  // end of the records, so another thread may read it by its address
  // (following_save.h).
  const char* Address(uint32_t index) const {
    return slotBase_[index >> slotShift_] + (index & (slotWords_ - 1)) * 4;
  }
  static Record Read(const char* at);

  // The fewest units a record shares with a file line (changed_lines.h):
  // below it a copy costs no more.
  size_t ShortestSharedRun() const { return tuning_.shortestSharedRun; }

  // Every record goes; the memory stays for the next ones.
  void Clear();

 private:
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
  static constexpr size_t kUnused = ~size_t{0};
  struct Recent {
    size_t size = kUnused;  // of text, or kUnused
    Text text;
    uint32_t record = 0;
  };

  uint32_t Place(TextView text, const RunPart* run);
  // Room for words at the end of the current chunk; returns the index of
  // the first.
  uint32_t Reserve(size_t words, char*& at);
  void NextChunk(size_t words);
  void ForgetTexts();

  const Tuning tuning_;
  const size_t slotShift_;
  const size_t slotWords_;
  std::vector<Chunk> chunks_;
  std::vector<char*> slotBase_;
  size_t current_ = 0;
  size_t used_ = 0;
  // The dedupe: records of short texts by their hash, and the last few
  // texts, compared first as they are.
  std::vector<uint32_t> texts_;
  std::array<Recent, kRecentTexts> recent_;
  size_t nextRecent_ = 0;
};

}  // namespace line_document
