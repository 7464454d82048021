// FileBytes: a loaded file's bytes as they came, with the encoding its mark
// named. Lines are stretches of these bytes; a line becomes text only when
// someone asks for its text, and a line nobody changed is saved as these
// same bytes.
//
// Shared: a document's own lines and the runs other documents copied from
// it (copied_lines.h) both keep it, so it lives as long as either needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "line_document/encodings.h"
#include "line_document/large_block.h"
#include "line_document/line_breaks.h"
#include "platform.h"
#include "text.h"

namespace line_document {

class FileBytes : public std::enable_shared_from_this<FileBytes> {
 public:
  // Reads the file whole and checks that its content decodes:
  //
  //   missing, unreadable, cut short while read  ->  EFOpenError (the system's reason)
  //   over 2 GB                                  ->  EFOpenError ("zu groß"), nothing read
  //   UTF-8 mark, bytes not well formed          ->  EEncodingError
  //   UTF-16 mark and one byte more              ->  EEncodingError
  //   UTF-16 mark and an odd count of bytes      ->  the last byte is not content
  static std::shared_ptr<FileBytes> Read(const Text& fileName);
  // Read for bytes already in memory (tests and fuzzing): the same checks
  // and failures, but for the file's own.
  static std::shared_ptr<FileBytes> FromBytes(std::string_view bytes);

  // The bytes, mark included; the content runs from ContentBegin to
  // ContentEnd.
  const char* Bytes() const { return block_.data; }
  const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(block_.data); }
  size_t ContentBegin() const { return contentBegin_; }
  size_t ContentEnd() const { return contentEnd_; }
  // The codec the mark selected (encodings.h), under the ANSI code page of
  // the time it was read.
  const Codec& GetCodec() const { return codec_; }
  Encoding GetEncoding() const { return codec_.encoding; }
  uint32_t Permissions() const { return permissions_; }
  // The file as it was read (unknown for bytes that came from no file).
  const platform::FileStamp& Stamp() const { return stamp_; }

  // onLine(offset, lineEnd) for each line of [begin, end), from a line start
  // on; returns whether every break between two of them is a CR LF.
  template <typename OnLine>
  bool Split(size_t begin, size_t end, OnLine onLine) const {
    return SplitLines(codec_, Data(), begin, end, onLine);
  }

  // The end of the line that starts at offset.
  size_t LineEnd(size_t offset) const { return LineEndOf(codec_, Data(), offset, contentEnd_); }

  // Where the next line starts, after the break at lineEnd.
  size_t AfterBreak(size_t lineEnd) const { return codec_.afterBreak(Data(), lineEnd, contentEnd_); }

  // Whether the break between lineEnd and after (AfterBreak's) is a CR LF.
  bool BreakIsCrLf(size_t lineEnd, size_t after) const { return after - lineEnd == codec_.lineBreak.size(); }

  // Whether [begin, end), from a line start on, is exactly `lines` lines,
  // each ended by CR LF.
  bool CrLfLines(size_t begin, size_t end, size_t lines) const {
    return codec_.crLfLines(Data(), begin, end, lines);
  }

  // Whether GetAscii takes these bytes as they are.
  bool AsciiAsItIs() const { return codec_.asciiAsItIs; }

  // Whether these bytes, written as they are, are what encoding the decoded
  // text again in target would give: target is this file's codec, and one
  // that keeps bytes.
  bool CopiesInto(const Codec& target) const { return codec_.keepsBytes && SameCodec(codec_, target); }

  // Appends the decoded bytes [offset, offset + size).
  void AppendRange(size_t offset, size_t size, Text& text) const {
    codec_.decode(codec_, block_.data + offset, size, text);
  }

  // The code units that text and the line [offset, end) share at their
  // beginning (SharedHead) or their end (SharedTail), and the byte where
  // the shared part stops or starts: the codec's sharedHead and sharedTail.
  //
  //   line "  <a/>", text "    <a/>"  ->  SharedTail 5 ("<a/>" and one blank)
  size_t SharedHead(size_t offset, size_t end, TextView text, size_t& headEnd) const {
    return codec_.sharedHead(Data(), offset, end, text, headEnd);
  }
  size_t SharedTail(size_t offset, size_t end, TextView text, size_t& tailStart) const {
    return codec_.sharedTail(Data(), offset, end, text, tailStart);
  }

 private:
  static std::shared_ptr<FileBytes> FromBlock(LargeBlock& bytes);

  LargeBlock block_;
  size_t contentBegin_ = 0;
  size_t contentEnd_ = 0;  // what the codec's content took: an odd UTF-16 byte does not decode
  Codec codec_ = CodecOf(Encoding::Ansi, 0);
  platform::FileStamp stamp_;
  uint32_t permissions_ = 0666;  // the file's permission bits (0666 on Windows)
};

}  // namespace line_document
