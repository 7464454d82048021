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
  Encoding GetEncoding() const { return encoding_; }
  bool Utf16() const { return IsUtf16(encoding_); }
  bool BigEndian() const { return encoding_ == Encoding::Utf16Be; }
  uint32_t Permissions() const { return permissions_; }
  // The file as it was read (unknown for bytes that came from no file).
  const platform::FileStamp& Stamp() const { return stamp_; }

  // onLine(offset, lineEnd) for each line of [begin, end), from a line start on.
  template <typename OnLine>
  void Split(size_t begin, size_t end, OnLine onLine) const {
    SplitLines(Data(), begin, end, Utf16(), BigEndian(), onLine);
  }

  // The end of the line that starts at offset.
  size_t LineEnd(size_t offset) const {
    return Utf16() ? byte_scan::FindUnitBreak(Data(), offset, contentEnd_, BigEndian())
                   : byte_scan::FindByteBreak(Data(), offset, contentEnd_);
  }

  // Where the next line starts, after the break at lineEnd.
  size_t AfterBreak(size_t lineEnd) const { return AfterBreakAt(Data(), lineEnd, contentEnd_, Utf16(), BigEndian()); }

  // Whether [begin, end), from a line start on, is exactly `lines` lines,
  // each ended by CR LF; never for UTF-16.
  bool CrLfLines(size_t begin, size_t end, size_t lines) const {
    return !Utf16() && line_document::CrLfLines(Data(), begin, end, lines);
  }

  // Whether GetAscii takes these bytes as they are.
  bool AsciiAsItIs() const { return line_document::AsciiAsItIs(encoding_, ansiCodePage_); }

  // Whether these bytes, written as they are, are what encoding the decoded
  // text again would give: always within UTF-8 (checked at loading) and
  // UTF-16, and for ANSI when it is the single-byte table that round-trips.
  bool CopiesInto(Encoding target, uint32_t targetAnsiCodePage) const;

  // Appends the decoded bytes [offset, offset + size).
  void AppendRange(size_t offset, size_t size, Text& text) const;

  // The code units that text and the line [offset, end) share at their
  // beginning (SharedHead) or their end (SharedTail), in whole characters of
  // the file, and the byte where the shared part stops or starts. Nothing is
  // shared under an ANSI code page other than the single-byte table.
  //
  //   line "  <a/>", text "    <a/>"  ->  SharedTail 5 ("<a/>" and one blank)
  size_t SharedHead(size_t offset, size_t end, TextView text, size_t& headEnd) const;
  size_t SharedTail(size_t offset, size_t end, TextView text, size_t& tailStart) const;

 private:
  static std::shared_ptr<FileBytes> FromBlock(LargeBlock& bytes);

  LargeBlock block_;
  size_t contentBegin_ = 0;
  size_t contentEnd_ = 0;     // an odd UTF-16 byte does not decode
  Encoding encoding_ = Encoding::Ansi;
  uint32_t ansiCodePage_ = 0;
  platform::FileStamp stamp_;
  uint32_t permissions_ = 0666;  // the file's permission bits (0666 on Windows)  // the ANSI code page it was read and is decoded under
};

}  // namespace line_document
