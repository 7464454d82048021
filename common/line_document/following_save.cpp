/*
 * Writes a save on a second thread while the caller is still producing its lines. The caller fills
 * a batch from Room and passes it on with Hand; the thread writes the batches in that order, and
 * Finish waits for it, then rethrows its failure or commits the stream. Both sides share a ring of
 * batches under one mutex, and the counters handed_ and written_ decide whose turn a slot is.
 */
#include "line_document/following_save.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "failures.h"
#include "failure_texts.h"
#include "line_document/line_records.h"

namespace line_document {

FollowingSave::FollowingSave(std::unique_ptr<platform::SaveStream> stream, Setup setup)
    : setup_(std::move(setup)), stream_(std::move(stream)), out_(*stream_, setup_.tuning) {
  Start();
}

FollowingSave::FollowingSave(std::string& bytes, Setup setup) : setup_(std::move(setup)), out_(bytes, setup_.tuning) {
  Start();
}

void FollowingSave::Start() {
  // The ring gets its full size before the thread starts and is not resized here afterwards, so
  // the pointers from Room stay valid.
  ring_.assign(setup_.tuning.followingRing, std::vector<Line>(setup_.tuning.followingBatch));
  counts_.assign(setup_.tuning.followingRing, 0);
  thread_ = std::thread([this] { Run(); });
}

// Without a Finish, batches still waiting are dropped and the stream is not committed.
FollowingSave::~FollowingSave() { Stop(); }

void FollowingSave::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

FollowingSave::Line* FollowingSave::Room() {
  std::unique_lock<std::mutex> lock(mutex_);
  // With a ring of 4, handed_ 6 and written_ 2 the ring is full; once written_ is 3, slot 6 % 4 =
  // 2 is free again. A failure also ends the wait, as the thread then frees no more slots, and the
  // caller gets null.
  changed_.wait(lock, [this] { return failure_ || handed_ - written_ < ring_.size(); });
  return failure_ ? nullptr : ring_[handed_ % ring_.size()].data();
}

void FollowingSave::Hand(size_t count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count is set before handed_ moves on, under the same lock, so the thread finds it with
    // the batch.
    counts_[handed_ % ring_.size()] = count;
    ++handed_;
  }
  changed_.notify_all();
}

void FollowingSave::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  thread_.join();
  // After the join no other thread touches failure_, so it needs no lock.
  if (failure_) std::rethrow_exception(failure_);
  if (stream_) CommitSave(*stream_);
}

bool FollowingSave::NextBatch(size_t& batch, bool& ended) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || ended_ || written_ < handed_; });
  // Batches handed over before Finish are still written: ended turns true only when none is left,
  // and not when stopping.
  ended = !stopping_ && written_ == handed_;
  if (stopping_ || ended) return false;
  batch = written_ % ring_.size();
  return true;
}

// The thread: the mark, then each batch as it comes, then what the writers
// hold back. A failure ends it and waits in failure_ for Finish.
void FollowingSave::Run() {
  try {
    LineWriter lines(out_, setup_.encoding, setup_.ansiCodePage);
    const Output to{lines, out_, setup_.file.get(), CodecOf(setup_.encoding, setup_.ansiCodePage).lineBreak};
    lines.Mark();
    size_t batch = 0;
    bool ended = false;
    while (NextBatch(batch, ended)) {
      // Written outside the lock, so the caller can fill other slots meanwhile; this one is free
      // only after written_ goes up.
      WriteBatch(to, ring_[batch], counts_[batch]);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++written_;
      }
      changed_.notify_all();
    }
    if (ended) {
      lines.Flush();
      out_.Flush();
    }
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // An exception leaving the thread's function would terminate the program, so it is kept
      // here.
      failure_ = std::current_exception();
    }
    changed_.notify_all();
  }
}

void FollowingSave::WriteBatch(const Output& to, const std::vector<Line>& batch, size_t count) {
  for (size_t i = 0; i < count; ++i) WriteLine(to, batch[i]);
}

namespace {

// A few bytes straight into the writer's room, a buffer's size or more
// through Put, which sends them as they are.
void PutBytes(ChunkWriter& out, const char* bytes, size_t size) {
  if (size >= out.Capacity()) {
    out.Put(bytes, size);
    return;
  }
  char* at = out.Room(size);
  std::memcpy(at, bytes, size);
  out.Advance(at + size);
}

void PutBlanks(ChunkWriter& out, size_t count) {
  for (size_t left = count; left > 0;) {
    const size_t part = std::min(left, out.Capacity());
    char* at = out.Room(part);
    std::memset(at, ' ', part);
    out.Advance(at + part);
    left -= part;
  }
}

}  // namespace

void FollowingSave::WriteLine(const Output& to, const Line& line) {
  if (line.record != nullptr) {
    if (!line.own) {
      to.lines.Record(LineRecords::Read(line.record), to.file);
      return;
    }
    // Own bytes go out as they are, end being their count, after whatever the line writer holds
    // back, or the order would change.
    to.lines.Flush();
    if (line.indent != 0) PutBlanks(to.out, line.indent);
    PutBytes(to.out, line.record, line.end);
    return;
  }
  const FileBytes& file = *to.file;
  const size_t end = line.end != kEndUnknown ? line.end : file.LineEnd(line.offset);
  const size_t size = end - line.offset;
  if (line.indent == 0 && !line.unbroken) {
    to.lines.FileLine(file, line.offset, end);
    return;
  }
  // Blanks in front, or no break after: the bytes held back go first, and
  // these follow no run of the file.
  to.lines.Flush();
  // Indent 2, 5 bytes and a CR LF of 2 need 9 bytes of room in one piece; a larger line goes out
  // in parts below.
  const size_t all = line.indent + size + (line.unbroken ? 0 : to.lineBreak.size());
  if (all <= to.out.Capacity()) {
    char* at = to.out.Room(all);
    std::memset(at, ' ', line.indent);
    std::memcpy(at + line.indent, file.Bytes() + line.offset, size);
    if (!line.unbroken) std::memcpy(at + line.indent + size, to.lineBreak.data(), to.lineBreak.size());
    to.out.Advance(at + all);
    return;
  }
  PutBlanks(to.out, line.indent);
  PutBytes(to.out, file.Bytes() + line.offset, size);
  if (!line.unbroken) PutBytes(to.out, to.lineBreak.data(), to.lineBreak.size());
}

}  // namespace line_document
