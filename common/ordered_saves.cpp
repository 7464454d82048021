#include "ordered_saves.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "failure_texts.h"
#include "failures.h"
#include "file_names.h"

namespace {

// Saves queued before the run's thread waits for the oldest: enough to keep
// the makers busy while the names are given, few enough that their bytes
// and descriptors stay small. Gain of the queue: korbel on 256 MB of 1 KB
// programs (220,000 parts) 5.4 s against 7.7 s saving each part at once;
// csplit takes 7.2 s there.
constexpr size_t kQueued = 64;
// Saves handed to the other threads at a time, or fewer that hold this many
// bytes: each thread wakes once for them, and large parts go at once.
constexpr size_t kBatch = 32;
constexpr size_t kBatchBytes = size_t{1} << 20;
// Makers: a 40 KB part takes about three times as long to make and write as
// to name (korbel on 256 MB of 40 KB programs, 6,400 parts: 0.26 s with
// two, 0.21 s with three).
constexpr int kMakers = 3;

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
  StopThreads();
  // After a failure too, what was saved is on the disk before it is reported.
  if (flushOwed_) ahead_->FlushAll();
}

void OrderedSaves::Save(std::span<const std::string_view> pieces, const Text& name) {
  if (adding_) return SaveAdded(pieces, folder_ + name);
  StartAhead();
  const size_t size = SizeOf(pieces);
  if (!queues_ || size > mostQueuedBytes_) {
    SettleQueued();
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
  // The new files' flushes wait for one flush of them all in Finish.
  flushOwed_ = true;
  batch_.push_back(queued.get());
  queue_.push_back(std::move(queued));
  ++queuedCount_;
  queuedBytes_ += size;
  batchBytes_ += size;
  if (batch_.size() >= kBatch || batchBytes_ >= kBatchBytes) HandOver();
  // Many small saves: wait for a batch of them; large ones: for the oldest.
  while (queue_.size() > kQueued) SettleOldest(kBatch);
  while (queue_.size() > 1 && queuedBytes_ > mostQueuedBytes_) SettleOldest(1);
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
  SettleQueued();
  StopThreads();
  if (!flushOwed_) return;
  flushOwed_ = false;
  if (!ahead_->FlushAll().ok) throw EWriteError(WriteFailureText());
}

// The saver needs the input's stamp: a look at a name alone would raise.
void OrderedSaves::StartAhead() {
  if (ahead_ != nullptr) return;
  ahead_ = std::make_unique<platform::NamelessAhead>(folder_);
  if (!ahead_->Opened() || !input_.known) return;
  try {
    platform::StartWithoutSaveSignals([this] {
      for (int i = 0; i < kMakers; ++i) makers_.emplace_back([this] { MakeAhead(); });
      saver_ = std::thread([this] { SaveInOrder(); });
    });
    queues_ = true;
  } catch (const std::system_error&) {
    // No threads to be had: every save is made at once.
    StopThreads();
  }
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
  SettleQueued();
  if (!file.Made()) throw EWriteError(WriteFailureText());
  platform::SaveStream stream;
  const platform::Result opened = stream.Open(path, bits_, nullptr, NotOver(path), &file);
  if (!opened.ok) throw EFCreateError(CreateFailureText(path, opened.reason));
  // The bytes are gone but for that file: a save that could not take it
  // (its folder replaced since) has nothing to write.
  if (!stream.Written()) throw EWriteError(WriteFailureText());
  if (!stream.Commit().ok) throw EWriteError(WriteFailureText());
}

// The input's stamp; without it only its name can tell.
const platform::FileStamp* OrderedSaves::NotOver(const Text& path) const {
  if (input_.known) return &input_;
  if (!inputName_.empty()) RefuseInputAsTarget(path, inputName_);
  return nullptr;
}

// The batch goes to the makers and the saver, each woken only when it
// waits; the files named since go with it, for a maker to close.
void OrderedSaves::HandOver() {
  if (batch_.empty()) return;
  bool wakeMaker = false;
  bool wakeSaver = false;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    toMake_.insert(toMake_.end(), batch_.begin(), batch_.end());
    toSave_.insert(toSave_.end(), batch_.begin(), batch_.end());
    for (platform::AheadFile& file : saved_) toClose_.push_back(std::move(file));
    wakeMaker = makersWaiting_ > 0;
    wakeSaver = saverWaits_;
  }
  batch_.clear();
  batchBytes_ = 0;
  saved_.clear();
  if (wakeMaker) makersWake_.notify_one();
  if (wakeSaver) saverWakes_.notify_one();
}

