// SaveStream: the steps of save_protocol.h in their order.

#include "save_protocol.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "tuning.h"

namespace platform {

const char16_t kChangedMeanwhile[] = u"Die Datei wurde seit dem Lesen von einem anderen Programm geändert";
const char16_t kInputItself[] = u"Sie ist die Eingabedatei selbst";

namespace {

Result Refused(const char16_t* reason) { return Result{false, Text(reason)}; }

// The tests' injection point: with NCTOOLS_KILL_AFTER_STEP=N in the
// environment, the process is killed right after the N-th step that the
// saves of the run complete, so a test can end a save after each step in
// turn on every build (Wine runs no strace). Without it, one count.
std::atomic<long> gStepsDone{0};

Result Step(Result result) {
  static const long killAfter = [] {
    const char* value = std::getenv("NCTOOLS_KILL_AFTER_STEP");
    return value != nullptr ? std::atol(value) : 0L;
  }();
  if (killAfter > 0 && ++gStepsDone == killAfter) KillProcess();
  return result;
}

}  // namespace

// The hash of a locked target's bytes, made on a thread of its own while the
// save's thread writes the new file. The thread runs Hash alone, and Hash's
// parameters are all it may touch: the target, const, which no step before
// Place closes; the load's size and hash, copied; the room it reads into
// and the answer, which the save's thread looks at only after the join.
// Nothing it calls raises, and it never receives the signals a save handles.
class ContentCheck {
 public:
  // Starts the thread; std::system_error (or bad_alloc) when none can be had.
  ContentCheck(const SaveFiles& target, const FileStamp& loaded) : room_(new char[kHashedReadPiece]) {
    StartWithoutSaveSignals([&] {
      thread_ = std::thread(Hash, std::cref(target), loaded.size, loaded.content, room_.get(), std::ref(matches_));
    });
  }
  ContentCheck(const ContentCheck&) = delete;
  ContentCheck& operator=(const ContentCheck&) = delete;
  ~ContentCheck() { Wait(); }

  // Waits for the thread: whether the target's bytes hash as the load's did.
  bool Matches() {
    Wait();
    return matches_;
  }

 private:
  static void Hash(const SaveFiles& target, uint64_t size, uint64_t content, char* room, bool& matches) {
    matches = TargetContentIs(target, size, content, room, kHashedReadPiece);
  }
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

