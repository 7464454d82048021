// CopiedLines: lines copied from other documents by reference. A document
// that AppendLineOf and AppendLinesOf filled (a part list copied out of a
// large file) holds its lines as pieces: runs of the lines of a file's
// bytes, kept as that stretch of bytes, and single stored records between
// them. Pieces pay only while runs make them up; any other operation turns
// them into entries of the index (the document's Materialize).
//
//   AppendRun(file, 0, 10, 2), AppendRun(file, 10, 15, 1)  ->  one piece of 3 lines
//   AppendRun(file, 0, 10, 2), AppendRecord(r)             ->  two pieces
//
// Appending raises std::bad_alloc without memory, and the pieces are then
// as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "line_document/file_bytes.h"
#include "line_document/line_index.h"

namespace line_document {

class CopiedLines {
 public:
  size_t Count() const { return lines_; }
  bool Empty() const { return pieces_.empty(); }
  bool EndsWithRecord() const { return !pieces_.empty() && pieces_.back().record; }

  // The `lines` lines that make up the bytes [offset, after) of file.
  void AppendRun(const FileBytes& file, size_t offset, size_t after, uint32_t lines);
  // One stored line.
  void AppendRecord(uint32_t record);
  void Clear();

  // In order: onRun(file, begin, end, lines) for a run, onRecord(record)
  // for a stored line.
  template <typename OnRun, typename OnRecord>
  void ForEach(OnRun onRun, OnRecord onRecord) const {
    for (const Piece& piece : pieces_) {
      if (piece.record) {
        onRecord(piece.value);
      } else {
        onRun(*sources_[piece.value], size_t{piece.start}, size_t{piece.after}, piece.lines);
      }
    }
  }

 private:
  struct Piece {
    uint32_t start;  // a run: the bytes [start, after) of the source
    uint32_t after;
    uint32_t lines;
    uint32_t value;  // the record, or the source's place in sources_
    bool record;
  };
  std::vector<Piece> pieces_;
  std::vector<std::shared_ptr<const FileBytes>> sources_;
  size_t lines_ = 0;
};

// How many of the file lines from..to-1 of entries (each a line start of
// file, all below 2^31) can go into a copy as one run: to-1-from when lines
// from .. to-2 are file lines that follow each other there, each ended by a
// CR LF, else 0. The last line is left for the caller, since its break may
// be another. A run needs three lines or more to pay.
//
//   "A\r\nB\r\nC\n" lines 0..2   ->  2 (A and B; C on its own)
//   "A\r\nB\nC\r\n" lines 0..2   ->  0
size_t LinesInOneRun(const LineIndex& entries, const FileBytes& file, size_t from, size_t to);

}  // namespace line_document