void OrderedSaves::SettleQueued() {
  while (!queue_.empty()) SettleOldest(kBatch);
}

// The oldest queued save, once the saver made it or met its failure, which
// is raised here, in its place: nothing queued after it is saved. Where the
// saver is behind, the wait is for up to waitFor saves.
void OrderedSaves::SettleOldest(size_t waitFor) {
  const uint32_t oldestCount = queuedCount_ - static_cast<uint32_t>(queue_.size());
  if (settledCount_.load() <= oldestCount) {
    WaitSettled(oldestCount + static_cast<uint32_t>(std::min(queue_.size(), waitFor)));
  }
  std::unique_ptr<Queued> oldest = std::move(queue_.front());
  queue_.pop_front();
  queuedBytes_ -= oldest->bytes.size();
  const int settled = oldest->settled.load();
  if (settled != kSaved) {
    DropQueued();
    if (settled == kCreateFailed) throw EFCreateError(CreateFailureText(oldest->path, oldest->reason));
    throw EWriteError(WriteFailureText());
  }
  saved_.push_back(std::move(oldest->file));
  oldest->made.store(false, std::memory_order_relaxed);
  oldest->settled.store(kPending, std::memory_order_relaxed);
  spare_.push_back(std::move(oldest));
}

void OrderedSaves::WaitSettled(uint32_t count) {
  HandOver();  // the saves waited for may be in the batch still
  wanted_.store(count);
  for (uint32_t seen = settledCount_.load(); seen < count; seen = settledCount_.load()) settledCount_.wait(seen);
}

// After a failure: the threads end, and the saves queued go unnamed with
// the files made for them; later saves are made at once.
void OrderedSaves::DropQueued() {
  StopThreads();
  queue_.clear();
  queuedBytes_ = 0;
  batch_.clear();
  batchBytes_ = 0;
  toMake_.clear();
  toSave_.clear();
}

// The saver first, which may be waiting for a file: the makers, told to
// stop, set every file still to make as made, unmade, before they end.
void OrderedSaves::StopThreads() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  stop_.store(true);
  makersWake_.notify_all();
  saverWakes_.notify_all();
  if (saver_.joinable()) saver_.join();
  for (std::thread& maker : makers_) maker.join();
  makers_.clear();
  queues_ = false;
}

// A maker: the files of the saves it takes, in the order queued, then the
// files named meanwhile closed. A file that cannot be made or written is
// left to its save, which then meets the failure itself, in its place
// among the steps.
void OrderedSaves::MakeAhead() {
  std::vector<Queued*> toMake;
  std::vector<platform::AheadFile> toClose;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(mutex_);
      ++makersWaiting_;
      makersWake_.wait(hold, [&] { return stopping_ || !toMake_.empty() || !toClose_.empty(); });
      --makersWaiting_;
      toMake.swap(toMake_);
      toClose.swap(toClose_);
      if (stopping_ && toMake.empty() && toClose.empty()) return;
    }
    for (Queued* next : toMake) {
      if (!stop_.load()) next->file = ahead_->Make(bits_, next->bytes.data(), next->bytes.size());
      next->made.store(true);
      next->made.notify_all();
    }
    toMake.clear();
    toClose.clear();
  }
}

// The saver: each queued save in the order queued, as SaveAtOnce makes it,
// with the file made for it; its outcome goes to the run's thread. After a
// failure it saves nothing more.
void OrderedSaves::SaveInOrder() {
  std::vector<Queued*> toSave;
  uint32_t settledCount = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(mutex_);
      saverWaits_ = true;
      saverWakes_.wait(hold, [&] { return stopping_ || !toSave_.empty(); });
      saverWaits_ = false;
      if (stopping_) return;
      toSave.swap(toSave_);
    }
    for (Queued* next : toSave) {
      next->made.wait(false);
      if (stop_.load()) return;
      platform::SaveStream stream;
      stream.DeferFlushes();
      int settled = kCreateFailed;
      platform::Result result = stream.Open(next->path, bits_, nullptr, &input_, &next->file);
      if (result.ok) {
        settled = kWriteFailed;
        if (!stream.Written()) result = stream.Write(next->bytes.data(), next->bytes.size());
        if (result.ok) result = stream.Commit();
        if (result.ok) settled = kSaved;
      }
      if (settled == kCreateFailed) next->reason = result.reason;
      next->settled.store(settled);
      settledCount = settled == kSaved ? settledCount + 1 : kAllSettled;
      settledCount_.store(settledCount);
      if (settledCount >= wanted_.load()) settledCount_.notify_one();
      if (settled != kSaved) return;
    }
    toSave.clear();
  }
}
