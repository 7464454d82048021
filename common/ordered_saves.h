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
// and finds and gives the names, in order. Elsewhere (Windows), or for a
// list too long to hold its bytes twice, a save is simply made at once.
//
//   Save(P1, "A"), Save(P2, "B")   ->  A saved before B; B's bytes perhaps
//                                      written while A's name is given
//   A's save fails                 ->  raised by Save(P2, ..) or Finish; B
//                                      never gets a name, nothing of it stays
//   Save(P3, "A") after P1's "A"   ->  replaces P1's file, as the plain saves do
//
// Thread: Save and Finish on the run's thread only; the writer thread never
// runs frame code that raises, and never touches a list.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "save_protocol.h"
#include "string_list.h"
#include "text.h"

class OrderedSaves {
 public:
  // folder ends with a delimiter; input is the list the outputs come from
  // (its loaded file is never written: the create failure, as in
  // SaveToFileNotOver). Both outlive the queue.
  OrderedSaves(const Text& folder, const TStringList& input);
  OrderedSaves(const OrderedSaves&) = delete;
  OrderedSaves& operator=(const OrderedSaves&) = delete;
  // Saves not made yet are dropped, and leave nothing behind.
  ~OrderedSaves();

  // Saves list's lines, as they are now, to folder + name: now, or after
  // the saves queued before it. Raises the failure of an earlier save that
  // failed (EFCreateError, EWriteError), or of this one when it is made at
  // once; nothing queued after a failure is saved.
  void Save(const TStringList& list, const Text& name);
  // Makes every save still queued, ends the writer thread and flushes the
  // new files whose flushes their saves left to it (SaveStream::
  // DeferFlushes); raises the first failure. Saves after it are made at once.
  void Finish();

 private:
  // One save: the bytes on the run's thread, the file made ahead by the
  // writer thread (ready once it is, made or not).
  struct Queued {
    Text path;
    uint32_t bits = 0666;
    std::string bytes;
    platform::AheadFile file;
    bool ready = false;  // guarded by mutex_
  };

  void MakeQueued();
  void MakeOldest();
  void SaveQueued(Queued& queued);
  void StopWriter();
  void WriteAhead();

  const Text folder_;
  const TStringList& input_;
  std::unique_ptr<platform::NamelessAhead> ahead_;  // made with the first queued save
  bool flushOwed_ = false;  // a queued save left its flush to Finish

  std::deque<std::shared_ptr<Queued>> queue_;  // run's thread only
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Queued>> toWrite_;  // guarded by mutex_
  bool stopping_ = false;                        // guarded by mutex_
  std::thread writer_;
};
