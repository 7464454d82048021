// JoinedLines: where a document's index lost lines from between two of its
// file lines, so that the save knows which file lines still follow each
// other as they do in the file.
//
// A loaded document's file lines stand in the index in the file's order,
// each directly after the one before it in the file. An insert adds a
// stored line between two, a change makes a line stored; only a delete
// brings two lines together that were apart. Document::Delete notes the
// offset of a deleted file line, or, for a deleted stored line, that of the
// file line after it. So for file lines a, b directly after each other in
// the index (a before b, so a < b): when no note lies in (a, b], b is the
// line after a in the file, and the save writes the two as one stretch of
// the file's bytes without looking for a's end.
//
// The notes are ranges of offsets: a note near the last range (within
// kNear bytes) widens it, since an offset inside a range counts as noted,
// which is only ever safe. A walk that deletes at rising or falling indices
// so keeps a range for each stretch of deletes, however many.
//
//   Note(100), Note(180), Note(9000)    ->  [100, 180], [9000, 9000]
//   Between(50, 120) -> true (180's range reaches into it)
//   Between(200, 8000) -> false
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace line_document {

class JoinedLines {
 public:
  static constexpr uint32_t kNear = 1024;

  struct Range {
    uint32_t first;
    uint32_t last;
  };

  void Note(uint32_t offset) {
    if (!ranges_.empty() && offset >= ranges_.back().first && offset <= ranges_.back().last + kNear) {
      if (offset > ranges_.back().last) ranges_.back().last = offset;
      return;
    }
    NoteApart(offset);
  }
  void Clear() {
    ranges_.clear();
    sorted_ = true;
  }
  // Sorts the ranges and makes overlapping ones one, for Finder: the owner
  // settles, before a save or a reader.
  void Settle() {
    if (!sorted_) Sort();
  }

  // Answers for one walk over a settled JoinedLines, which must not change
  // meanwhile, asked at rising offsets. Without one (nullptr) every answer
  // is that a note may lie between.
  class Finder {
   public:
    explicit Finder(const JoinedLines* lines) : ranges_(lines ? &lines->ranges_ : nullptr) {}
    // Whether a note lies in (after, upTo], for after < upTo, each call's
    // after at least the last call's upTo.
    bool Between(uint32_t after, uint32_t upTo) {
      // Mostly the next range begins further on (the ranges before it
      // ended at or below an earlier after).
      if (upTo < nextFirst_) return false;
      if (ranges_ == nullptr) return true;
      return Look(after, upTo);
    }

   private:
    static constexpr size_t kUnstarted = ~size_t{0};
    bool Look(uint32_t after, uint32_t upTo);

    const std::vector<Range>* ranges_;
    size_t next_ = kUnstarted;  // the first range not wholly at or below the last after
    uint32_t nextFirst_ = 0;    // where it begins; none: above every offset
  };

 private:
  void NoteApart(uint32_t offset);
  void Sort();

  std::vector<Range> ranges_;  // sorted and apart while sorted_
  bool sorted_ = true;
};

}  // namespace line_document
