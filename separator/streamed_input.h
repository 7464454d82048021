// StreamedInput: an input file read a piece at a time into one buffer that
// keeps only the bytes its reader still needs, so a walk over its lines
// takes memory for the lines it holds on to, not for the file.
//
//   buffer   [0 ........ Ready() ........ filled)            (room for the file)
//             lines that decode | read, not yet known to
//                               | end in a whole line
//
// The bytes up to Ready() decode in the file's codec (the one its mark
// selects, as LoadFromFile finds it) and end after a line break, or at the
// content's end once everything is read. ReadMore drops what the reader no
// longer needs from the front and reads the next piece behind the rest;
// offsets into the buffer then move down by what was dropped.
//
//   LoadFromFile's failures, each where it is found:
//   missing, unreadable, a pipe, over 2 GiB   ->  Open: EFOpenError
//   bytes that do not decode                  ->  in the first piece: Open, EEncodingError;
//                                                 later: Ready() stops at the line that holds
//                                                 them, the next ReadMore raises EEncodingError
//   cut short, grown, written over            ->  the read that notices: EFOpenError
//
// Every byte before Ready() was read while the file was still as opened
// (ReadPiece in platform.h), so what a reader makes of them needs no later
// look. One thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "line_document/encodings.h"
#include "line_document/large_block.h"
#include "platform.h"
#include "text.h"

class StreamedInput {
 public:
  // The size of a piece read at a time.
  static constexpr size_t kPieceBytes = size_t{1} << 20;

  // Opens fileName and reads its first piece.
  explicit StreamedInput(const Text& fileName, size_t pieceBytes = kPieceBytes);
  // bytes read from memory, pieceBytes at a time (tests and fuzzing): the
  // same codec, lines and failures, with no file behind them.
  StreamedInput(std::string_view bytes, size_t pieceBytes);
  StreamedInput(const StreamedInput&) = delete;
  StreamedInput& operator=(const StreamedInput&) = delete;

  const line_document::Codec& GetCodec() const { return codec_; }
  uint32_t Permissions() const { return permissions_; }
  // The file as it was opened (unknown without a file).
  const platform::FileStamp& Stamp() const { return stamp_; }
  const Text& FileName() const { return fileName_; }

  const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(buffer_.data); }
  // Where the content starts in the buffer: after the mark, before the
  // first ReadMore that drops bytes.
  size_t ContentStart() const { return contentStart_; }
  size_t Ready() const { return ready_; }
  // Whether the whole file is read: Ready() is then the content's end.
  bool AtEnd() const { return atEnd_; }

  // Whether the bytes at Ready() do not decode: no more lines come, and
  // ReadMore raises EEncodingError.
  bool Undecodable() const { return undecodable_; }

  // Drops the bytes before keepFrom (at most Ready()) and reads until
  // Ready() grows or the file ends. Nothing once AtEnd().
  void ReadMore(size_t keepFrom);

 private:
  void Start();
  void ReadPiece();
  void Settle();
  void StopBefore(size_t end);

  Text fileName_;
  platform::PieceFilePtr file_;  // nullptr for bytes from memory
  std::string_view memory_;
  size_t pieceBytes_;
  line_document::LargeBlock buffer_;
  size_t filled_ = 0;
  size_t ready_ = 0;
  size_t searched_ = 0;   // the bytes from Ready() up to here hold no line break
  size_t contentStart_ = 0;
  uint64_t left_ = 0;     // bytes of the file not read yet
  bool readAll_ = false;  // every byte of the file is in the buffer or was dropped
  bool settled_ = false;  // Ready() moved past some content before the end
  bool atEnd_ = false;
  bool undecodable_ = false;  // the bytes at Ready() do not decode
  line_document::Codec codec_;  // selected by the first piece's mark
  uint32_t permissions_ = 0666;
  platform::FileStamp stamp_;
};
