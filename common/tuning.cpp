/*
 * Builds a tuning in which every size is replaced by a tiny one; a field not assigned here would
 * keep its usual size.
 */
#include "tuning.h"

namespace line_document {

Tuning Tuning::Small() {
  Tuning small;
  // Blocks of 4 entries.
  small.indexBlockShift = 2;
  small.firstOpenEntries = 2;
  small.fewestChunkBlocks = 2;
  small.largestIndexChunk = 128;
  small.recordSlotShift = 4;
  small.firstRecordChunkWords = 8;
  small.largestRecordChunkWords = 64;
  small.dedupeSlots = 4;
  small.dedupeLongest = 8;
  small.shortestSharedRun = 2;
  small.writerChunk = 64;
  small.firstWriterBuffer = 16;
  small.scanBatch = 3;
  small.followingSaveLines = 1;
  small.followingBatch = 3;
  small.followingRing = 2;
  return small;
}

}  // namespace line_document
