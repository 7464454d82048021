#include "tools.h"

#include "tool_frame.h"

namespace Tools {

TStringList* document = nullptr;
int32_t currentIndex = 0;
bool insideFigure = false;
void (*showMessage)(const Text& message) = ShowToolMessage;

namespace {

constexpr TextView kStopTag = u"<STOP/>";
constexpr TextView kPositionTag = u"<POSITION ";

char16_t UpperUnit(char16_t unit) { return (unit >= u'a' && unit <= u'z') ? unit - (u'a' - u'A') : unit; }

Text Spaces(int32_t count) { return RepeatChar(u' ', count); }

// The wrapper looks at every line outside a figure; its lines pass through
// this one buffer, which keeps its capacity, so looking allocates nothing.
Text gLine;

}  // namespace

int32_t UpperPos(TextView pattern, TextView line) {
  if (pattern.empty() || pattern.size() > line.size()) return 0;
  const size_t last = line.size() - pattern.size();
  for (size_t start = 0; start <= last; ++start) {
    size_t k = 0;
    while (k < pattern.size() && UpperUnit(line[start + k]) == pattern[k]) ++k;
    if (k == pattern.size()) return static_cast<int32_t>(start + 1);
  }
  return 0;
}

int32_t BlockTagPos(TextView line) {
  // The stop tag is looked for first; the position tag only when it is absent.
  const int32_t stopPos = UpperPos(kStopTag, line);
  if (stopPos > 0) return stopPos;
  return UpperPos(kPositionTag, line);
}

Text OpenableElementName(TextView line) {
  const size_t length = line.size();
  if (length < 2 || line[length - 2] != u'/' || line[length - 1] != u'>') return Text();
  // '<' cannot stand inside an attribute value, so the last one starts the
  // element that "/>" closes.
  const size_t open = line.rfind(u'<');
  if (open == TextView::npos) return Text();
  size_t end = open + 1;
  while (end < length && !IsBlank(line[end]) && line[end] != u'/' && line[end] != u'>') ++end;
  return Text(line.substr(open + 1, end - open - 1));
}

void WrapPositionBlock() {
  TStringList& lines = *document;
  int32_t i = currentIndex;
  Text& line = gLine;
  lines.GetInto(i, line);
  const int32_t tagPos = BlockTagPos(line);
  if (tagPos == 0) return;

  Text above = lines.Get(i - 1);
  const Text closingName = OpenableElementName(above);
  if (closingName.empty()) {
    // Nothing to open: leave the whole run alone rather than write an
    // unbalanced element, and go on after it.
    showMessage(Text(kWrapFailedMessage));
    while (i + 1 < lines.Count()) {
      lines.GetInto(i + 1, line);
      if (BlockTagPos(line) == 0) break;
      ++i;
    }
    currentIndex = i;
    return;
  }

  // Everything in front of the tag counts, a tab as one.
  const int32_t indent = (tagPos - 1) + 2;
  DeleteRun(above, TextLength(above) - 1, 1);
  lines.Put(i - 1, above);
  lines.Insert(i, JoinTexts({Spaces(indent), u"<after>"}));
  ++i;
  const Text blockIndent = Spaces(indent + 2);
  for (;;) {
    lines.Put(i, JoinTexts({blockIndent, TrimmedView(line)}));
    ++i;
    // A run that reaches the last line simply ends there.
    if (i >= lines.Count()) break;
    lines.GetInto(i, line);
    if (BlockTagPos(line) == 0) break;
  }
  lines.Insert(i, JoinTexts({Spaces(indent), u"</after>"}));
  ++i;
  lines.Insert(i, JoinTexts({Spaces(indent - 2), u"</", closingName, u">"}));
  // Stay on the closing line so the line after the block is examined next.
  currentIndex = i;
}

}  // namespace Tools
