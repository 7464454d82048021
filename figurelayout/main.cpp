// lumbrant: walks an XML figure layout file as lines and wraps every run of
// stop and position lines outside a figure into an "after" element inside
// the self-closing element above it. Saves over the input, or beside it as
// ".tap" when the setting common/test is 1.
#include "file_names.h"
#include "ini_file.h"
#include "string_list.h"
#include "tool_frame.h"
#include "tools.h"

namespace {

// Lives to the end of the process, as the document does.
TIniFile* settings = nullptr;

}  // namespace

void ToolMain() {
  const Text inputName = ArgumentText(1);
  if (!IsExistingFile(inputName)) EndRun();

  TStringList& lines = *new TStringList;
  lines.UseShortIndexMessage(true);
  // Its lines are found only if the walk needs them: a walk over the
  // file's bytes does not.
  lines.LoadFromFileWhenAsked(inputName);

  settings = new TIniFile(ReplaceExtension(ArgumentText(0), u".ini"));
  const int32_t test = settings->ReadInteger(u"common", u"test", 0);

  // The input stays as it was, also when it is named NAME.tap itself.
  Text targetName = inputName;
  if (test == 1) {
    targetName = ReplaceExtension(inputName, u".tap");
    RefuseInputAsTarget(targetName, inputName);
  }
  // Each line is written as the walk passes it: from the file's bytes
  // where they go out as they are, else from the lines.
  Tools::WalkState walk;
  walk.document = &lines;
  if (lines.LoadedBytesGoOutAsTheyAre()) {
    lines.SaveBytesTo(targetName, [&walk](TStringList::ByteOut& out) { Tools::WalkBytes(walk, out); });
  } else {
    lines.SaveLinesTo(targetName, [&walk](TStringList::LineOut& out) { Tools::WalkDocument(walk, out); });
  }
  EndRun();
}
