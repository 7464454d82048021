// LineReader: a settled document's lines read as ASCII, on as many threads
// at once as like.
//
// A document is settled when every line is an entry of its index (no line
// waits as a copied piece, copied_lines.h). From then until the document
// changes, its index, its records and its file's bytes are memory nothing
// writes, and a reader over them holds nothing else: every member is const
// and every operation const, so readers on several threads never meet.
// What reads faster by remembering (the document's last line looked at, the
// buffer it decodes into) stays on the document and its one thread.
//
//   thread 1: reader.ScanAscii(0, 500, look)     }  at the same time: both
//   thread 2: reader.ScanAscii(500, 1000, look)  }  only read
//   the document's thread: Put(3, ..) meanwhile  ->  not allowed
//
// Indices are checked before they get here: every line asked for is
// within the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "line_document/file_bytes.h"
#include "line_document/joined_lines.h"
#include "line_document/line_index.h"
#include "line_document/line_records.h"
#include "text.h"

namespace line_document {

class LineReader {
 public:
  using AsciiBatch = std::function<void(int32_t index, const std::string_view* lines, int32_t count)>;

  // file: where the file lines and the records' runs lie; none before
  // anything was loaded. scanBatch: lines handed to look at a time.
  // joined: for a file whose breaks are all CR LF, where lines went from
  // between its lines (joined_lines.h, settled): a file line followed by the
  // line after it in the file then ends a CR LF before that line, found
  // without a search; nullptr for any other file.
  LineReader(const LineIndex& entries, const LineRecords& records, const FileBytes* file, size_t scanBatch,
             const JoinedLines* joined = nullptr)
      : entries_(entries), records_(records), file_(file), scanBatch_(scanBatch), joined_(joined) {}

  size_t Count() const { return entries_.Count(); }

  // The lines from..to-1 as TStringList::GetAscii gives them, to look a
  // batch at a time, as views of the file's bytes where they can be and
  // else of the lines decoded into one buffer of this call's own.
  void ScanAscii(size_t from, size_t to, const AsciiBatch& look) const;

 private:
  const LineIndex& entries_;
  const LineRecords& records_;
  const FileBytes* const file_;
  const size_t scanBatch_;
  const JoinedLines* const joined_;
};

// Decodes a stored record into text, after what text holds; its runs lie
// in file.
void AppendRecordText(const LineRecords::Record& record, const FileBytes* file, Text& text);

// A decoded line as the ASCII rules see it, after what out holds: each unit
// below U+0080 as its byte, each other one as 0x80.
//
//   ‹Maß›  ->  "Ma\x80"
void AppendNarrowed(const Text& text, std::string& out);

}  // namespace line_document
