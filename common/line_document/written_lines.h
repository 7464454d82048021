// WrittenLines: a save of lines made from a document in order, each written
// as it is made (TStringList::SaveLinesTo), while the document stays as it
// is: a walk that rewrites a file says which line comes next, and no line is
// stored, read back or looked at again.
//
//   Keep(3)          line 3 as it is: a file line's bytes, or its record
//   Indented(4, 6)   six blanks and line 4's trimmed bytes, for a file whose
//                    bytes go out as they are and whose ASCII is itself;
//                    else its text, made and stored here
//   Deleting(2, ..)  line 2 less a few units: for such a file its bytes in
//                    front of them and after them; else its text, stored
//                    here
//   Add(text)        a new line: for such a file and ASCII text its bytes,
//                    made once for a text added again soon after; else
//                    stored here
//
// or, for such a file, as its bytes (TStringList::SaveBytesTo), which go to
// the save as the same lines do, by where they lie:
//
//   KeepBytes(b)          bytes of the file as they are, no break added
//   IndentedBytes(6, b)   six blanks, bytes of the file, CR LF
//   AddBytes(b)           bytes of no file, kept once for the same bytes
//                         added again soon after; TryAddBytes the same while
//                         the bytes kept stay within a sixteenth of the file
//                         (a writer buffer's size at least)
//   AddLasting(4, b)      four blanks and bytes that last as long as the
//                         program (a literal), not copied
//
// Bytes are kept until the save ends, so a walk that adds other bytes all
// the time (a layout whose elements' names change from figure to figure)
// gives them with TryAddBytes and, where it fails, in pieces of the file
// and of literals.
//
// The lines go out as a list of them would be saved (SaveToFile), through
// one of three sinks chosen at the start:
//   - beside: a FollowingSave on a thread of its own, handed the lines a
//     batch at a time (a document of followingSaveLines lines or more, or
//     into bytes);
//   - here: a writer on the caller's thread, into the save's stream (a short
//     document, a caller that asks for it, or no thread to be had);
//   - nowhere: the target could not be opened; the lines are dropped and
//     Finish raises the create failure the save would have raised.
//
// Threads: the caller's thread owns this and the document; the thread of
// the FollowingSave reads only the file's bytes and the records handed to
// it, the document's and these, which stay where they are while this lives.
// The document must not change until Finish or the destructor.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_document/document.h"
#include "line_document/following_save.h"
#include "line_document/line_records.h"
#include "line_document/line_writer.h"
#include "platform.h"
#include "save_protocol.h"
#include "text.h"

namespace line_document {

class WrittenLines {
 public:
  // Into the file fileName, of lines made from the document's lines or
  // from its file's bytes: beside for a long document, or for a file of
  // followingSaveLines lines of kLineBytes; here always for
  // kFileBytesHere. notOver: a file the target must not be
  // (SaveToFileNotOver). Raises nothing: a target that cannot be opened is
  // met by Finish.
  enum Source { kLines, kFileBytes, kFileBytesHere };
  static constexpr size_t kLineBytes = 16;
  WrittenLines(const Document& document, const Text& fileName, Source source = kLines,
               const platform::FileStamp* notOver = nullptr);
  // Into bytes, beside on a thread whatever the document's length, or here.
  WrittenLines(const Document& document, std::string& bytes, bool beside = true);
  WrittenLines(const WrittenLines&) = delete;
  WrittenLines& operator=(const WrittenLines&) = delete;
  // Unfinished, the target stays as it was.
  ~WrittenLines();

  // seen: the line's whole GetAscii view, if the caller has it (spares
  // finding its end again; ignored unless it begins at the line's bytes).
  void Keep(size_t index, std::string_view seen = {});
  void Indented(size_t index, int32_t spaces, std::string_view seen = {});
  void Deleting(size_t index, int32_t start, int32_t count, std::string_view seen = {});
  void Add(const Text& text);

  // Whether document's loaded file goes out as its bytes (TStringList::
  // LoadedBytesGoOutAsTheyAre): the one place that says it.
  static bool TakesFileBytes(const Document& document);
  // For such a document: its file's bytes after the mark, and the text some
  // of them decode to.
  std::string_view FileContent() const;
  Text DecodedFileBytes(std::string_view bytes) const;
  // bytes: within FileContent(), but for AddBytes.
  void KeepBytes(std::string_view bytes) { Out(FileSpan(bytes, 0, true)); }
  void IndentedBytes(size_t spaces, std::string_view bytes) { Out(FileSpan(bytes, spaces, false)); }
  void AddBytes(std::string_view bytes);
  bool TryAddBytes(std::string_view bytes);
  void AddLasting(size_t spaces, std::string_view bytes) {
    if (bytes.empty()) return;
    FollowingSave::Line line{bytes.data(), 0, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(spaces)};
    line.own = true;
    Out(line);
  }

