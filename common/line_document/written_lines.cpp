#include "line_document/written_lines.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "failures.h"
#include "failure_texts.h"

namespace line_document {

namespace {

// Blanks are bytes 0x20 in front of bytes that go out as they are only in
// a codec whose ASCII is itself and into which the file copies.
bool TakesBytesAsTheyAre(const FileBytes* file, const Codec& codec) {
  return file != nullptr && file->AsciiAsItIs() && file->CopiesInto(codec);
}

// Lines are offsets of 32 bits into the file's bytes, and a document holds
// no more lines than an int32_t counts: a file's content of at most this
// many bytes goes out as its bytes.
constexpr size_t kMostFileBytes = INT32_MAX;

// The own bytes' blocks: one holds many added lines.
constexpr size_t kOwnBlock = size_t{1} << 16;

}  // namespace

WrittenLines::WrittenLines(const Document& document)
    : document_(document),
      setup_(document.FollowingSetup()),
      file_(setup_.file.get()),
      asItIs_(TakesBytesAsTheyAre(file_, CodecOf(setup_.encoding, setup_.ansiCodePage))),
      lineBreak_(CodecOf(setup_.encoding, setup_.ansiCodePage).lineBreak),
      records_(setup_.tuning) {}

WrittenLines::WrittenLines(const Document& document, const Text& fileName, Source source,
                           const platform::FileStamp* notOver)
    : WrittenLines(document) {
  auto stream = std::make_unique<platform::SaveStream>();
  // Saved back to the name it was loaded from, the file must still be as read.
  const platform::FileStamp* loaded = fileName == document.LoadedName() ? document.LoadedFile() : nullptr;
  const platform::Result opened = stream->Open(fileName, document.NewFileBits(), loaded, notOver);
  if (!opened.ok) {
    openFailure_ = CreateFailureText(fileName, opened.reason);
    return;
  }
  // Bytes are measured without the lines, which may not be found yet.
  const bool beside = source == kFileBytesHere ? false
                      : source == kFileBytes     ? FileContent().size() >= setup_.tuning.followingSaveLines * kLineBytes
                                                 : document.Count() >= setup_.tuning.followingSaveLines;
  if (beside) {
    try {
      beside_ = std::make_unique<FollowingSave>(std::move(stream), setup_);
      batchLines_ = beside_->BatchLines();
      return;
    } catch (const std::exception&) {
      // No thread to be had: the stream went with the save that did not
      // start, and this one writes here.
      beside_.reset();
      stream = std::make_unique<platform::SaveStream>();
      const platform::Result again = stream->Open(fileName, document.NewFileBits(), loaded, notOver);
      if (!again.ok) {
        openFailure_ = CreateFailureText(fileName, again.reason);
        return;
      }
    }
  }
  stream_ = std::move(stream);
  out_.emplace(*stream_, setup_.tuning);
  WriteHere();
}

WrittenLines::WrittenLines(const Document& document, std::string& bytes, bool beside)
    : WrittenLines(document) {
  if (beside) {
    beside_ = std::make_unique<FollowingSave>(bytes, setup_);
    batchLines_ = beside_->BatchLines();
    return;
  }
  out_.emplace(bytes, setup_.tuning);
  WriteHere();
}

void WrittenLines::WriteHere() {
  lines_.emplace(*out_, setup_.encoding, setup_.ansiCodePage);
  lines_->Mark();
}

WrittenLines::~WrittenLines() = default;

void WrittenLines::Keep(size_t index, std::string_view seen) { Out(document_.SourceOf(index, seen)); }

// The file line's trimmed bytes behind the blanks; a blank is one byte up
// to 0x20 in these codecs, and no byte of another character is.
void WrittenLines::Indented(size_t index, int32_t spaces, std::string_view seen) {
  FollowingSave::Line line = document_.SourceOf(index, seen);
  if (line.record == nullptr && asItIs_ && spaces >= 0) {
    const std::string_view trimmed =
        TrimmedAscii(std::string_view(file_->Bytes() + line.offset, line.end - line.offset));
    line.offset = static_cast<uint32_t>(trimmed.data() - file_->Bytes());
    line.end = static_cast<uint32_t>(line.offset + trimmed.size());
    line.indent = static_cast<uint32_t>(spaces);
    Out(line);
    return;
  }
  document_.GetInto(index, text_);
  OutText(RepeatChar(u' ', spaces) + TrimBlanks(text_));
}

// The bytes in front of the deleted units and after them, where those in
// front of the deleted end are ASCII, so a unit is a byte.
void WrittenLines::Deleting(size_t index, int32_t start, int32_t count, std::string_view seen) {
  const FollowingSave::Line line = document_.SourceOf(index, seen);
  if (line.record == nullptr && asItIs_ && start >= 1 && count >= 0) {
    const size_t length = line.end - line.offset;
    const size_t head = std::min(static_cast<size_t>(start) - 1, length);
    const size_t gone = std::min(static_cast<size_t>(count), length - head);
    if (IsAsciiOnly(std::string_view(file_->Bytes() + line.offset, head + gone))) {
      FollowingSave::Line front = line;
      front.end = static_cast<uint32_t>(line.offset + head);
      front.unbroken = true;
      FollowingSave::Line rest = line;
      rest.offset = static_cast<uint32_t>(line.offset + head + gone);
      Out(front);
      Out(rest);
      return;
    }
  }
  document_.GetInto(index, text_);
  DeleteRun(text_, start, count);
  OutText(text_);
}

void WrittenLines::Add(const Text& text) {
  uint32_t size = 0;
  const char* bytes = asItIs_ ? OwnBytes(text, size) : nullptr;
  if (bytes == nullptr) {
    OutText(text);
    return;
  }
  FollowingSave::Line line{bytes, 0, size};
  line.own = true;
  Out(line);
}

const char* WrittenLines::OwnBytes(const Text& text, uint32_t& size) {
  for (const RecentText& recent : recent_) {
    if (recent.text.size() == text.size() && recent.bytes != nullptr &&
        std::memcmp(recent.text.data(), text.data(), text.size() * sizeof(char16_t)) == 0) {
      size = recent.size;
      return recent.bytes;
    }
  }
  for (char16_t unit : text) {
    if (unit >= 0x80) return nullptr;
  }
  const size_t needed = text.size() + lineBreak_.size();
  if (needed > kOwnBlock) return nullptr;
  char* bytes = OwnRoom(needed);
  for (size_t k = 0; k < text.size(); ++k) bytes[k] = static_cast<char>(text[k]);
  std::memcpy(bytes + text.size(), lineBreak_.data(), lineBreak_.size());
  RecentText& replaced = recent_[nextRecent_++ % kRecentAdded];
  replaced.text = text;
  replaced.bytes = bytes;
  replaced.size = static_cast<uint32_t>(needed);
  size = replaced.size;
  return bytes;
}

bool WrittenLines::TakesFileBytes(const Document& document) {
  const FollowingSave::Setup setup = document.FollowingSetup();
  return TakesBytesAsTheyAre(setup.file.get(), CodecOf(setup.encoding, setup.ansiCodePage)) &&
         setup.file->ContentEnd() - setup.file->ContentBegin() <= kMostFileBytes;
}

std::string_view WrittenLines::FileContent() const {
  return {file_->Bytes() + file_->ContentBegin(), file_->ContentEnd() - file_->ContentBegin()};
}

Text WrittenLines::DecodedFileBytes(std::string_view bytes) const {
  Text text;
  file_->AppendRange(static_cast<size_t>(bytes.data() - file_->Bytes()), bytes.size(), text);
  return text;
}

// Bytes added last are looked for first: a walk adds the same few again
// and again.
void WrittenLines::AddBytes(std::string_view bytes) {
  if (bytes.empty() || AddedAgain(bytes)) return;
  KeepAdded(bytes);
}

bool WrittenLines::TryAddBytes(std::string_view bytes) {
  if (bytes.empty() || AddedAgain(bytes)) return true;
  const size_t most = std::max(FileContent().size() / 16, setup_.tuning.writerChunk);
  if (keptBytes_ + bytes.size() > most) return false;
  KeepAdded(bytes);
  return true;
}

bool WrittenLines::AddedAgain(std::string_view bytes) {
  for (const RecentBytes& recent : recentBytes_) {
    if (recent.at != nullptr && recent.bytes == bytes) {
      FollowingSave::Line line{recent.at, 0, static_cast<uint32_t>(bytes.size())};
      line.own = true;
      Out(line);
      return true;
    }
  }
  return false;
}

void WrittenLines::KeepAdded(std::string_view bytes) {
  keptBytes_ += bytes.size();
  char* at = OwnRoom(bytes.size());
  std::memcpy(at, bytes.data(), bytes.size());
  RecentBytes& replaced = recentBytes_[nextRecentBytes_++ % kRecentAdded];
  replaced.bytes.assign(bytes);
  replaced.at = at;
  FollowingSave::Line line{at, 0, static_cast<uint32_t>(bytes.size())};
  line.own = true;
  Out(line);
}

// More than a block holds gets a block of its own.
char* WrittenLines::OwnRoom(size_t size) {
  if (size > kOwnBlock) {
    ownBlocks_.push_back(std::make_unique<char[]>(size));
    return ownBlocks_.back().get();
  }
  if (size > ownLeft_) {
    ownBlocks_.push_back(std::make_unique<char[]>(kOwnBlock));
    ownAt_ = ownBlocks_.back().get();
    ownLeft_ = kOwnBlock;
  }
  char* at = ownAt_;
  ownAt_ += size;
  ownLeft_ -= size;
  return at;
}

void WrittenLines::OutText(const Text& text) { Out({records_.Address(records_.Add(text)), 0}); }

void WrittenLines::OutSlowly(const FollowingSave::Line& line) {
  if (lines_) {
    TakeBack();
    FollowingSave::WriteLine({*lines_, *out_, file_, lineBreak_}, line);
    Lend();
    return;
  }
  if (!beside_) return;
  if (room_ == nullptr) {
    room_ = beside_->Room();
    // A save that failed takes no more: Finish says why.
    if (room_ == nullptr) return;
  }
  room_[filled_++] = line;
  if (filled_ == batchLines_) Hand();
}

void WrittenLines::Hand() {
  beside_->Hand(filled_);
  room_ = nullptr;
  filled_ = 0;
}

void WrittenLines::Finish() {
  if (finished_) return;
  finished_ = true;
  if (beside_) {
    if (filled_ != 0) Hand();
    const std::unique_ptr<FollowingSave> save = std::move(beside_);
    save->Finish();
    return;
  }
  if (!lines_) throw EFCreateError(openFailure_);
  TakeBack();
  lentAt_ = nullptr;
  lines_->Flush();
  out_->Flush();
  if (stream_) CommitSave(*stream_);
}

}  // namespace line_document
