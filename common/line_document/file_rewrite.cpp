#include "file_rewrite.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "failure_texts.h"
#include "failures.h"
#include "file_names.h"
#include "line_document/document.h"
#include "line_document/file_bytes.h"
#include "line_document/line_writer.h"
#include "platform.h"
#include "save_protocol.h"
#include "string_list.h"

namespace {

using line_document::FileBytes;

// A file of more lines than a document holds is refused by its load; one of
// at most that many bytes cannot hold more lines than that.
constexpr size_t kMostServedBytes = INT32_MAX;

// Whether the rule may take the file's bytes as its lines' text and write
// them back as they are: the writer of a save in the file's encoding would
// copy them (line_writer.h), and GetAscii would give them.
bool ServesAsBytes(const FileBytes& file) {
  const line_document::Codec target = line_document::CodecOf(file.GetEncoding(), platform::AnsiCodePage());
  return file.AsciiAsItIs() && file.CopiesInto(target) && file.ContentEnd() - file.ContentBegin() <= kMostServedBytes;
}

constexpr size_t kFirstBuffer = 4096;
constexpr size_t kLargestBuffer = size_t{1} << 20;

}  // namespace

FileRewrite::FileRewrite(std::shared_ptr<const FileBytes> file, const Text& fileName)
    : file_(std::move(file)), fileName_(fileName), asBytes_(ServesAsBytes(*file_)) {}

FileRewrite::FileRewrite(const Text& fileName) : FileRewrite(FileBytes::Read(fileName), fileName) {}

FileRewrite FileRewrite::FromBytes(std::string_view bytes) { return FileRewrite(FileBytes::FromBytes(bytes), Text()); }

FileRewrite::FileRewrite(FileRewrite&&) noexcept = default;
FileRewrite::~FileRewrite() = default;

std::string_view FileRewrite::Content() const {
  return {file_->Bytes() + file_->ContentBegin(), file_->ContentEnd() - file_->ContentBegin()};
}

void FileRewrite::LoadInto(TStringList& document) const { document.LoadRead(file_, fileName_); }

// The steps of the document's save (Document::Save, TStringList::InputStamp)
// with the same stamps: the loaded file's when the target is its name, and
// for an output the input's, or where none is known a refusal by name.
void FileRewrite::Save(const Text& fileName, bool notOverInput, const std::function<void(Out& out)>& write) const {
  const platform::FileStamp* stamp = file_->Stamp().known ? &file_->Stamp() : nullptr;
  if (notOverInput && stamp == nullptr && !fileName_.empty()) RefuseInputAsTarget(fileName, fileName_);
  platform::SaveStream stream;
  const platform::Result opened = stream.Open(fileName, file_->Permissions(), fileName == fileName_ ? stamp : nullptr,
                                              notOverInput ? stamp : nullptr);
  if (!opened.ok) throw EFCreateError(CreateFailureText(fileName, opened.reason));
  Out out(&stream, nullptr);
  WriteAll(out, write);
  line_document::CommitSave(stream);
}

std::string FileRewrite::SavedBytes(const std::function<void(Out& out)>& write) const {
  std::string bytes;
  Out out(nullptr, &bytes);
  WriteAll(out, write);
  return bytes;
}

void FileRewrite::WriteAll(Out& out, const std::function<void(Out& out)>& write) const {
  const std::string_view mark = file_->GetCodec().mark;
  if (!mark.empty()) out.Put(mark.data(), mark.size());
  write(out);
  out.Flush();
}

// ---------------------------------------------------------------------------
// Out

FileRewrite::Out::Out(platform::SaveStream* stream, std::string* bytes)
    : stream_(stream), bytes_(bytes), buffer_(new char[kFirstBuffer]), allocated_(kFirstBuffer) {}

FileRewrite::Out::~Out() = default;

void FileRewrite::Out::Send(const char* bytes, size_t size) {
  if (bytes_ != nullptr) {
    bytes_->append(bytes, size);
  } else if (!stream_->Write(bytes, size).ok) {
    throw EWriteError(WriteFailureText());
  }
}

void FileRewrite::Out::Flush() {
  if (used_ > 0) Send(buffer_.get(), used_);
  used_ = 0;
}

// A buffer not yet at its largest doubles while what it holds is small
// enough to keep; a full one goes out, and bytes that fill a whole buffer go
// out from where they lie.
void FileRewrite::Out::PutFar(const char* bytes, size_t size) {
  if (allocated_ < kLargestBuffer && used_ + size <= kLargestBuffer) {
    const size_t grown = std::max(allocated_ * 2, std::bit_ceil(used_ + size));
    std::unique_ptr<char[]> buffer(new char[grown]);
    std::memcpy(buffer.get(), buffer_.get(), used_);
    buffer_ = std::move(buffer);
    allocated_ = grown;
  } else {
    Flush();
    if (size >= allocated_) {
      Send(bytes, size);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes, size);
  used_ += size;
}
