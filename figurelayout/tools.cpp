#include "tools.h"

#include <cstring>
#include <initializer_list>

#include "tool_frame.h"

namespace Tools {

TStringList* document = nullptr;
int32_t currentIndex = 0;
bool insideFigure = false;
void (*showMessage)(const Text& message) = ShowToolMessage;

namespace {

constexpr TextView kStopTag = u"<STOP/>";
constexpr TextView kPositionTag = u"<POSITION ";
constexpr std::string_view kStopBytes = "<STOP/>";
constexpr std::string_view kPositionBytes = "<POSITION ";
constexpr std::string_view kFigureStartBytes = "<FIGURE ID=";
constexpr std::string_view kFigureEndBytes = "</FIGURE>";

// The rules below read a line as text or as its ASCII bytes alike: only
// ASCII counts in them, and no byte of another character is ASCII.
char16_t Upper(char16_t unit) { return (unit >= u'a' && unit <= u'z') ? unit - (u'a' - u'A') : unit; }
char Upper(char byte) { return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - ('a' - 'A')) : byte; }
bool IsBlankUnit(char16_t unit) { return IsBlank(unit); }
bool IsBlankUnit(char byte) { return static_cast<unsigned char>(byte) <= 0x20; }

template <typename Unit>
int32_t UpperPosIn(std::basic_string_view<Unit> pattern, std::basic_string_view<Unit> line) {
  if (pattern.empty() || pattern.size() > line.size()) return 0;
  const size_t last = line.size() - pattern.size();
  for (size_t start = 0; start <= last; ++start) {
    size_t k = 0;
    while (k < pattern.size() && Upper(line[start + k]) == pattern[k]) ++k;
    if (k == pattern.size()) return static_cast<int32_t>(start + 1);
  }
  return 0;
}

template <typename Unit>
int32_t BlockTagPosIn(std::basic_string_view<Unit> line, std::basic_string_view<Unit> stopTag,
                      std::basic_string_view<Unit> positionTag) {
  // The stop tag is looked for first; the position tag only when it is absent.
  const int32_t stopPos = UpperPosIn(stopTag, line);
  if (stopPos > 0) return stopPos;
  return UpperPosIn(positionTag, line);
}

template <typename Unit>
std::basic_string_view<Unit> OpenableElementNameIn(std::basic_string_view<Unit> line) {
  const size_t length = line.size();
  if (length < 2 || line[length - 2] != Unit('/') || line[length - 1] != Unit('>')) return {};
  // '<' cannot stand inside an attribute value, so the last one starts the
  // element that "/>" closes.
  const size_t open = line.rfind(Unit('<'));
  if (open == line.npos) return {};
  size_t end = open + 1;
  while (end < length && !IsBlankUnit(line[end]) && line[end] != Unit('/') && line[end] != Unit('>')) ++end;
  return line.substr(open + 1, end - open - 1);
}

// The wrapper looks at every line outside a figure as its ASCII bytes, and
// reads a line as text only where a block starts. These buffers keep their
// capacity from block to block.
std::string gScratch;
std::string gAboveBytes;
Text gLine;
Text gAbove;
Text gClosingName;

// spaces blanks followed by the parts, in made.
void Indent(Text& made, int32_t spaces, std::initializer_list<TextView> parts) {
  made.assign(static_cast<size_t>(spaces > 0 ? spaces : 0), u' ');
  for (TextView part : parts) made.append(part);
}

// The three lines a wrap inserts. Figures in a row mostly share the indent
// and the element's name, and then the lines made for the last one serve.
struct InsertedLines {
  int32_t indent = -1;
  Text name;
  Text after;
  Text afterEnd;
  Text closing;

  void MakeFor(int32_t newIndent, const Text& newName) {
    if (newIndent == indent && newName == name) return;
    indent = newIndent;
    name = newName;
    Indent(after, indent, {u"<after>"});
    Indent(afterEnd, indent, {u"</after>"});
    Indent(closing, indent - 2, {u"</", name, u">"});
  }
};
InsertedLines gInserted;

}  // namespace

int32_t UpperPos(TextView pattern, TextView line) { return UpperPosIn(pattern, line); }

