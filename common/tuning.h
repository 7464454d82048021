// The line document's tuning: every size the line document (TStringList
// and the parts in common/line_document/) chooses for speed or memory, in
// one place, with what it was measured to gain. None of them changes what a
// document holds or saves; they decide which path a line takes and how
// large the pieces of memory are.
//
// A document takes its tuning when it is made and keeps it for its whole
// life, and so does each of its parts: the usual sizes unless it is given
// others. Tests and fuzz targets give theirs small ones, so every path (a
// stretch of the index that moves block by block, record chunks that fill
// and follow each other, batches of a scan, lines that go out in slices)
// runs on inputs of a few hundred bytes:
//
//   TStringList list(line_document::Tuning::Small());
//
// Programs never set it. At the end stand the sizes of what reads and
// writes a document's lines beside it: the line window (line_window.h) and
// the save's own (common/posix/), which are fixed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace line_document {

struct Tuning {
  // The index of line entries (line_index.h) keeps its entries in blocks of
  // 2^indexBlockShift, with an open stretch of up to two blocks where edits
  // go; an insert or delete costs the distance from the previous edit.
  // Gain: vasto deletes 100,000 lines at rising indices of a document of
  // 15 million lines in linear time; a plain array moves the rest of the
  // lines at each delete. At least 1: a free block holds a pointer.
  size_t indexBlockShift = 9;
  // The open stretch's room starts at firstOpenEntries and doubles up to
  // two blocks as entries come, so a document of a few lines takes 64 bytes
  // for it rather than 10 KB (two blocks and the scratch to move them).
  // Gain: the sanitizer build's fold test of 120,000 small documents 3.7 s
  // against 3.9 s.
  size_t firstOpenEntries = 16;
  // The blocks are cut from chunks of memory: each new chunk half as large
  // as the chunks so far, at least fewestChunkBlocks blocks and at most
  // largestIndexChunk bytes, so the chunks stay few and the unused end of
  // the last one small. Sizes of convenience (16 KB for a small document,
  // whole huge pages from 2 MB on); not measured one against another.
  size_t fewestChunkBlocks = 8;
  size_t largestIndexChunk = size_t{64} << 20;

  // Stored-line records (line_records.h) live in chunks of memory that start
  // at firstRecordChunkWords 4-byte words and double up to
  // largestRecordChunkWords, addressed through slots of 2^recordSlotShift
  // words. Sizes of convenience (few chunks, little unused memory at the
  // end); not measured one against another.
  size_t recordSlotShift = 18;
  size_t firstRecordChunkWords = 4096;
  size_t largestRecordChunkWords = size_t{1} << 20;

  // The text dedupe: a short stored text (up to dedupeLongest units) that is
  // stored again gets the record it already has, found through a table of
  // dedupeSlots. Gain: lumbrant on a 512 MB layout needs 148 MB less with it.
  size_t dedupeSlots = 1024;
  size_t dedupeLongest = 64;

  // A changed line of the file shares the part it keeps with the file's
  // bytes (a compact re-indented record, or a run in front of or after its
  // own text) from shortestSharedRun units on; below that a copy costs no
  // more. Gain, with the compact re-indented records: lumbrant on a 512 MB
  // layout 2.45 s and 735 MB, against 3.56 s and 827 MB with copies.
  size_t shortestSharedRun = 16;

  // The writer gathers bytes in a buffer of writerChunk bytes and encodes
  // text in slices of a quarter of it. A size of convenience: one system
  // write per megabyte.
  size_t writerChunk = size_t{1} << 20;
  // The writer's first buffer holds firstWriterBuffer bytes, each next one
  // twice as many up to writerChunk, so a small save takes a page, not a
  // megabyte. Gain: a 10-line document filled and saved in 21 us against
  // 135 us in the sanitizer build, which maps and unmaps a megabyte each
  // time; a large save writes a megabyte at a time after its first one,
  // with the same peak memory.
  size_t firstWriterBuffer = 4096;

  // ScanAscii hands lines to its caller scanBatch at a time. A size of
  // convenience: one call per thousand lines costs nothing measurable.
  size_t scanBatch = 1024;

  // A save beside an edit (following_save.h) starts for a document of
  // followingSaveLines lines or more; the lines go to its thread in batches
  // of followingBatch, at most followingRing batches ahead of it. Gain:
  // lumbrant on a 512 MB layout, warm, 1.9 s with it against 2.7 s without
  // (following_save.h has the other conditions). The sizes are of
  // convenience, not measured one against another: a file of fewer lines
  // (about 10 MB) takes a few tens of milliseconds either way, one
  // hand-over per 16,384 lines costs nothing beside them, and at most 4 MB
  // of lines are in flight.
  size_t followingSaveLines = size_t{1} << 18;
  size_t followingBatch = size_t{1} << 14;
  size_t followingRing = 16;

  // Sizes for tests and fuzz targets: every path on a few hundred bytes.
  static Tuning Small();
};

// The most recent stored texts the dedupe compares first, as they are (a
// walk that inserts the same closing lines again and again finds them
// there). A fixed size, already small.
constexpr size_t kRecentTexts = 4;

}  // namespace line_document

// How many lines a line window (line_window.h) holds: few enough calls of
// ScanAscii to cost nothing beside the lines, a byte a line of memory.
inline constexpr int32_t kLineWindow = int32_t{1} << 20;
// The window read in two halves from this many lines on: below it a thread
// costs more than half the lines take.
inline constexpr int32_t kSplitWindow = int32_t{1} << 16;

// While a save replaces a file (common/posix/save_steps.cpp), the disk
// starts on every kWriteBehind bytes written, so the flush at the commit
// waits for the last of them only. A size of convenience: a few system
// calls per hundred megabytes.
inline constexpr uint64_t kWriteBehind = uint64_t{8} << 20;
// A file made ahead (korbel's parts) starts the disk on its bytes once it
// holds this many, so the one flush of them all (syncfs) waits for the last
// few: korbel on 256 MB of 1 MB programs 0.105 s against 0.17 s (plain dd
// 0.055 s). A start per small file costs more than it saves: with every
// part started, 128 MB of 40 KB programs took 0.19 s against 0.14 s, 32 MB
// of 1 KB ones 1.1 s against 0.6 s.
inline constexpr uint64_t kAheadWriteBehind = uint64_t{256} << 10;

// A file changed just before its load is hashed (content_hash.h) this many
// bytes at a time as it is read, and again under the save's lock: a piece
// is still in the core's cache (1 MB of L2 here) when it is hashed.
inline constexpr size_t kHashedReadPiece = size_t{256} << 10;
// The save's hash of such a file of kHashedBesideFrom bytes or more is made
// on a thread of its own while the new file is written (save_protocol.h);
// a smaller one is hashed at once, where a thread's start and end would
// cost more than the hash. A size of convenience: here the read and hash
// of 1 MB take about 85 us, a thread's start and end about 45 us.
inline constexpr uint64_t kHashedBesideFrom = uint64_t{1} << 20;
