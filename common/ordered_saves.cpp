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
constexpr size_t kQueued = 32;
// Saves handed to the writer thread at a time: it wakes once for them.
constexpr size_t kBatch = 8;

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

void OrderedSaves::StartAhead() {
  if (ahead_ != nullptr) return;
  ahead_ = std::make_unique<platform::NamelessAhead>(folder_);
  try {
    if (ahead_->Opened()) platform::StartWithoutSaveSignals([this] { writer_ = std::thread([this] { WriteAhead(); }); });
  } catch (const std::system_error&) {
    // No thread to be had: every save is made at once.
  }
}

void OrderedSaves::Save(std::span<const std::string_view> pieces, const Text& name) {
  if (adding_) return SaveAdded(pieces, folder_ + name);
  StartAhead();
  const size_t size = SizeOf(pieces);
  if (!writer_.joinable() || size > mostQueuedBytes_) {
    MakeQueued();
    SaveAtOnce(pieces, folder_ + name);
    return;
  }
  auto queued = std::make_shared<Queued>();
  queued->path = folder_ + name;
  queued->bytes.reserve(size);
  for (const std::string_view piece : pieces) queued->bytes.append(piece);
  queue_.push_back(queued);
  batch_.push_back(std::move(queued));
  queuedBytes_ += size;
  if (batch_.size() >= kBatch) HandOver();
  while (queue_.size() > kQueued || (queue_.size() > 1 && queuedBytes_ > mostQueuedBytes_)) MakeOldest();
}

bool OrderedSaves::Add(std::span<const std::string_view> pieces) {
  StartAhead();
  if (!adding_) {
    if (!ahead_->Opened()) return false;
    added_ = ahead_->Make(bits_, nullptr, 0);
    if (!added_.Made()) return false;
    adding_ = true;
  }
  for (const std::string_view piece : pieces) {
    if (!piece.empty() && added_.Made()) ahead_->Append(added_, piece.data(), piece.size());
  }
  return true;
}

void OrderedSaves::DropAdded() {
  adding_ = false;
  added_ = platform::AheadFile();
}

void OrderedSaves::Finish() {
  DropAdded();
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

// The added bytes' save, after the saves queued before it, as SaveAtOnce
// but for the bytes already in the file made ahead.
void OrderedSaves::SaveAdded(std::span<const std::string_view> pieces, const Text& path) {
  Add(pieces);
  platform::AheadFile file = std::move(added_);
  DropAdded();
  MakeQueued();
  if (!file.Made()) throw EWriteError(WriteFailureText());
  platform::SaveStream stream;
  const platform::Result opened = stream.Open(path, bits_, nullptr, NotOver(path), &file);
  if (!opened.ok) throw EFCreateError(CreateFailureText(path, opened.reason));
  // The bytes are gone but for that file: a save that could not take it
  // (its folder replaced since) has nothing to write.
  if (!stream.Written()) throw EWriteError(WriteFailureText());
  if (!stream.Commit().ok) throw EWriteError(WriteFailureText());
}

// The batch goes to the writer thread, which is woken only when it waits.
void OrderedSaves::HandOver() {
  if (batch_.empty()) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    for (std::shared_ptr<Queued>& queued : batch_) toWrite_.push_back(std::move(queued));
    wake = writerWaits_;
  }
  batch_.clear();
  if (wake) writerWakes_.notify_one();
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
    if (!oldest->ready) {
      hold.unlock();
      HandOver();  // the oldest may be in the batch still
      hold.lock();
      runWaits_ = true;
      runWakes_.wait(hold, [&] { return oldest->ready; });
      runWaits_ = false;
    }
  }
  queue_.pop_front();
  queuedBytes_ -= oldest->bytes.size();
  try {
    SaveQueued(*oldest);
  } catch (...) {
    queue_.clear();
    queuedBytes_ = 0;
    batch_.clear();
    std::lock_guard<std::mutex> hold(mutex_);
    toWrite_.clear();
    throw;
  }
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

// The writer thread: each queued save's file, in the order queued. A file
// that cannot be made or written is left to its save on the run's thread,
// which then meets the failure itself, in its place among the steps.
void OrderedSaves::WriteAhead() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    writerWaits_ = true;
    writerWakes_.wait(hold, [&] { return stopping_ || !toWrite_.empty(); });
    writerWaits_ = false;
    if (stopping_) return;
    const std::shared_ptr<Queued> next = std::move(toWrite_.front());
    toWrite_.pop_front();
    hold.unlock();
    platform::AheadFile file = ahead_->Make(bits_, next->bytes.data(), next->bytes.size());
    hold.lock();
    next->file = std::move(file);
    next->ready = true;
    if (runWaits_) runWakes_.notify_one();
  }
}
