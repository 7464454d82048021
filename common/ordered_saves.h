// OrderedSaves: the outputs of one input, saved into one folder in the
// order given, each as SaveToFileNotOver(folder + name, input) saves it:
// the same bytes, permission bits and failures, and the saves before a
// failing one made, none after it. korbel's parts go through it.
//
// A new file costs a few system calls that do nothing but wait for the
// folder (finding the name, giving it); making a nameless file and writing
// it does not wait for the folder. So, where the folder takes nameless
// files and the input's stamp is known, threads of the queue's own take the
// saves off the run's thread, which only walks its input: makers make and
// write the next files ahead (NamelessAhead, save_protocol.h), three at once,
// and one saver takes the saves one after the other, in order, each with
// the file made for it. The saves go to those threads in batches, and a
// thread waits for another only when it has nothing left to do, so most
// parts cost no wake-up at all; a file that got its name goes back to a
// maker with the next batch, to be closed there, so the saver spends on a
// part little more than its link. Elsewhere (Windows), a save is simply
// made at once.
//
//   Save(P1, "A"), Save(P2, "B")   ->  A saved before B; B's bytes perhaps
//                                      written while A's name is given
//   A's save fails                 ->  raised by Save(P2, ..) or Finish; B
//                                      never gets a name, nothing of it stays
//   Save(P3, "A") after P1's "A"   ->  replaces P1's file, as the plain saves do
//   Finish                         ->  every file named and on the disk
//   Add(P4a), Add(P4b), Save(P4c, "D")  ->  D holds P4a P4b P4c, written as
//                                      they came into a nameless file; named
//                                      after the saves before it
//   Add(P5a), DropAdded            ->  nothing of P5a stays
//
// Thread: Save and Finish on the run's thread only, which alone raises; the
// other threads run the platform's steps, which return their failures, and
// never touch a caller's bytes or receive the signals a save handles (they
// stay with the run's thread).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform.h"
#include "save_protocol.h"
#include "text.h"

class OrderedSaves {
 public:
  // folder ends with a delimiter; inputName and input are the file the
  // outputs come from (never written: the create failure, as in
  // SaveToFileNotOver; without its stamp only its name tells, and every
  // save is made at once), newFileBits the permission bits of every new
  // output.
  //
  // mostQueuedBytes: the bytes queued saves hold at most; a larger output
  // is saved at once, from where its bytes lie, and flushes its own file.
  static constexpr size_t kMostQueuedBytes = size_t{16} << 20;
  OrderedSaves(const Text& folder, const Text& inputName, const platform::FileStamp& input, uint32_t newFileBits,
               size_t mostQueuedBytes = kMostQueuedBytes);
  OrderedSaves(const OrderedSaves&) = delete;
  OrderedSaves& operator=(const OrderedSaves&) = delete;
  // Saves not made yet are dropped, and leave nothing behind.
  ~OrderedSaves();

  // Saves the bytes of pieces, one after the other, to folder + name: now,
  // or after the saves queued before it. Raises the failure of an earlier
  // save that failed (EFCreateError, EWriteError), or of this one when it
  // is made at once; nothing queued after a failure is saved.
  void Save(std::span<const std::string_view> pieces, const Text& name);
  // The first bytes of the next save, before the rest that Save gives with
  // its name (an output too large to hold, as it is read): written at once
  // into a nameless file, which that save names and flushes on its own.
  // false, nothing taken, where no file can be made ahead (the caller then
  // holds the bytes for Save). Never raises: a write that fails shows as
  // the write failure of the save they belong to.
  bool Add(std::span<const std::string_view> pieces);
  // The save the added bytes were for does not come: nothing of them stays.
  void DropAdded();
  // Makes every save still queued, ends the queue's threads and flushes the
  // new files whose flushes their saves left to it (SaveStream::
  // DeferFlushes); raises the first failure. Saves after it are made at once.
  void Finish();

 private:
  // One save: the bytes from the run's thread, the file a maker made ahead
  // (made once it is set, made or not), the saver's outcome (settled once
  // the save is made or failed; a failure's reason is set before). After
  // setting its flag a thread touches the save no more.
  enum Settled { kPending, kSaved, kCreateFailed, kWriteFailed };
  struct Queued {
    Text path;
    std::string bytes;
    platform::AheadFile file;
    std::atomic<bool> made{false};
    Text reason;
    std::atomic<int> settled{kPending};
  };

  void StartAhead();
  void SaveAtOnce(std::span<const std::string_view> pieces, const Text& path);
  void SaveAdded(std::span<const std::string_view> pieces, const Text& path);
  const platform::FileStamp* NotOver(const Text& path) const;
  void HandOver();
  void SettleQueued();
  void SettleOldest(size_t waitFor);
  void WaitSettled(uint32_t count);
  void DropQueued();
  void StopThreads();
  void MakeAhead();
  void SaveInOrder();

  const Text folder_;
  const Text inputName_;
  const platform::FileStamp input_;
  const uint32_t bits_;
  const size_t mostQueuedBytes_;
  std::unique_ptr<platform::NamelessAhead> ahead_;  // made with the first save
  bool queues_ = false;     // the threads run: saves are queued
  bool flushOwed_ = false;  // a queued save left its flush to Finish
  bool adding_ = false;          // Add took bytes of the next save
  platform::AheadFile added_;    // their file; not Made once a write failed

  // The run's thread owns every Queued; the other threads get pointers to
  // the batches handed over and touch a Queued only until its flag is set.
  // What one thread allocates the same thread frees: the Queued on the run's
  // thread (kept for reuse), a save's own steps on the saver, the files
  // made ahead on the makers (a named one goes back to them, to be closed).
  std::deque<std::unique_ptr<Queued>> queue_;   // run's thread only
  std::vector<std::unique_ptr<Queued>> spare_;  // run's thread only: for reuse
  std::vector<Queued*> batch_;                  // run's thread only: not handed over yet
  size_t batchBytes_ = 0;                       // run's thread only: of batch_
  std::vector<platform::AheadFile> saved_;      // run's thread only: to close, not handed over yet
  size_t queuedBytes_ = 0;                      // run's thread only: of queue_
  uint32_t queuedCount_ = 0;                    // run's thread only: saves queued in all
  std::mutex mutex_;
  std::condition_variable makersWake_;
  std::condition_variable saverWakes_;
  std::vector<Queued*> toMake_;               // guarded by mutex_
  std::vector<Queued*> toSave_;               // guarded by mutex_
  std::vector<platform::AheadFile> toClose_;  // guarded by mutex_
  int makersWaiting_ = 0;                     // guarded by mutex_
  bool saverWaits_ = false;                   // guarded by mutex_
  bool stopping_ = false;                     // guarded by mutex_
  std::atomic<bool> stop_{false};             // stopping_, for the threads between their batches
  // The saves the saver settled, in order (kAllSettled once one failed),
  // and how many of them the run's thread waits for: the saver wakes it
  // only once that many are (both in one order, so one of them sees the
  // other's), once a batch rather than once a save.
  static constexpr uint32_t kAllSettled = UINT32_MAX;
  std::atomic<uint32_t> settledCount_{0};
  std::atomic<uint32_t> wanted_{0};
  std::vector<std::thread> makers_;
  std::thread saver_;
};
