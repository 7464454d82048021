#include "ordered_saves.h"

#include <system_error>
#include <utility>

#include "failure_texts.h"
#include "failures.h"

namespace {

// Saves queued before the oldest is made: enough to keep the writer thread
// busy while the names are given, few enough that their bytes and
// descriptors stay small. Gain of the queue: korbel on 256 MB of 1 KB
// programs (220,000 parts) 5.4 s against 7.7 s saving each part at once;
// csplit takes 7.2 s there.
constexpr size_t kQueued = 32;
// A list of more lines is saved at once, streamed as SaveToFile streams it:
// its bytes are not held twice, and its own writing outweighs what the
// folder costs. A size of convenience; programs of 0.5 MB and more (korbel
// nc, nc-m80) run as fast as before the queue.
constexpr int32_t kMostQueuedLines = 4096;

}  // namespace

OrderedSaves::OrderedSaves(const Text& folder, const TStringList& input) : folder_(folder), input_(input) {}

OrderedSaves::~OrderedSaves() {
  StopWriter();
  // After a failure too, what was saved is on the disk before it is reported.
  if (flushOwed_) ahead_->FlushAll();
}

void OrderedSaves::Save(const TStringList& list, const Text& name) {
  if (ahead_ == nullptr) {
    ahead_ = std::make_unique<platform::NamelessAhead>(folder_);
    try {
      if (ahead_->Opened()) writer_ = std::thread([this] { WriteAhead(); });
    } catch (const std::system_error&) {
      // No thread to be had: every save is made at once.
    }
  }
  if (!writer_.joinable() || list.Count() > kMostQueuedLines) {
    MakeQueued();
    list.SaveToFileNotOver(folder_ + name, input_);
    return;
  }
  auto queued = std::make_shared<Queued>();
  queued->path = folder_ + name;
  queued->bits = list.NewFileBits();
  queued->bytes = SavedBytes(list);
  queue_.push_back(queued);
  {
    std::lock_guard<std::mutex> hold(mutex_);
    toWrite_.push_back(std::move(queued));
  }
  changed_.notify_all();
  if (queue_.size() > kQueued) MakeOldest();
}

void OrderedSaves::Finish() {
  MakeQueued();
  StopWriter();
  if (!flushOwed_) return;
  flushOwed_ = false;
  if (!ahead_->FlushAll().ok) throw EWriteError(WriteFailureText());
}

void OrderedSaves::MakeQueued() {
  while (!queue_.empty()) MakeOldest();
}

// The oldest queued save, once its file made ahead is ready (made or not).
// After a failure nothing queued is saved: the files made ahead go unnamed.
void OrderedSaves::MakeOldest() {
  const std::shared_ptr<Queued> oldest = queue_.front();
  {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return oldest->ready; });
  }
  queue_.pop_front();
  try {
    SaveQueued(*oldest);
  } catch (...) {
    queue_.clear();
    std::lock_guard<std::mutex> hold(mutex_);
    toWrite_.clear();
    throw;
  }
}

// SaveToFileNotOver's save, with the bytes already encoded and perhaps
// already written.
void OrderedSaves::SaveQueued(Queued& queued) {
  platform::SaveStream stream;
  // The new files' flushes wait for one flush of them all in Finish.
  stream.DeferFlushes();
  flushOwed_ = true;
  const platform::Result opened =
      stream.Open(queued.path, queued.bits, nullptr, input_.InputStamp(queued.path), &queued.file);
  if (!opened.ok) throw EFCreateError(CreateFailureText(queued.path, opened.reason));
  if (!stream.Written() && !stream.Write(queued.bytes.data(), queued.bytes.size()).ok) {
    throw EWriteError(WriteFailureText());
  }
  if (!stream.Commit().ok) throw EWriteError(WriteFailureText());
}

void OrderedSaves::StopWriter() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
}

// The writer thread: each queued save's file, in the order queued. A file
// that cannot be made or written is left to its save on the run's thread,
// which then meets the failure itself, in its place among the steps.
void OrderedSaves::WriteAhead() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    changed_.wait(hold, [&] { return stopping_ || !toWrite_.empty(); });
    if (stopping_) return;
    const std::shared_ptr<Queued> next = std::move(toWrite_.front());
    toWrite_.pop_front();
    hold.unlock();
    platform::AheadFile file = ahead_->Make(next->bits, next->bytes.data(), next->bytes.size());
    hold.lock();
    next->file = std::move(file);
    next->ready = true;
    changed_.notify_all();
  }
}
