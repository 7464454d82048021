// The writer: a document's lines as bytes of its encoding, each followed
// by CR LF, into a file being saved.
//
//   a line of a file whose bytes copy into this encoding  ->  its bytes
//   lines of that file that follow each other there,
//     each with the break this encoding writes           ->  one run of its bytes
//   a stored record of ASCII (and perhaps a run)         ->  its bytes in one piece
//   anything else                                        ->  decoded, then encoded
//
// Bytes go out through a buffer of writerChunk bytes (tuning.h), a stretch
// of that size or more straight from where it lies, text in slices of a
// quarter of it; a surrogate pair is never cut between slices. The first
// buffer holds firstWriterBuffer bytes and each next one twice as many, up
// to writerChunk, so a small save takes little memory.
// Raises EWriteError when the system refuses bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "line_document/encodings.h"
#include "line_document/file_bytes.h"
#include "line_document/line_records.h"
#include "platform.h"
#include "save_protocol.h"
#include "text.h"
#include "tuning.h"

namespace line_document {

// Bytes into a save stream, a buffer at a time.
class ChunkWriter {
 public:
  // The buffer's sizes (writerChunk, firstWriterBuffer) come from tuning.
  ChunkWriter(platform::SaveStream& stream, const Tuning& tuning);
  // Appends to bytes instead (tests and fuzzing).
  ChunkWriter(std::string& bytes, const Tuning& tuning);

  // Room for up to size bytes (size <= Capacity()); Advance says how many
  // were used.
  char* Room(size_t size) {
    if (used_ + size > allocated_) MakeRoom(size);
    return buffer_.get() + used_;
  }
  void Advance(char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }
  void Put(const char* bytes, size_t size);
  void Flush();
  size_t Capacity() const { return capacity_; }

 private:
  void Send(const char* bytes, size_t size);
  void MakeRoom(size_t size);

  platform::SaveStream* stream_ = nullptr;
  std::string* bytes_ = nullptr;
  const size_t capacity_;  // what the buffer holds at most before it goes out
  size_t allocated_;       // what it holds now
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

// Steps 5 to 7 of stream's save (SaveStream::Commit). Raises EFCreateError
// where the save's check, made beside the write, found the target changed
// since its load (as Open would have), EWriteError where the bytes did not
// all reach the disk; either way nothing of the new file stays.
void CommitSave(platform::SaveStream& stream);

class LineWriter {
 public:
  LineWriter(ChunkWriter& out, Encoding encoding, uint32_t ansiCodePage);

  // The byte-order mark the encoding begins with.
  void Mark();
  // A line of a file's bytes, ending at lineEnd.
  void FileLine(const FileBytes& file, size_t offset, size_t lineEnd) {
    if (!Copies(file)) {
      DecodedFileLine(file, offset, lineEnd);
      return;
    }
    const char* from = file.Bytes() + offset;
    if (from != runEnd_) Flush();
    if (runStart_ == nullptr) runStart_ = from;
    runEnd_ = file.Bytes() + lineEnd;
    if (lineEnd + lineBreakSize_ <= file.ContentEnd() && SameBreak(file.Bytes() + lineEnd)) {
      runEnd_ += lineBreakSize_;
    } else {
      Flush();
      out_.Put(lineBreak_, lineBreakSize_);
    }
  }
  // A stored record, with the run of its own file's bytes it names.
  void Record(const LineRecords::Record& record, const FileBytes* file);
  // Whether a file's bytes go out as they are, lines and CR LF breaks alike
  // (its codec is this one, so its CR LF is this one's too); then whole
  // lines of it, with their breaks, go to FileRange.
  bool TakesAsItIs(const FileBytes& file) { return Copies(file); }
  void FileRange(const FileBytes& file, size_t begin, size_t end);
  // Writes out the run of file bytes held back.
  void Flush() {
    if (runStart_ != runEnd_) PutRun(runStart_, static_cast<size_t>(runEnd_ - runStart_));
    runStart_ = runEnd_ = nullptr;
  }

 private:
  bool GoesOutAsItIs(const LineRecords::Record& record, const FileBytes* file);
  bool Copies(const FileBytes& file) {
    if (&file != copiesFile_) {
      copiesFile_ = &file;
      copies_ = file.CopiesInto(codec_);
    }
    return copies_;
  }
  bool SameBreak(const char* at) const {
    if (lineBreakSize_ == 2) return at[0] == lineBreak_[0] && at[1] == lineBreak_[1];
    return std::memcmp(at, lineBreak_, lineBreakSize_) == 0;
  }
  void PutRun(const char* bytes, size_t size);
  void DecodedFileLine(const FileBytes& file, size_t offset, size_t lineEnd);
  void FilePart(const FileBytes& file, size_t offset, size_t size);
  void PutText(const char16_t* text, size_t length);
  void PutNarrow(const unsigned char* narrow, size_t length);

  ChunkWriter& out_;
  const Codec codec_;
  const size_t slice_;
  char lineBreak_[kMostLineBreakBytes];  // every codec's break fits (encodings.h)
  size_t lineBreakSize_ = 0;
  const char* runStart_ = nullptr;
  const char* runEnd_ = nullptr;
  const FileBytes* copiesFile_ = nullptr;  // the file copies_ answers for
  bool copies_ = false;
  // The bytes the last record that went out as it is took, line break
  // included, when they fit here: the same record again (a line many
  // lines were changed to) goes out as a copy of them.
  static constexpr size_t kAgainBytes = 32;
  LineRecords::Record again_ = {};
  size_t againSize_ = 0;  // 0: none
  char againBytes_[kAgainBytes];
};

}  // namespace line_document
