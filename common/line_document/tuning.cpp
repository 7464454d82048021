/*
 * Keeps the sizes in force in one variable that CurrentTuning returns by reference, so a caller
 * needing the old values after SetTuning must copy them first.
 */
#include "line_document/tuning.h"

namespace line_document {

namespace {
Tuning gTuning;
}  // namespace

Tuning Tuning::Small() {
  Tuning small;
  small.indexBlockShift = 2;
  small.firstOpenEntries = 2;
  small.recordSlotShift = 4;
  small.firstRecordChunkWords = 8;
  small.largestRecordChunkWords = 64;
  small.dedupeSlots = 4;
  small.dedupeLongest = 8;
  small.shortestSharedRun = 2;
  small.writerChunk = 64;
  // Buffers grow 16, 32, 64 bytes, with text slices of 16.
  small.firstWriterBuffer = 16;
  small.scanBatch = 3;
  small.followingSaveLines = 1;
  small.followingBatch = 3;
  small.followingRing = 2;
  return small;
}

const Tuning& CurrentTuning() { return gTuning; }

void SetTuning(const Tuning& tuning) { gTuning = tuning; }

}  // namespace line_document
