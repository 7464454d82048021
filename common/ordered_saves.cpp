#include "ordered_saves.h"

#include <system_error>
#include <utility>

#include "failure_texts.h"
#include "failures.h"
#include "file_names.h"

namespace {

// Saves queued before the oldest is made: enough to keep the writer thread
// busy while the names are given, few enough that their bytes and
// descriptors stay small. Gain of the queue: korbel on 256 MB of 1 KB
// programs (220,000 parts) 5.4 s against 7.7 s saving each part at once;
// csplit takes 7.2 s there.
constexpr size_t kQueued = 64;
// Saves handed to the writer thread at a time: it wakes once for them.
constexpr size_t kBatch = 32;

size_t SizeOf(std::span<const std::string_view> pieces) {
  size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  return size;
}

}  // namespace

// The bytes an output may have to be queued: the queue's memory is these
// and its largest output. An output of more flushes its own file, but its
// writing outweighs two flushes; smaller ones (korbel's programs of 0.5 to
// 1.5 MB) are queued, so that one flush of all serves them.
OrderedSaves::OrderedSaves(const Text& folder, const Text& inputName, const platform::FileStamp& input,
                           uint32_t newFileBits, size_t mostQueuedBytes)
    : folder_(folder), inputName_(inputName), input_(input), bits_(newFileBits), mostQueuedBytes_(mostQueuedBytes) {}

OrderedSaves::~OrderedSaves() {
  StopWriter();
  // After a failure too, what was saved is on the disk before it is reported.
  if (flushOwed_) ahead_->FlushAll();
}

void OrderedSaves::Save(std::span<const std::string_view> pieces, const Text& name) {
  if (ahead_ == nullptr) {
    ahead_ = std::make_unique<platform::NamelessAhead>(folder_);
    try {
      if (ahead_->Opened()) platform::StartWithoutSaveSignals([this] { writer_ = std::thread([this] { WriteAhead(); }); });
    } catch (const std::system_error&) {
      // No thread to be had: every save is made at once.
    }
  }
  const size_t size = SizeOf(pieces);
  if (!writer_.joinable() || size > mostQueuedBytes_) {
    MakeQueued();
    SaveAtOnce(pieces, folder_ + name);
    return;
  }
  std::unique_ptr<Queued> queued;
  if (spare_.empty()) {
    queued = std::make_unique<Queued>();
  } else {
    queued = std::move(spare_.back());
    spare_.pop_back();
  }
  queued->path = folder_;
  queued->path += name;
  queued->bytes.clear();
  for (const std::string_view piece : pieces) queued->bytes.append(piece);
  batch_.push_back(queued.get());
  queue_.push_back(std::move(queued));
  queuedBytes_ += size;
  if (batch_.size() >= kBatch) HandOver();
  while (queue_.size() > kQueued || (queue_.size() > 1 && queuedBytes_ > mostQueuedBytes_)) MakeOldest();
}

void OrderedSaves::Finish() {
  MakeQueued();
  StopWriter();
  if (!flushOwed_) return;
  flushOwed_ = false;
  if (!ahead_->FlushAll().ok) throw EWriteError(WriteFailureText());
}

// SaveToFileNotOver's save, with the bytes given in pieces.
void OrderedSaves::SaveAtOnce(std::span<const std::string_view> pieces, const Text& path) {
  platform::SaveStream stream;
  const platform::Result opened = stream.Open(path, bits_, nullptr, NotOver(path));
  if (!opened.ok) throw EFCreateError(CreateFailureText(path, opened.reason));
  for (const std::string_view piece : pieces) {
    if (!piece.empty() && !stream.Write(piece.data(), piece.size()).ok) throw EWriteError(WriteFailureText());
  }
  if (!stream.Commit().ok) throw EWriteError(WriteFailureText());
}

// The batch goes to the writer thread, which is woken only when it waits;
// the files named since go with it, for that thread to close.
void OrderedSaves::HandOver() {
  if (batch_.empty()) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    toWrite_.insert(toWrite_.end(), batch_.begin(), batch_.end());
    for (platform::AheadFile& file : saved_) toClose_.push_back(std::move(file));
    wake = writerWaits_;
  }
  batch_.clear();
  saved_.clear();
  if (wake) writerWakes_.notify_one();
}

void OrderedSaves::MakeQueued() {
  while (!queue_.empty()) MakeOldest();
}

// The oldest queued save, once its file made ahead is ready (made or not).
// After a failure nothing queued is saved: the files made ahead go unnamed.
void OrderedSaves::MakeOldest() {
  std::unique_ptr<Queued> oldest = std::move(queue_.front());
  queue_.pop_front();
  if (!oldest->ready.load()) {
    HandOver();  // the oldest may be in the batch still
    std::unique_lock<std::mutex> hold(mutex_);
    runWaits_.store(true);
    runWakes_.wait(hold, [&] { return oldest->ready.load(); });
    runWaits_.store(false);
  }
  queuedBytes_ -= oldest->bytes.size();
  try {
    SaveQueued(*oldest);
  } catch (...) {
    DropQueued();
    throw;
  }
  saved_.push_back(std::move(oldest->file));
  oldest->ready.store(false, std::memory_order_relaxed);
  spare_.push_back(std::move(oldest));
}

// After a failure: the writer thread ends, and the saves queued go unnamed
// with the files made for them; later saves are made at once.
void OrderedSaves::DropQueued() {
  StopWriter();
  queue_.clear();
  queuedBytes_ = 0;
  batch_.clear();
  toWrite_.clear();
}

// SaveAtOnce's save, with the bytes perhaps already written.
void OrderedSaves::SaveQueued(Queued& queued) {
  platform::SaveStream stream;
  // The new files' flushes wait for one flush of them all in Finish.
  stream.DeferFlushes();
  flushOwed_ = true;
  const platform::Result opened = stream.Open(queued.path, bits_, nullptr, NotOver(queued.path), &queued.file);
  if (!opened.ok) throw EFCreateError(CreateFailureText(queued.path, opened.reason));
  if (!stream.Written() && !stream.Write(queued.bytes.data(), queued.bytes.size()).ok) {
    throw EWriteError(WriteFailureText());
  }
  if (!stream.Commit().ok) throw EWriteError(WriteFailureText());
}

// The input's stamp; without it only its name can tell.
const platform::FileStamp* OrderedSaves::NotOver(const Text& path) const {
  if (input_.known) return &input_;
  if (!inputName_.empty()) RefuseInputAsTarget(path, inputName_);
  return nullptr;
}

void OrderedSaves::StopWriter() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  writerWakes_.notify_all();
  if (writer_.joinable()) writer_.join();
}

// The writer thread: each queued save's file, in the order queued, then
// the files named meanwhile closed. A file that cannot be made or written
// is left to its save on the run's thread, which then meets the failure
// itself, in its place among the steps.
void OrderedSaves::WriteAhead() {
  std::vector<Queued*> toWrite;
  std::vector<platform::AheadFile> toClose;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(mutex_);
      writerWaits_ = true;
      writerWakes_.wait(hold, [&] { return stopping_ || !toWrite_.empty() || !toClose_.empty(); });
      writerWaits_ = false;
      if (stopping_) return;
      toWrite.swap(toWrite_);
      toClose.swap(toClose_);
    }
    for (Queued* next : toWrite) {
      next->file = ahead_->Make(bits_, next->bytes.data(), next->bytes.size());
      next->ready.store(true);
      if (runWaits_.load()) {
        std::lock_guard<std::mutex> hold(mutex_);
        runWakes_.notify_one();
      }
    }
    toWrite.clear();
    toClose.clear();
  }
}
