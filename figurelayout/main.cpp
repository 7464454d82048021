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

constexpr TextView kFigureStart = u"<FIGURE ID=";
constexpr TextView kFigureEnd = u"</FIGURE>";

// Lives to the end of the process, as the document does.
TIniFile* settings = nullptr;

}  // namespace

void ToolMain() {
  TStringList::UseShortIndexMessage(true);

  const Text inputName = ArgumentText(1);
  if (!IsExistingFile(inputName)) EndRun();

  Tools::document = new TStringList;
  TStringList& lines = *Tools::document;
  lines.LoadFromFile(inputName);

  settings = new TIniFile(ReplaceExtension(ArgumentText(0), u".ini"));
  const int32_t test = settings->ReadInteger(u"common", u"test", 0);

  // Line 0 is never examined; the count is read afresh on every step, so the
  // lines the wrapper inserts are walked too.
  Tools::insideFigure = false;
  Tools::currentIndex = 0;
  // One buffer for every line; it keeps its capacity from line to line.
  Text line;
  for (;;) {
    if (Tools::currentIndex >= lines.Count()) break;
    ++Tools::currentIndex;
    if (Tools::currentIndex == lines.Count()) break;
    lines.GetInto(Tools::currentIndex, line);
    if (Tools::UpperPos(kFigureStart, line) > 0) Tools::insideFigure = true;
    // A line that both starts and ends a figure leaves the walk outside.
    if (Tools::UpperPos(kFigureEnd, line) > 0) Tools::insideFigure = false;
    if (!Tools::insideFigure) Tools::WrapPositionBlock();
  }

  if (test == 1) {
    lines.SaveToFile(ReplaceExtension(inputName, u".tap"));
  } else {
    lines.SaveToFile(inputName);
  }
  EndRun();
}