LineTags TagsOf(std::string_view line) {
  // Every tag starts with '<': one look at each '<' tries them all, by the
  // letter after it.
  LineTags tags;
  auto startsWith = [](std::string_view rest, std::string_view tag) {
    if (rest.size() < tag.size()) return false;
    for (size_t k = 2; k < tag.size(); ++k) {
      if (Upper(rest[k]) != tag[k]) return false;
    }
    return true;
  };
  size_t at = 0;
  while (at + 1 < line.size()) {
    const void* hit = std::memchr(line.data() + at, '<', line.size() - at - 1);
    if (hit == nullptr) break;
    at = static_cast<size_t>(static_cast<const char*>(hit) - line.data());
    const std::string_view rest = line.substr(at);
    switch (Upper(rest[1])) {
      case 'F':
        tags.figureStart = tags.figureStart || startsWith(rest, kFigureStartBytes);
        break;
      case '/':
        tags.figureEnd = tags.figureEnd || startsWith(rest, kFigureEndBytes);
        break;
      case 'S':
        tags.blockLine = tags.blockLine || startsWith(rest, kStopBytes);
        break;
      case 'P':
        tags.blockLine = tags.blockLine || startsWith(rest, kPositionBytes);
        break;
      default:
        break;
    }
    ++at;
  }
  return tags;
}

bool IsBlockLine(std::string_view line) { return TagsOf(line).blockLine; }

int32_t BlockTagPos(TextView line) { return BlockTagPosIn(line, kStopTag, kPositionTag); }
int32_t BlockTagPos(std::string_view line) { return BlockTagPosIn(line, kStopBytes, kPositionBytes); }

Text OpenableElementName(TextView line) { return Text(OpenableElementNameIn(line)); }
std::string_view OpenableElementName(std::string_view line) { return OpenableElementNameIn(line); }

void WrapPositionBlock() {
  TStringList& lines = *document;
  int32_t i = currentIndex;
  const std::string_view first = lines.GetAscii(i, gScratch);
  if (!IsBlockLine(first)) return;
  // A place in the bytes is the same place in the text while only ASCII
  // stands in front of it; else the text is read.
  int32_t tagPos = BlockTagPos(first);
  if (!IsAsciiOnly(first.substr(0, static_cast<size_t>(tagPos - 1)))) {
    lines.GetInto(i, gLine);
    tagPos = BlockTagPos(gLine);
  }

  const std::string_view above = lines.GetAscii(i - 1, gAboveBytes);
  const std::string_view name = OpenableElementName(above);
  if (name.empty()) {
    // Nothing to open: leave the whole run alone rather than write an
    // unbalanced element, and go on after it.
    showMessage(Text(kWrapFailedMessage));
    while (i + 1 < lines.Count()) {
      if (!IsBlockLine(lines.GetAscii(i + 1, gScratch))) break;
      ++i;
    }
    currentIndex = i;
    return;
  }
  // The name, and the length that places the '/' of "/>": from the bytes
  // while they are all ASCII, else from the text.
  Text& closingName = gClosingName;
  int32_t aboveLength;
  if (IsAsciiOnly(above)) {
    closingName.assign(name.begin(), name.end());
    aboveLength = static_cast<int32_t>(above.size());
  } else {
    lines.GetInto(i - 1, gAbove);
    closingName = OpenableElementName(gAbove);
    aboveLength = TextLength(gAbove);
  }

  // Everything in front of the tag counts, a tab as one.
  const int32_t indent = (tagPos - 1) + 2;
  // The line above loses the '/' of its "/>".
  lines.PutDeleting(i - 1, aboveLength - 1, 1);
  gInserted.MakeFor(indent, closingName);
  lines.Insert(i, gInserted.after);
  ++i;
  for (;;) {
    lines.PutIndented(i, indent + 2);
    ++i;
    // A run that reaches the last line simply ends there.
    if (i >= lines.Count()) break;
    if (!IsBlockLine(lines.GetAscii(i, gScratch))) break;
  }
  lines.Insert(i, gInserted.afterEnd);
  ++i;
  lines.Insert(i, gInserted.closing);
  // Stay on the closing line so the line after the block is examined next.
  currentIndex = i;
}

void WalkDocument() {
  TStringList& lines = *document;
  // Line 0 is never examined.
  insideFigure = false;
  currentIndex = 0;
  std::string scratch;
  for (;;) {
    if (currentIndex >= lines.Count()) break;
    ++currentIndex;
    if (currentIndex == lines.Count()) break;
    const LineTags tags = TagsOf(lines.GetAscii(currentIndex, scratch));
    if (tags.figureStart) insideFigure = true;
    // A line that both starts and ends a figure leaves the walk outside.
    if (tags.figureEnd) insideFigure = false;
    // The wrapper changes nothing at a line that is no block line.
    if (!insideFigure && tags.blockLine) WrapPositionBlock();
  }
}

}  // namespace Tools
