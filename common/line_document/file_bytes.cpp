/*
 * Turns a file or bytes in memory into a FileBytes: the first bytes select the codec, the codec
 * checks the rest, and the block moves into the object undecoded. Read and FromBytes both end in
 * FromBlock, so they share these checks.
 */
#include "line_document/file_bytes.h"

#include <cstring>

#include "failures.h"
#include "failure_texts.h"
#include "platform.h"

namespace line_document {

std::shared_ptr<FileBytes> FileBytes::Read(const Text& fileName) {
  platform::ReadResult read = platform::ReadWholeFile(fileName);
  LargeBlock bytes(read.data, read.size);
  // Both special causes are tested ahead of result.ok, so each keeps its own message whatever the
  // result says.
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
  const Codec codec =
      CodecOfFile(reinterpret_cast<const unsigned char*>(bytes.data), bytes.size, platform::AnsiCodePage(), begin);
  size_t contentSize = 0;
  if (!codec.content(bytes.data + begin, bytes.size - begin, contentSize)) throw EEncodingError(EncodingFailureText());
  auto file = std::make_shared<FileBytes>();
  file->block_.Swap(bytes);
  file->contentBegin_ = begin;
  // contentSize counts from after the mark: 7 bytes of UTF-16 LE give begin 2, contentSize 4 and
  // an end of 6.
  file->contentEnd_ = begin + contentSize;
  file->codec_ = codec;
  return file;
}

}  // namespace line_document
