// FollowingSave: a save that runs on a second thread beside the thread that
// gives it lines, so the lines are written, and reach the disk, while that
// thread goes on. Two kinds of work feed it:
//   - an edit (Document::Settle, TStringList::SaveToFileAfter) declares the
//     lines before an index final, and the document hands them over;
//   - a walk that writes its output line by line (WrittenLines,
//     TStringList::SaveLinesTo) hands each line as it is made.
// The lines go to the thread by value, in batches, each line as where its
// bytes lie: a file line's offsets (with blanks in front, or without its
// break), the address of a stored record, or bytes made for it. The thread
// reads nothing else, and what it reads never changes: a file's bytes stay
// as they were loaded, a written record stays as it is, where it is, until
// the document is cleared or loaded again, which stops the save first, and
// bytes made for a line stay until the WrittenLines that made them goes,
// after this. So the giving thread may move, grow and change its index as
// it likes, and the only shared state is the ring of batches below, behind
// one mutex.
//
//   giving thread:  Room() -> fill up to BatchLines() lines -> Hand(count) ... Finish()
//   save thread:    the mark, then each batch as it comes; at the end the
//                   last bytes, and the giving thread commits the file
//
// Gain, and why this is the one thread the line document starts itself:
// lumbrant on a 512 MB layout ran in 1.9 s with it against 2.7 s without,
// warm, when it still edited (a single thread walks, then writes, then
// waits 0.6 s for the disk); 3.0 against 3.5 s while another process keeps
// a core busy, 2.2 against 3.5 s cold.
// vasto gains nothing from it (its save waits for the disk either way) and
// korbel writes new files; neither uses it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

#include "line_document/encodings.h"
#include "line_document/file_bytes.h"
#include "line_document/line_writer.h"
#include "platform.h"
#include "save_protocol.h"

namespace line_document {

class FollowingSave {
 public:
  // One line: the stored record at record; with own, indent blanks and end
  // bytes at record already in the save's encoding, break included (as
  // any); else the line of the
  // file's bytes from offset to end (its end found when unknown), after
  // indent blanks, and unbroken when it goes on in the next Line without a
  // break. Blanks and unbroken lines come only from a file whose bytes go
  // out as they are and whose ASCII is itself (written_lines.h sees to it).
  static constexpr uint32_t kEndUnknown = ~uint32_t{0};
  struct Line {
    const char* record;
    uint32_t offset;
    uint32_t end = kEndUnknown;
    uint32_t indent = 0;
    bool own = false;
    bool unbroken = false;
  };
  // Where lines go, on the thread that owns lines and out: the save's
  // thread, or one that writes without it. file: the setup's; lineBreak:
  // CR LF in the save's codec.
  struct Output {
    LineWriter& lines;
    ChunkWriter& out;
    const FileBytes* file;
    std::string_view lineBreak;
  };
  static void WriteLine(const Output& to, const Line& line);

  struct Setup {
    Encoding encoding;
    uint32_t ansiCodePage;
    std::shared_ptr<const FileBytes> file;  // where file lines and records' runs lie
    // The document's: lines per batch (followingBatch), batches handed and
    // not yet written at most (followingRing), the writer's buffer.
    Tuning tuning;
  };

  // Starts the thread, writing into stream (opened; Finish commits it) or
  // into bytes (tests and fuzzing). Raises std::system_error when no thread
  // starts.
  FollowingSave(std::unique_ptr<platform::SaveStream> stream, Setup setup);
  FollowingSave(std::string& bytes, Setup setup);
  FollowingSave(const FollowingSave&) = delete;
  FollowingSave& operator=(const FollowingSave&) = delete;
  // A save not finished stops here: the thread leaves the rest unwritten,
  // and the stream's temporary file goes; the target stays as it was.
  ~FollowingSave();

  size_t BatchLines() const { return setup_.tuning.followingBatch; }
  // Room for the next batch, waiting while the ring is full; nullptr when
  // the thread has failed (Finish raises its failure).
  Line* Room();
  // The batch in Room() is complete, with count lines.
  void Hand(size_t count);
  // No more lines: waits until every line handed is written, then commits
  // the stream. Raises the thread's failure, or EWriteError.
  void Finish();

 private:
  void Start();
  void Run();
  void WriteBatch(const Output& to, const std::vector<Line>& batch, size_t count);
  // For the thread: the index of the next batch to write, or false at the
  // end (ended) or when stopped.
  bool NextBatch(size_t& batch, bool& ended);
  void Stop();

  const Setup setup_;
  std::unique_ptr<platform::SaveStream> stream_;  // none when writing into bytes
  ChunkWriter out_;                               // used by the thread alone
  std::vector<std::vector<Line>> ring_;
  std::vector<size_t> counts_;

  std::mutex mutex_;
  std::condition_variable changed_;
  size_t handed_ = 0;   // batches handed so far
  size_t written_ = 0;  // batches the thread has written
  bool ended_ = false;  // no batch comes after those handed
  bool stopping_ = false;
  std::exception_ptr failure_;  // what ended the thread early, if anything
  std::thread thread_;  // last: started when everything above is ready
};

}  // namespace line_document
