// A changed line of the loaded file becomes a stored record (line_records.h)
// that keeps what it shares with the file as a run of the file's bytes
// rather than a copy: a deeper indent in front of the line's text, a ">"
// in place of its "/>". Below the records' shortest shared run
// (shortestSharedRun, tuning.h) a copy costs no more, and the record is a
// plain one.
//
// Each function takes the file line [offset, end) of file and gives the
// record for its new text. They raise std::bad_alloc without memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "line_document/file_bytes.h"
#include "line_document/line_records.h"
#include "text.h"

namespace line_document {

// The line becomes text: a run of its end when text ends with enough of it
// (the longer share wins, the end on a tie), else of its beginning, else a
// plain record.
//
//   line "    <b>xyz</b>", text "  <b>xyz</b>"    ->  "  " + run "<b>xyz</b>"
//   line "<figure id=7/>", text "<figure id=7>"   ->  run "<figure id=7" + ">"
uint32_t RecordOfChange(LineRecords& records, const FileBytes& file, size_t offset, size_t end, TextView text);

// The record PutIndented made last for a short line: its indent and the
// line's trimmed bytes, so the same bytes at the same indent as last time
// need not even be decoded. Valid until the records are cleared.
struct LastShortIndent {
  int32_t spaces = -1;
  std::string bytes;
  uint32_t record = 0;
};

// The line re-indented by `spaces` blanks (0 <= spaces <= kLongestOwn), for a
// file whose ASCII bytes are themselves (AsciiAsItIs): its trimmed bytes as
// a run behind the blanks, in a compact record of two words; a short line
// as a copy, which recurs and shares one record. scratch is for decoding.
uint32_t RecordIndented(LineRecords& records, const FileBytes& file, size_t offset, size_t end, int32_t spaces,
                        LastShortIndent& last, Text& scratch);

// The line with the units start-1 .. start+count-2 deleted, for a file whose
// ASCII bytes are themselves: the bytes in front of them as a run, the rest
// a copy. False, with no record, where that does not pay or a unit is not a
// byte: a start within the shortest shared run, nothing deleted, non-ASCII
// in front of the deleted end, or a rest longer than kLongestOwn.
//
//   line "··<figure·id="7"/>", 17, 1  ->  run "··<figure·id="7"" + ">"
bool RecordDeleting(LineRecords& records, const FileBytes& file, size_t offset, size_t end, int32_t start,
                    int32_t count, Text& scratch, uint32_t& record);

}  // namespace line_document
