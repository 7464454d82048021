#include "line_document/line_writer.h"

#include <algorithm>
#include <cstring>

#include "failures.h"
#include "failure_texts.h"

namespace line_document {

namespace {

// Most pieces of a line are a few bytes: those are copied in two
// overlapping moves rather than a call.
[[gnu::always_inline]] inline char* CopyTo(char* at, const char* bytes, size_t size) {
  if (size >= 8 && size <= 16) {
    uint64_t front, back;
    std::memcpy(&front, bytes, 8);
    std::memcpy(&back, bytes + size - 8, 8);
    std::memcpy(at, &front, 8);
    std::memcpy(at + size - 8, &back, 8);
  } else if (size >= 4 && size < 8) {
    uint32_t front, back;
    std::memcpy(&front, bytes, 4);
    std::memcpy(&back, bytes + size - 4, 4);
    std::memcpy(at, &front, 4);
    std::memcpy(at + size - 4, &back, 4);
  } else if (size < 4) {
    for (size_t i = 0; i < size; ++i) at[i] = bytes[i];
  } else {
    std::memcpy(at, bytes, size);
  }
  return at + size;
}

}  // namespace

// ---------------------------------------------------------------------------
// ChunkWriter

ChunkWriter::ChunkWriter(platform::SaveStream& stream, const Tuning& tuning)
    : stream_(&stream),
      capacity_(tuning.writerChunk),
      allocated_(std::min(capacity_, tuning.firstWriterBuffer)),
      buffer_(new char[allocated_]) {}

ChunkWriter::ChunkWriter(std::string& bytes, const Tuning& tuning)
    : bytes_(&bytes),
      capacity_(tuning.writerChunk),
      allocated_(std::min(capacity_, tuning.firstWriterBuffer)),
      buffer_(new char[allocated_]) {}

void ChunkWriter::Send(const char* bytes, size_t size) {
  if (bytes_ != nullptr) {
    bytes_->append(bytes, size);
  } else if (!stream_->Write(bytes, size).ok) {
    throw EWriteError(WriteFailureText());
  }
}

void CommitSave(platform::SaveStream& stream) {
  const platform::Result committed = stream.Commit();
  if (committed.ok) return;
  if (committed.reason == platform::kChangedMeanwhile) {
    throw EFCreateError(CreateFailureText(stream.Name(), committed.reason));
  }
  throw EWriteError(WriteFailureText());
}

// A stretch of a buffer's size or more (unchanged lines of a file, mostly)
// goes to the system as it is, a buffer's size at a time, without a copy.
void ChunkWriter::Put(const char* bytes, size_t size) {
  if (size >= capacity_) Flush();
  for (; size >= capacity_; bytes += capacity_, size -= capacity_) {
    Send(bytes, capacity_);
  }
  while (size > 0) {
    if (used_ == allocated_) MakeRoom(size);
    const size_t take = std::min(size, allocated_ - used_);
    std::memcpy(buffer_.get() + used_, bytes, take);
    used_ += take;
    bytes += take;
    size -= take;
    if (used_ == capacity_) Flush();
  }
}

// Room for size more bytes, or as many as the largest buffer holds: what
// the buffer holds goes out, and one smaller than writerChunk makes way for
// one twice as large.
void ChunkWriter::MakeRoom(size_t size) {
  Flush();
  if (allocated_ == capacity_) return;
  const size_t grown = std::min(capacity_, std::max(size, 2 * allocated_));
  allocated_ = 0;
  buffer_.reset();
  buffer_.reset(new char[grown]);
  allocated_ = grown;
}

void ChunkWriter::Flush() {
  if (used_ == 0) return;
  const size_t size = used_;
  used_ = 0;
  Send(buffer_.get(), size);
}

// ---------------------------------------------------------------------------
// LineWriter

LineWriter::LineWriter(ChunkWriter& out, Encoding encoding, uint32_t ansiCodePage)
    : out_(out),
      codec_(CodecOf(encoding, ansiCodePage)),
      slice_(out.Capacity() / kMostBytesPerUnit),
      lineBreakSize_(codec_.lineBreak.size()) {
  std::memcpy(lineBreak_, codec_.lineBreak.data(), lineBreakSize_);
}

void LineWriter::Mark() { out_.Put(codec_.mark.data(), codec_.mark.size()); }

namespace {

bool SameRecord(const LineRecords::Record& a, const LineRecords::Record& b) {
  return a.data == b.data && a.length == b.length && a.wide == b.wide && a.hasRun == b.hasRun &&
         a.runFirst == b.runFirst && a.runStart == b.runStart && a.runSize == b.runSize;
}

}  // namespace

void LineWriter::Record(const LineRecords::Record& record, const FileBytes* file) {
  Flush();
  if (againSize_ != 0 && SameRecord(record, again_)) {
    out_.Advance(CopyTo(out_.Room(againSize_), againBytes_, againSize_));
    return;
  }
  if (GoesOutAsItIs(record, file)) {
    // The common record, ASCII of its own and perhaps a run of the file's
    // bytes, goes out as it is, in one piece.
    const size_t size = record.length + record.runSize + lineBreakSize_;
    char* const start = out_.Room(size);
    char* at = start;
    if (record.hasRun && record.runFirst) at = CopyTo(at, file->Bytes() + record.runStart, record.runSize);
    at = CopyTo(at, record.data, record.length);
    if (record.hasRun && !record.runFirst) at = CopyTo(at, file->Bytes() + record.runStart, record.runSize);
    out_.Advance(CopyTo(at, lineBreak_, lineBreakSize_));
    if (size <= kAgainBytes) {
      std::memcpy(againBytes_, start, size);
      again_ = record;
      againSize_ = size;
    }
    return;
  }
  if (record.hasRun && record.runFirst) FilePart(*file, record.runStart, record.runSize);
  if (record.wide) {
    PutText(reinterpret_cast<const char16_t*>(record.data), record.length);
  } else {
    PutNarrow(reinterpret_cast<const unsigned char*>(record.data), record.length);
  }
  if (record.hasRun && !record.runFirst) FilePart(*file, record.runStart, record.runSize);
  out_.Put(lineBreak_, lineBreakSize_);
}

// A short run is copied in place; a long one goes to the buffer's Put.
void LineWriter::PutRun(const char* bytes, size_t size) {
  if (size <= 16 && size <= out_.Capacity()) {
    out_.Advance(CopyTo(out_.Room(size), bytes, size));
  } else {
    out_.Put(bytes, size);
  }
}

void LineWriter::FileRange(const FileBytes& file, size_t begin, size_t end) {
  const char* from = file.Bytes() + begin;
  if (from != runEnd_) Flush();
  if (runStart_ == nullptr) runStart_ = from;
  runEnd_ = file.Bytes() + end;
}

// The common record: ASCII of its own and perhaps a run of the file's bytes
// that are this file's bytes too.
bool LineWriter::GoesOutAsItIs(const LineRecords::Record& record, const FileBytes* file) {
  return codec_.asciiAsItIs && !record.wide && record.length + record.runSize + lineBreakSize_ <= slice_ &&
         (!record.hasRun || Copies(*file)) && IsAsciiOnly(std::string_view(record.data, record.length));
}

void LineWriter::DecodedFileLine(const FileBytes& file, size_t offset, size_t lineEnd) {
  Flush();
  Text text;
  file.AppendRange(offset, lineEnd - offset, text);
  PutText(text.data(), text.size());
  out_.Put(lineBreak_, lineBreakSize_);
}

void LineWriter::FilePart(const FileBytes& file, size_t offset, size_t size) {
  if (Copies(file)) {
    out_.Put(file.Bytes() + offset, size);
  } else {
    Text text;
    file.AppendRange(offset, size, text);
    PutText(text.data(), text.size());
  }
}

// Slices of at most a 1 / kMostBytesPerUnit of the buffer, so the most bytes
// a unit of any codec takes fit in its room.
void LineWriter::PutText(const char16_t* text, size_t length) {
  size_t start = 0;
  while (start < length) {
    size_t take = std::min(slice_, length - start);
    if (take < length - start && text[start + take - 1] >= 0xD800 && text[start + take - 1] <= 0xDBFF) --take;
    out_.Advance(codec_.encode(codec_, text + start, take, out_.Room(take * codec_.mostBytesPerUnit)));
    start += take;
  }
}

// A narrow record (every unit below U+0100) is encoded from its bytes.
void LineWriter::PutNarrow(const unsigned char* narrow, size_t length) {
  for (size_t start = 0; start < length; start += slice_) {
    const size_t take = std::min(slice_, length - start);
    out_.Advance(codec_.encodeNarrow(codec_, narrow + start, take, out_.Room(take * codec_.mostBytesPerUnit)));
  }
}

}  // namespace line_document
