#include "line_document/file_bytes.h"

#include <algorithm>
#include <cstring>

#include "code_pages.h"
#include "failures.h"
#include "failure_texts.h"
#include "platform.h"
#include "save_protocol.h"

namespace line_document {

using byte_scan::Utf16At;

std::shared_ptr<FileBytes> FileBytes::Read(const Text& fileName) {
  // A save of this file that ended half way is finished before it is read.
  const platform::Result recovered = platform::RecoverInterruptedSave(fileName);
  if (!recovered.ok) throw EFOpenError(OpenFailureText(fileName, recovered.reason));
  platform::ReadResult read = platform::ReadWholeFile(fileName);
  LargeBlock bytes(read.data, read.size);
  if (read.tooLarge) throw EFOpenError(TooLargeFailureText(fileName));
  if (read.changedWhileRead != platform::ReadChange::None) {
    throw EFOpenError(ChangedWhileReadFailureText(fileName, read.changedWhileRead));
  }
  if (!read.result.ok) throw EFOpenError(OpenFailureText(fileName, read.result.reason));
  std::shared_ptr<FileBytes> file = FromBlock(bytes);
  file->permissions_ = read.permissions;
  file->stamp_ = read.stamp;
  return file;
}

std::shared_ptr<FileBytes> FileBytes::FromBytes(std::string_view bytes) {
  LargeBlock block = bytes.empty() ? LargeBlock() : LargeBlock::Allocate(bytes.size());
  if (!bytes.empty()) std::memcpy(block.data, bytes.data(), bytes.size());
  return FromBlock(block);
}

std::shared_ptr<FileBytes> FileBytes::FromBlock(LargeBlock& bytes) {
  size_t begin = 0;
  const Encoding encoding = EncodingOfMark(reinterpret_cast<const unsigned char*>(bytes.data), bytes.size, begin);
  size_t end = bytes.size;
  if (encoding == Encoding::Utf8 && !code_pages::IsWellFormedUtf8(bytes.data + begin, end - begin)) {
    throw EEncodingError(EncodingFailureText());
  }
  if (IsUtf16(encoding)) {
    if (end - begin == 1) throw EEncodingError(EncodingFailureText());
    end = begin + ((end - begin) & ~size_t{1});
  }
  auto file = std::make_shared<FileBytes>();
  file->block_.Swap(bytes);
  file->contentBegin_ = begin;
  file->contentEnd_ = end;
  file->encoding_ = encoding;
  file->ansiCodePage_ = platform::AnsiCodePage();
  return file;
}

bool FileBytes::CopiesInto(Encoding target, uint32_t targetAnsiCodePage) const {
  if (target != encoding_) return false;
  return encoding_ != Encoding::Ansi ||
         (ansiCodePage_ == code_pages::kWindows1252 && targetAnsiCodePage == code_pages::kWindows1252);
}

void FileBytes::AppendRange(size_t offset, size_t size, Text& text) const {
  const char* from = block_.data + offset;
  const size_t old = text.size();
  switch (encoding_) {
    case Encoding::Utf8: {
      text.resize(old + size);
      const char16_t* last = code_pages::DecodeWellFormedUtf8(from, size, text.data() + old);
      text.resize(static_cast<size_t>(last - text.data()));
      break;
    }
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
      text.resize(old + size / 2);
      code_pages::DecodeUtf16(from, size, BigEndian(), text.data() + old);
      break;
    case Encoding::Ansi:
      if (ansiCodePage_ == code_pages::kWindows1252) {
        text.resize(old + size);
        code_pages::DecodeWindows1252(from, size, text.data() + old);
      } else {
        platform::DecodeBytes(ansiCodePage_, from, size, false, text);
      }
      break;
  }
}

size_t FileBytes::SharedHead(size_t offset, size_t end, TextView text, size_t& headEnd) const {
  const unsigned char* data = Data();
  const size_t n = text.size();
  size_t k = 0;
  size_t at = offset;
  switch (encoding_) {
    case Encoding::Ansi:
      if (ansiCodePage_ != code_pages::kWindows1252) break;
      while (at < end && k < n && code_pages::Windows1252Unit(data[at]) == text[k]) {
        ++at;
        ++k;
      }
      break;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
      while (at < end && k < n && Utf16At(data, at, BigEndian()) == text[k]) {
        at += 2;
        ++k;
      }
      break;
    case Encoding::Utf8:
      while (at < end) {
        const unsigned char lead = data[at];
        if (lead < 0x80) {
          if (k == n || lead != text[k]) break;
          ++k;
          ++at;
          continue;
        }
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char16_t units[2];
        const size_t count =
            static_cast<size_t>(code_pages::DecodeWellFormedUtf8(block_.data + at, length, units) - units);
        if (k + count > n || !std::equal(units, units + count, text.data() + k)) break;
        k += count;
        at += length;
      }
      break;
  }
  headEnd = at;
  return k;
}

size_t FileBytes::SharedTail(size_t offset, size_t end, TextView text, size_t& tailStart) const {
  const unsigned char* data = Data();
  const size_t n = text.size();
  size_t k = 0;
  size_t at = end;
  switch (encoding_) {
    case Encoding::Ansi:
      if (ansiCodePage_ != code_pages::kWindows1252) break;
      while (at > offset && k < n && code_pages::Windows1252Unit(data[at - 1]) == text[n - 1 - k]) {
        --at;
        ++k;
      }
      break;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
      while (at > offset && k < n && Utf16At(data, at - 2, BigEndian()) == text[n - 1 - k]) {
        at -= 2;
        ++k;
      }
      break;
    case Encoding::Utf8:
      while (at > offset) {
        size_t start = at - 1;
        while (start > offset && (data[start] & 0xC0) == 0x80) --start;
        char16_t units[2];
        const size_t count =
            static_cast<size_t>(code_pages::DecodeWellFormedUtf8(block_.data + start, at - start, units) - units);
        if (k + count > n || !std::equal(units, units + count, text.data() + n - k - count)) break;
        k += count;
        at = start;
      }
      break;
  }
  tailStart = at;
  return k;
}

}  // namespace line_document
