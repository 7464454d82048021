#include "streamed_input.h"

#include <algorithm>
#include <cstring>

#include "failure_texts.h"
#include "failures.h"

namespace {

// A mark is at most this long; the first read takes at least as much, so
// it always sees a whole one.
constexpr size_t kLongestMark = 4;

}  // namespace

StreamedInput::StreamedInput(const Text& fileName, size_t pieceBytes)
    : fileName_(fileName), pieceBytes_(std::max(pieceBytes, kLongestMark)),
      codec_(line_document::CodecOf(line_document::Encoding::Ansi, 0)) {
  platform::OpenedPieces opened = platform::OpenPieces(fileName);
  if (opened.tooLarge) throw EFOpenError(TooLargeFailureText(fileName));
  if (!opened.result.ok) throw EFOpenError(OpenFailureText(fileName, opened.result.reason));
  file_ = std::move(opened.file);
  permissions_ = opened.permissions;
  stamp_ = opened.stamp;
  left_ = opened.size;
  Start();
}

StreamedInput::StreamedInput(std::string_view bytes, size_t pieceBytes)
    : memory_(bytes), pieceBytes_(std::max(pieceBytes, kLongestMark)),
      codec_(line_document::CodecOf(line_document::Encoding::Ansi, 0)) {
  left_ = bytes.size();
  Start();
}

// The buffer could hold the whole file, but only the pages a reader keeps
// bytes in are ever touched: memory the system hands out as it is used.
void StreamedInput::Start() {
  line_document::LargeBlock buffer = line_document::LargeBlock::Allocate(static_cast<size_t>(left_) + kLongestMark);
  buffer_.Swap(buffer);
  ReadPiece();
  size_t markSize = 0;
  codec_ = line_document::CodecOfFile(Data(), filled_, platform::AnsiCodePage(), markSize);
  contentStart_ = ready_ = markSize;
  Settle();
  while (!atEnd_ && !undecodable_ && ready_ == contentStart_) {
    ReadPiece();
    Settle();
  }
  // In the first piece, before anything is written: as a load.
  if (undecodable_) throw EEncodingError(EncodingFailureText());
}

void StreamedInput::ReadMore(size_t keepFrom) {
  if (undecodable_) throw EEncodingError(EncodingFailureText());
  if (atEnd_) return;
  // A program held whole is kept from 0 piece after piece. A move onto
  // itself costs some runtimes a copy of every byte (Wine's msvcrt), which
  // would make a long program's read grow as the square of its size.
  if (keepFrom > 0) std::memmove(buffer_.data, buffer_.data + keepFrom, filled_ - keepFrom);
  filled_ -= keepFrom;
  ready_ -= keepFrom;
  searched_ -= std::min(searched_, keepFrom);
  contentStart_ -= std::min(contentStart_, keepFrom);
  const size_t before = ready_;
  while (!atEnd_ && !undecodable_ && ready_ == before) {
    ReadPiece();
    Settle();
  }
}

// The next piece behind what the buffer holds.
void StreamedInput::ReadPiece() {
  const size_t room = std::min(pieceBytes_, buffer_.size - filled_);
  size_t got = 0;
  if (file_ != nullptr) {
    const platform::PieceRead read = platform::ReadPiece(*file_, buffer_.data + filled_, room);
    if (read.changedWhileRead != platform::ReadChange::None) {
      throw EFOpenError(ChangedWhileReadFailureText(fileName_, read.changedWhileRead));
    }
    if (!read.result.ok) throw EFOpenError(OpenFailureText(fileName_, read.result.reason));
    got = read.got;
  } else {
    got = std::min(room, memory_.size());
    std::memcpy(buffer_.data + filled_, memory_.data(), got);
    memory_.remove_prefix(got);
  }
  filled_ += got;
  left_ -= std::min<uint64_t>(left_, got);
  // A file that stops giving bytes before its size was cut short, and the
  // platform's read says so; nothing more comes in any case.
  readAll_ = left_ == 0 || got == 0;
}

// Ready() moves up to the last line break read, or to the content's end:
// the bytes it passes are checked as the codec checks a whole file's.
void StreamedInput::Settle() {
  const line_document::Codec& codec = codec_;
  const unsigned unit = codec.unitBytes;
  size_t size = filled_ - ready_;
  if (readAll_) {
    // The whole content at once is checked as a file is; after earlier
    // pieces, an odd byte at the end makes no unit and is not content.
    if (settled_) size -= size % unit;
    size_t contentSize = size;
    if (size > 0 && !codec.content(buffer_.data + ready_, size, contentSize)) return StopBefore(ready_ + size);
    ready_ += contentSize;
    atEnd_ = true;
    return;
  }
  // The last break among whole units: the bytes before it make whole lines.
  // Those searched before hold none, so a line longer than many pieces is
  // searched once.
  size_t end = ready_ + (size - size % unit);
  const size_t from = std::max(ready_, searched_);
  size_t lastBreak = end;
  if (unit == 1) {
    for (size_t at = end; at > from; --at) {
      const unsigned char byte = Data()[at - 1];
      if (byte == '\n' || byte == '\r') {
        lastBreak = at - 1;
        break;
      }
    }
  } else {
    for (size_t at = from; (at = codec.lineEnd(Data(), at, end)) < end; at += unit) lastBreak = at;
  }
  if (lastBreak == end) {
    searched_ = end;
    return;
  }
  const size_t settled = lastBreak + unit - ready_;
  size_t contentSize = 0;
  if (!codec.content(buffer_.data + ready_, settled, contentSize)) return StopBefore(ready_ + settled);
  ready_ += settled;
  settled_ = true;
}

// Bytes before end do not decode: Ready() moves to the start of the first
// line that does not, so the reader gets every whole line before it, and
// the next ReadMore raises the failure.
void StreamedInput::StopBefore(size_t end) {
  const line_document::Codec& codec = codec_;
  size_t contentSize = 0;
  for (;;) {
    const size_t lineEnd = codec.lineEnd(Data(), ready_, end);
    const size_t after = std::min(end, lineEnd + codec.unitBytes);
    if (lineEnd == end || !codec.content(buffer_.data + ready_, after - ready_, contentSize)) break;
    ready_ = after;
  }
  undecodable_ = true;
}