  // Written here: the room left in the writer's buffer, lent to at and
  // left, which the caller fills with bytes that go out next, as they are,
  // moving at on and left down as it does. This takes the room back before
  // it writes anything itself, and lends it again after. No room (nullptr,
  // 0) beside or nowhere. at and left must last until Finish or the
  // destructor.
  void LendRoom(char*& at, size_t& left) {
    lentAt_ = &at;
    lentLeft_ = &left;
    Lend();
  }

  // Every line written, then the file committed. Raises EFCreateError,
  // EWriteError.
  void Finish();

 private:
  // What both kinds of save take from the document; the stream comes after.
  explicit WrittenLines(const Document& document);

  // The line into the batch being filled, where one is; else OutSlowly.
  // Inline: called out for each line, the copy of the line stalled the walk
  // (lumbrant, best of seven on 128 MB pinned to two cores: layout 0.35 s
  // out of line, 0.23 s inline; layout-block 0.37 s, 0.22 s).
  // Field by field: a line just made on the stack, copied whole in one
  // 16-byte move, waits for its own narrower stores to land (lumbrant's
  // walk over the bytes, 256 MB layout: a fifth of its samples on that
  // move).
  void Out(const FollowingSave::Line& line) {
    if (room_ != nullptr && filled_ + 1 < batchLines_) {
      FollowingSave::Line& slot = room_[filled_++];
      slot.record = line.record;
      slot.offset = line.offset;
      slot.end = line.end;
      slot.indent = line.indent;
      slot.own = line.own;
      slot.unbroken = line.unbroken;
      return;
    }
    OutSlowly(line);
  }
  void OutSlowly(const FollowingSave::Line& line);
  void WriteHere();
  // The lent room's bytes into the writer, and room lent again.
  void TakeBack() {
    if (lentAt_ != nullptr && *lentAt_ != nullptr) out_->Advance(*lentAt_);
  }
  void Lend() {
    if (lentAt_ == nullptr) return;
    if (!lines_) {
      *lentAt_ = nullptr;
      *lentLeft_ = 0;
      return;
    }
    lines_->Flush();
    *lentLeft_ = out_->Left();
    *lentAt_ = out_->Room(0);
  }
  void OutText(const Text& text);
  // The bytes of text and the break in the save's encoding, kept where
  // they stay until this goes; nullptr for text that is not all ASCII.
  const char* OwnBytes(const Text& text, uint32_t& size);
  void Hand();
  FollowingSave::Line FileSpan(std::string_view bytes, size_t spaces, bool unbroken) const {
    FollowingSave::Line line{nullptr, static_cast<uint32_t>(bytes.data() - file_->Bytes())};
    line.end = static_cast<uint32_t>(line.offset + bytes.size());
    line.indent = static_cast<uint32_t>(spaces);
    line.unbroken = unbroken;
    return line;
  }
  // Room for size own bytes, in the blocks that stay until this goes.
  char* OwnRoom(size_t size);
  // Hands bytes added lately once more, if they are; keeps and hands
  // others.
  bool AddedAgain(std::string_view bytes);
  void KeepAdded(std::string_view bytes);

  const Document& document_;
  const FollowingSave::Setup setup_;
  const FileBytes* file_;
  // Whether a file line's bytes go out as they are with blanks in front:
  // the file's ASCII is itself and its bytes copy into the save's codec.
  bool asItIs_ = false;
  std::string_view lineBreak_;
  LineRecords records_;
  Text text_;
  // Own bytes, in blocks that never move, and the texts added last with
  // where their bytes are.
  std::vector<std::unique_ptr<char[]>> ownBlocks_;
  size_t ownLeft_ = 0;
  char* ownAt_ = nullptr;
  struct RecentText {
    Text text;
    const char* bytes = nullptr;
    uint32_t size = 0;
  };
  static constexpr size_t kRecentAdded = 4;
  RecentText recent_[kRecentAdded];
  size_t nextRecent_ = 0;

  struct RecentBytes {
    std::string bytes;
    const char* at = nullptr;
  };
  RecentBytes recentBytes_[kRecentAdded];
  size_t nextRecentBytes_ = 0;
  size_t keptBytes_ = 0;  // what AddBytes kept

  // Beside: the batch being filled, of batchLines_ lines.
  std::unique_ptr<FollowingSave> beside_;
  FollowingSave::Line* room_ = nullptr;
  size_t filled_ = 0;
  size_t batchLines_ = 0;
  // Here: into stream_, or into bytes where there is none.
  std::unique_ptr<platform::SaveStream> stream_;
  std::optional<ChunkWriter> out_;
  std::optional<LineWriter> lines_;
  char** lentAt_ = nullptr;
  size_t* lentLeft_ = nullptr;
  // Nowhere: the create failure's text.
  Text openFailure_;
  bool finished_ = false;
};

}  // namespace line_document
