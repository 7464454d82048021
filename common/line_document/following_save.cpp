#include "line_document/following_save.h"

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
  ring_.assign(setup_.tuning.followingRing, std::vector<Line>(setup_.tuning.followingBatch));
  counts_.assign(setup_.tuning.followingRing, 0);
  thread_ = std::thread([this] { Run(); });
}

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
  changed_.wait(lock, [this] { return failure_ || handed_ - written_ < ring_.size(); });
  return failure_ ? nullptr : ring_[handed_ % ring_.size()].data();
}

void FollowingSave::Hand(size_t count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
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
  if (failure_) std::rethrow_exception(failure_);
  if (stream_ && !stream_->Commit().ok) throw EWriteError(WriteFailureText());
}

bool FollowingSave::NextBatch(size_t& batch, bool& ended) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || ended_ || written_ < handed_; });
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
    lines.Mark();
    size_t batch = 0;
    bool ended = false;
    while (NextBatch(batch, ended)) {
      WriteBatch(lines, ring_[batch], counts_[batch]);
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
      failure_ = std::current_exception();
    }
    changed_.notify_all();
  }
}

void FollowingSave::WriteBatch(LineWriter& lines, const std::vector<Line>& batch, size_t count) {
  const FileBytes* file = setup_.file.get();
  for (size_t i = 0; i < count; ++i) {
    const Line& line = batch[i];
    if (line.record != nullptr) {
      lines.Record(LineRecords::Read(line.record), file);
    } else {
      lines.FileLine(*file, line.offset, file->LineEnd(line.offset));
    }
  }
}

}  // namespace line_document
