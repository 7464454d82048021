// vasto: folds every "M80" line of an NC program into the nearest "M104"
// line above it, then saves the program over itself, or as NAME.tap beside it
// when the settings say test=1. Shows no message of its own.
#include <memory>

#include "byte_fold.h"
#include "file_names.h"
#include "file_rewrite.h"
#include "fold.h"
#include "ini_file.h"
#include "string_list.h"
#include "tool_frame.h"

namespace {

// The run's objects, held process-wide; vasto releases them itself. A file
// whose lines are their ASCII bytes is folded as bytes (byte_fold.h); any
// other goes through the line document.
std::unique_ptr<FileRewrite> input;
std::unique_ptr<TStringList> document;
std::unique_ptr<TIniFile> settings;

// The settings object goes first, then the document and the bytes read.
void ReleaseObjects() {
  settings.reset();
  document.reset();
  input.reset();
}

// Releases the objects also when a failure leaves the body early.
struct ReleaseOnLeave {
  ReleaseOnLeave() = default;
  ReleaseOnLeave(const ReleaseOnLeave&) = delete;
  ReleaseOnLeave& operator=(const ReleaseOnLeave&) = delete;
  ~ReleaseOnLeave() { ReleaseObjects(); }
};

}  // namespace

void ToolMain() {
  SetLeakReportSwitch();

  // A missing input is no failure: the run ends silently.
  const Text inputName = ArgumentText(1);
  if (!IsExistingFile(inputName)) EndRun();

  const ReleaseOnLeave releaseOnLeave;
  input = std::make_unique<FileRewrite>(inputName);
  if (!input->AsBytes()) {
    document = std::make_unique<TStringList>();
    input->LoadInto(*document);
  }

  settings = std::make_unique<TIniFile>(ReplaceExtension(ArgumentText(0), u".ini"));
  const int32_t test = settings->ReadInteger(u"common", u"test", 0);

  // test=1: the input stays as it was, also when it is named NAME.tap itself.
  const Text target = test == 1 ? ReplaceExtension(inputName, u".tap") : inputName;
  if (input->AsBytes()) {
    // The same bytes, checks and failures as the document's save below.
    input->Save(target, test == 1, [](FileRewrite::Out& out) { FoldM80Bytes(input->Content(), out); });
  } else {
    FoldM80Lines(*document);
    if (test == 1) {
      document->SaveToFileNotOver(target, *document);
    } else {
      document->SaveToFile(target);
    }
  }

  ReleaseObjects();
  EndRun();
}
