#include "line_document/changed_lines.h"

#include <algorithm>
#include <string_view>

namespace line_document {

uint32_t RecordOfChange(LineRecords& records, const FileBytes& file, size_t offset, size_t end, TextView text) {
  const size_t shortest = records.ShortestSharedRun();
  if (text.size() >= shortest) {
    size_t headEnd = offset;
    size_t tailStart = end;
    const size_t head = file.SharedHead(offset, end, text, headEnd);
    const size_t tail = file.SharedTail(offset, end, text, tailStart);
    if (tail >= shortest && tail >= head && text.size() - tail <= LineRecords::kLongestOwn) {
      return records.AddWithRun(text.substr(0, text.size() - tail), false, static_cast<uint32_t>(tailStart),
                                static_cast<uint32_t>(end - tailStart));
    }
    if (head >= shortest && text.size() - head <= LineRecords::kLongestOwn) {
      return records.AddWithRun(text.substr(head), true, static_cast<uint32_t>(offset),
                                static_cast<uint32_t>(headEnd - offset));
    }
  }
  return records.Add(text);
}

// In these encodings a blank is one byte up to 0x20, and no byte of any
// other character is.
uint32_t RecordIndented(LineRecords& records, const FileBytes& file, size_t offset, size_t end, int32_t spaces,
                        LastShortIndent& last, Text& scratch) {
  const std::string_view bytes = TrimmedAscii(std::string_view(file.Bytes() + offset, end - offset));
  const size_t start = static_cast<size_t>(bytes.data() - file.Bytes());
  if (bytes.size() < records.ShortestSharedRun()) {
    if (last.spaces != spaces || last.bytes != bytes) {
      scratch.assign(static_cast<size_t>(spaces), u' ');
      file.AppendRange(start, bytes.size(), scratch);
      last.record = records.Add(scratch);
      last.spaces = spaces;
      last.bytes.assign(bytes);
    }
    return last.record;
  }
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  if (static_cast<uint32_t>(spaces) <= LineRecords::kMostIndent) {
    return records.AddIndented(static_cast<uint32_t>(spaces), static_cast<uint32_t>(start), size);
  }
  return records.AddWithRun(RepeatChar(u' ', spaces), false, static_cast<uint32_t>(start), size);
}

// Where the bytes up to the deleted units are ASCII, a unit is a byte: the
// line becomes the run of bytes in front and a copy of the rest.
bool RecordDeleting(LineRecords& records, const FileBytes& file, size_t offset, size_t end, int32_t start,
                    int32_t count, Text& scratch, uint32_t& record) {
  if (start <= static_cast<int32_t>(records.ShortestSharedRun()) || count <= 0) return false;
  const size_t length = end - offset;
  const size_t head = static_cast<size_t>(start) - 1;
  const size_t gone = std::min(static_cast<size_t>(count), length - std::min(length, head));
  if (gone == 0 || length - (head + gone) > LineRecords::kLongestOwn) return false;
  // Mostly the whole line is ASCII, and the rest is the ">" of a "/>".
  const char* line = file.Bytes() + offset;
  const bool allAscii = IsAsciiOnly(std::string_view(line, length));
  if (!allAscii && !IsAsciiOnly(std::string_view(line, head + gone))) return false;
  const std::string_view rest(line + head + gone, length - (head + gone));
  scratch.clear();
  if (allAscii) {
    // Each byte is its unit.
    scratch.resize(rest.size());
    for (size_t k = 0; k < rest.size(); ++k) scratch[k] = static_cast<unsigned char>(rest[k]);
  } else {
    file.AppendRange(offset + head + gone, rest.size(), scratch);
  }
  record = records.AddWithRun(scratch, true, static_cast<uint32_t>(offset), static_cast<uint32_t>(head));
  return true;
}

}  // namespace line_document
