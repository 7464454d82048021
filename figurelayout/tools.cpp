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

char16_t UpperUnit(char16_t unit) { return (unit >= u'a' && unit <= u'z') ? unit - (u'a' - u'A') : unit; }
char UpperByte(char byte) { return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - ('a' - 'A')) : byte; }

// The wrapper looks at every line outside a figure as its ASCII bytes, and
// reads a line as text only where a block starts. These buffers keep their
// capacity from block to block.
std::string gScratch;
Text gLine;
Text gAbove;
Text gMade;

// spaces blanks followed by the parts, in gMade.
const Text& Indented(int32_t spaces, std::initializer_list<TextView> parts) {
  gMade.assign(static_cast<size_t>(spaces > 0 ? spaces : 0), u' ');
  for (TextView part : parts) gMade.append(part);
  return gMade;
}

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

bool UpperContains(std::string_view pattern, std::string_view line) {
  if (pattern.empty() || pattern.size() > line.size()) return false;
  const size_t last = line.size() - pattern.size();
  const char first = pattern[0];
  const bool firstIsLetter = first >= 'A' && first <= 'Z';
  size_t start = 0;
  while (start <= last) {
    if (!firstIsLetter) {
      // The tags start with '<', which no case changes: jump to the next one.
      const void* hit = std::memchr(line.data() + start, first, last - start + 1);
      if (hit == nullptr) return false;
      start = static_cast<size_t>(static_cast<const char*>(hit) - line.data());
    }
    size_t k = 0;
    while (k < pattern.size() && UpperByte(line[start + k]) == pattern[k]) ++k;
    if (k == pattern.size()) return true;
    ++start;
  }
  return false;
}

bool IsBlockLine(std::string_view line) {
  // Both tags start with '<': one look at each '<' tries both.
  size_t at = 0;
  for (;;) {
    if (at >= line.size()) return false;
    const void* hit = std::memchr(line.data() + at, '<', line.size() - at);
    if (hit == nullptr) return false;
    at = static_cast<size_t>(static_cast<const char*>(hit) - line.data());
    const std::string_view rest = line.substr(at);
    auto startsWith = [&](std::string_view tag) {
      if (rest.size() < tag.size()) return false;
      for (size_t k = 1; k < tag.size(); ++k) {
        if (UpperByte(rest[k]) != tag[k]) return false;
      }
      return true;
    };
    if (startsWith(kStopBytes) || startsWith(kPositionBytes)) return true;
    ++at;
  }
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
  if (!IsBlockLine(lines.GetAscii(i, gScratch))) return;
  Text& line = gLine;
  lines.GetInto(i, line);
  const int32_t tagPos = BlockTagPos(line);

  Text& above = gAbove;
  lines.GetInto(i - 1, above);
  const Text closingName = OpenableElementName(above);
  if (closingName.empty()) {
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

  // Everything in front of the tag counts, a tab as one.
  const int32_t indent = (tagPos - 1) + 2;
  DeleteRun(above, TextLength(above) - 1, 1);
  lines.Put(i - 1, above);
  lines.Insert(i, Indented(indent, {u"<after>"}));
  ++i;
  for (;;) {
    lines.PutIndented(i, indent + 2);
    ++i;
    // A run that reaches the last line simply ends there.
    if (i >= lines.Count()) break;
    if (!IsBlockLine(lines.GetAscii(i, gScratch))) break;
  }
  lines.Insert(i, Indented(indent, {u"</after>"}));
  ++i;
  lines.Insert(i, Indented(indent - 2, {u"</", closingName, u">"}));
  // Stay on the closing line so the line after the block is examined next.
  currentIndex = i;
}

}  // namespace Tools
