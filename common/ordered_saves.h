// OrderedSaves: the outputs of one input, saved into one folder in the
// order given, each as SaveToFileNotOver(folder + name, input) saves it:
// the same bytes, permission bits and failures, and the saves before a
// failing one made, none after it. korbel's parts go through it.
//
// A new file costs a few system calls that do nothing but wait for the
// folder (finding the name, giving it); making a nameless file and writing
// it does not wait for the folder. So, where the folder takes nameless
// files, a thread of the queue's own makes and writes the next files ahead
// (NamelessAhead, save_protocol.h) while the run's thread walks its input
// and finds and gives the names, in order. The saves go to that thread in
// batches, and either thread waits for the other only when it has nothing
// left to do, so most parts cost no wake-up at all. Elsewhere (Windows), a
// save is simply made at once.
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
// Thread: Save and Finish on the run's thread only; the writer thread never
// runs frame code that raises, never touches a caller's bytes, and never
// receives the signals a save handles (they stay with the run's thread).
#pragma once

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
  // SaveToFileNotOver; without its stamp only its name tells), newFileBits
  // the permission bits of every new output.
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
  // Makes every save still queued, ends the writer thread and flushes the
  // new files whose flushes their saves left to it (SaveStream::
  // DeferFlushes); raises the first failure. Saves after it are made at once.
  void Finish();

 private:
  // One save: the bytes from the run's thread, the file made ahead by the
  // writer thread (ready once it is, made or not).
  struct Queued {
    Text path;
    std::string bytes;
    platform::AheadFile file;
    bool ready = false;  // guarded by mutex_
  };

  void StartAhead();
  void SaveAtOnce(std::span<const std::string_view> pieces, const Text& path);
  void SaveAdded(std::span<const std::string_view> pieces, const Text& path);
  void HandOver();
  void MakeQueued();
  void MakeOldest();
  void SaveQueued(Queued& queued);
  const platform::FileStamp* NotOver(const Text& path) const;
  void StopWriter();
  void WriteAhead();

  const Text folder_;
  const Text inputName_;
  const platform::FileStamp input_;
  const uint32_t bits_;
  const size_t mostQueuedBytes_;
  std::unique_ptr<platform::NamelessAhead> ahead_;  // made with the first save
  bool flushOwed_ = false;  // a queued save left its flush to Finish
  bool adding_ = false;          // Add took bytes of the next save
  platform::AheadFile added_;    // their file; not Made once a write failed

  std::deque<std::shared_ptr<Queued>> queue_;        // run's thread only
  std::vector<std::shared_ptr<Queued>> batch_;       // run's thread only: not handed over yet
  size_t queuedBytes_ = 0;                           // run's thread only: of queue_
  std::mutex mutex_;
  std::condition_variable writerWakes_;
  std::condition_variable runWakes_;
  std::deque<std::shared_ptr<Queued>> toWrite_;  // guarded by mutex_
  bool writerWaits_ = false;                     // guarded by mutex_
  bool runWaits_ = false;                        // guarded by mutex_
  bool stopping_ = false;                        // guarded by mutex_
  std::thread writer_;
};