  std::unique_ptr<char[]> room_;
  bool matches_ = false;  // the thread's, until it is joined
  std::thread thread_;    // last: started when everything above is ready
};

SaveStream::SaveStream() = default;
SaveStream::~SaveStream() { Abandon(); }

// Step 3 for the target's bytes: a small file's hash at once, a larger
// one's started beside the write (ContentCheck) and decided in Commit; at
// once too where no thread can be had.
bool SaveStream::ContentMatches(const FileStamp& loaded) {
  if (loaded.size >= kHashedBesideFrom) {
    try {
      check_ = std::make_unique<ContentCheck>(*files_, loaded);
      return true;
    } catch (const std::exception&) {
      check_.reset();
    }
  }
  const size_t roomSize = static_cast<size_t>(std::clamp<uint64_t>(loaded.size, 1, kHashedReadPiece));
  const std::unique_ptr<char[]> room(new char[roomSize]);
  return TargetContentIs(*files_, loaded.size, loaded.content, room.get(), roomSize);
}

Result SaveStream::Open(const Text& name, uint32_t newFileBits, const FileStamp* loaded,
                        const FileStamp* notOver, AheadFile* ahead) {
  Abandon();
  written_ = placed_ = false;
  name_ = name;
  files_ = NewSaveFiles();
  // An output made ahead takes a free name at once; only a name already
  // taken (or a folder not walked yet) needs the steps below.
  if (loaded == nullptr && ahead != nullptr && ahead->Made() && ahead->bits_ == (newFileBits & 0666)) {
    if (PlacedAtOnce(name, *ahead)) return {};
    files_ = NewSaveFiles();
  }
  TargetFacts facts;
  Result result = Step(FindTarget(*files_, name, facts));              // 1 Find
  // The entry found is the one written, links followed: the input itself
  // ends the save here, whatever name led to it.
  if (result.ok && facts.exists && notOver != nullptr && TargetIsFile(*files_, *notOver)) {
    result = Refused(kInputItself);
  }
  // A new file in its place would shut someone out: nothing is made.
  if (result.ok && facts.exists && !facts.keepsAccess) result = Refused(u"Permission denied");
  if (result.ok && facts.exists) result = Step(LockTarget(*files_));   // 2 Lock
  if (result.ok && facts.exists) {                                     // 3 Check
    const bool same = loaded == nullptr || (TargetMatches(*files_, *loaded) &&
                                            (!loaded->recent || ContentMatches(*loaded)));
    if (!same) result = Refused(kChangedMeanwhile);
    if (loaded == nullptr && facts.othersOwn) result = Refused(u"Permission denied");
  }
  if (!result.ok) {
    Abandon();
    return result;
  }
  replaces_ = facts.exists;
  holdsBytes_ = facts.holdsBytes;
  const bool takesAhead = ahead != nullptr && ahead->Made() &&
                         (replaces_ || ahead->bits_ == (newFileBits & 0666)) &&
                         TakeNameless(*files_, *ahead->files_);
  written_ = takesAhead;
  // Until it has the target's bits, only its owner may read the new file.
  result = Step(takesAhead ? Result{} : OpenTemporary(*files_, replaces_ ? 0600 : (newFileBits & 0666)));  // 4 Temporary
  // The new file keeps what the target's users have, or nothing is written.
  if (result.ok && replaces_) result = Step(TakeOwnerAndMode(*files_));
  if (!result.ok) {
    written_ = false;
    Abandon();
  }
  return result;
}

// Steps 5 and 6 for a file made ahead, before any look at the name: its
// bytes flushed (or the flush left to the caller), then linked at the name
// in the folder it was made in. false, nothing named, when the name is
// taken or the link fails for any reason: the full steps then meet it.
bool SaveStream::PlacedAtOnce(const Text& name, AheadFile& ahead) {
  deferred_ = deferFlushes_;
  if (!deferred_ && !Step(FlushWritten(*ahead.files_)).ok) return false;     // 5 Flush, ahead
  if (!Step(LinkAhead(*files_, name, *ahead.files_)).ok) return false;      // 6 Place, at once
  written_ = placed_ = true;
  // Still open: whoever drops it closes the file, on whatever thread.
  ahead.named_ = true;
  return true;
}

Result SaveStream::Write(const char* bytes, size_t size) {
  if (files_ == nullptr) return Refused(u"No save is open");
  return Step(WriteAll(*files_, bytes, size));                         // 5 Write
}

Result SaveStream::Commit() {
  if (files_ == nullptr) return Refused(u"No save is open");
  Result result;
  // The check made beside the write decides before anything is flushed.
  const bool changed = check_ != nullptr && !check_->Matches();
  check_.reset();
  if (changed) {
    Abandon();
    return Refused(kChangedMeanwhile);
  }
  if (!placed_) {
    // Deferred only where nothing that was there is at stake: a new file
    // made ahead, in the folder the caller flushes.
    deferred_ = deferFlushes_ && written_ && !holdsBytes_;
    if (!deferred_) result = Step(FlushWritten(*files_));               // 5 Flush
    if (result.ok) result = Step(PlaceTemporary(*files_, replaces_));   // 6 Place
  }
  if (!result.ok) {
    Abandon();
    return result;
  }
  if (!deferred_) FlushFolder(*files_);                                 // 7 Flush folder
  Step({});
  files_.reset();
  placed_ = false;
  return {};
}

// Whatever was made goes; the target was never written.
void SaveStream::Abandon() {
  // The check's thread reads the target that files_ holds: it ends first.
  check_.reset();
  if (files_ == nullptr) return;
  DropTemporary(*files_);
  files_.reset();
}

AheadFile::AheadFile() = default;
AheadFile::AheadFile(AheadFile&&) noexcept = default;
AheadFile& AheadFile::operator=(AheadFile&&) noexcept = default;
AheadFile::~AheadFile() = default;

bool AheadFile::Made() const { return files_ != nullptr && !named_; }

NamelessAhead::NamelessAhead(const Text& folder) : folder_(NewSaveFiles()) {
  opened_ = OpenNamelessFolder(*folder_, folder).ok;
}

bool NamelessAhead::Opened() const { return opened_; }

Result NamelessAhead::FlushAll() const {
  if (!opened_) return {};
  return FlushFileSystem(*folder_);
}

AheadFile NamelessAhead::Make(uint32_t newFileBits, const char* bytes, size_t size) const {
  AheadFile file;
  if (!opened_) return file;
  SaveFilesPtr files = NewSaveFiles();
  if (!Step(OpenNameless(*files, *folder_, newFileBits)).ok) return file;   // 4 Temporary, ahead
  if (!Step(WriteAll(*files, bytes, size)).ok) return file;                // 5 Write, ahead
  file.files_ = std::move(files);
  file.bits_ = newFileBits & 0666;
  return file;
}

bool NamelessAhead::Append(AheadFile& file, const char* bytes, size_t size) const {
  if (!file.Made()) return false;
  if (Step(WriteAll(*file.files_, bytes, size)).ok) return true;         // 5 Write, ahead
  file.files_.reset();
  return false;
}

}  // namespace platform
