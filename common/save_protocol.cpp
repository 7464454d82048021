// SaveStream: the steps of save_protocol.h in their order.

#include "save_protocol.h"

#include <atomic>
#include <cstdlib>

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

// Step 2: the copy an interrupted in-place save left goes back into the
// file, under the write lock; then the copy goes.
Result Recover(SaveFiles& files) {
  Result result = Step(LockTarget(files));
  if (!result.ok) return result;
  // Under the lock: a save that still runs holds it, so a copy found now
  // belongs to one that ended.
  if (!FindCopy(files)) return {};
  result = Step(RestoreCopy(files));
  if (result.ok) DropCopy(files);
  return Step(result);
}

}  // namespace

SaveStream::SaveStream() = default;
SaveStream::~SaveStream() { Abandon(); }

Result SaveStream::Open(const Text& name, uint32_t newFileBits, const FileStamp* loaded,
                        const FileStamp* notOver, AheadFile* ahead) {
  Abandon();
  written_ = false;
  files_ = NewSaveFiles();
  TargetFacts facts;
  Result result = Step(FindTarget(*files_, name, facts));              // 1 Find
  // The entry found is the one written, links followed: the input itself
  // ends the save here, whatever name led to it.
  if (result.ok && facts.exists && notOver != nullptr && TargetIsFile(*files_, *notOver)) {
    result = Refused(kInputItself);
  }
  if (result.ok && facts.interrupted) result = Recover(*files_);       // 2 Recover
  if (result.ok && facts.exists) result = Step(LockTarget(*files_));   // 3 Lock
  if (result.ok && facts.exists) {                                     // 4 Check
    if (loaded != nullptr && !TargetMatches(*files_, *loaded)) result = Refused(kChangedMeanwhile);
    if (loaded == nullptr && facts.othersOwn) result = Refused(u"Permission denied");
  }
  if (!result.ok) {
    Abandon();
    return result;
  }
  replaces_ = facts.exists;
  holdsBytes_ = facts.holdsBytes;
  if (facts.onlyInPlace) return OpenInPlace();
  const bool takesAhead = ahead != nullptr && ahead->Made() &&
                         (replaces_ || ahead->bits_ == (newFileBits & 0666)) &&
                         TakeNameless(*files_, *ahead->files_);
  written_ = takesAhead;
  // Until it has the target's bits, only its owner may read the new file.
  result = Step(takesAhead ? Result{} : OpenTemporary(*files_, replaces_ ? 0600 : (newFileBits & 0666)));  // 5 Temporary
  if (result.ok && replaces_ && !Step(TakeOwnerAndMode(*files_)).ok) {
    // A group the user is not in: only the file itself keeps it.
    DropTemporary(*files_);
    written_ = false;
    return OpenInPlace();
  }
  if (!result.ok) Abandon();
  return result;
}

Result SaveStream::OpenInPlace() {
  inPlace_ = true;
  Result result = Step(MakeCopy(*files_));                             // 5 Copy
  if (result.ok) {
    result = Step(Truncate(*files_));                                  // 6 Truncate
    // Nothing changed yet: the copy goes, so a file system that cannot cut
    // a file leaves no NAME~ behind.
    if (!result.ok) DropCopy(*files_);
  }
  if (!result.ok) {
    inPlace_ = false;
    Abandon();
  }
  return result;
}

Result SaveStream::Write(const char* bytes, size_t size) {
  if (files_ == nullptr) return Refused(u"No save is open");
  return Step(WriteAll(*files_, bytes, size));                         // 6 / 7 Write
}

Result SaveStream::Commit() {
  if (files_ == nullptr) return Refused(u"No save is open");
  Result result;
  if (inPlace_ || holdsBytes_) result = Step(FlushWritten(*files_));   // Flush
  if (result.ok && !inPlace_) result = Step(PlaceTemporary(*files_, replaces_));  // 7 Place
  if (!result.ok) {
    Abandon();
    return result;
  }
  if (inPlace_) {
    DropCopy(*files_);                                                 // 8 Drop copy
  } else if (holdsBytes_) {
    FlushFolder(*files_);                                              // 8 Flush folder
  }
  Step({});
  inPlace_ = false;
  files_.reset();
  return {};
}

// Whatever was made goes; a target written over gets its old bytes back (a
// copy that cannot be written back stays, for the next run to finish).
void SaveStream::Abandon() {
  if (files_ == nullptr) return;
  if (inPlace_ && RestoreCopy(*files_).ok) DropCopy(*files_);
  inPlace_ = false;
  DropTemporary(*files_);
  files_.reset();
}

AheadFile::AheadFile() = default;
AheadFile::AheadFile(AheadFile&&) noexcept = default;
AheadFile& AheadFile::operator=(AheadFile&&) noexcept = default;
AheadFile::~AheadFile() = default;

bool AheadFile::Made() const { return files_ != nullptr; }

NamelessAhead::NamelessAhead(const Text& folder) : folder_(NewSaveFiles()) {
  opened_ = OpenNamelessFolder(*folder_, folder).ok;
}

bool NamelessAhead::Opened() const { return opened_; }

AheadFile NamelessAhead::Make(uint32_t newFileBits, const char* bytes, size_t size) const {
  AheadFile file;
  if (!opened_) return file;
  SaveFilesPtr files = NewSaveFiles();
  if (!Step(OpenNameless(*files, *folder_, newFileBits)).ok) return file;   // 5 Temporary, ahead
  if (!Step(WriteAll(*files, bytes, size)).ok) return file;                // 6 Write, ahead
  file.files_ = std::move(files);
  file.bits_ = newFileBits & 0666;
  return file;
}

Result RecoverInterruptedSave(const Text& name) {
  SaveFilesPtr files = NewSaveFiles();
  TargetFacts facts;
  if (!FindTarget(*files, name, facts).ok || !facts.interrupted) return {};
  return Recover(*files);
}

}  // namespace platform
