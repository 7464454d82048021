#include "tags.h"

#include <cstring>

namespace Tools {

namespace {

// The rules below read a line as text or as its ASCII bytes alike: only
// ASCII counts in them, and no byte of another character is ASCII.
char16_t Upper(char16_t unit) { return (unit >= u'a' && unit <= u'z') ? unit - (u'a' - u'A') : unit; }
bool IsBlankUnit(char16_t unit) { return IsBlank(unit); }
bool IsBlankUnit(char byte) { return static_cast<unsigned char>(byte) <= 0x20; }

// Where the last '<' stands. The element starts near the front of a long
// line, so bytes are searched forward, one '<' at a time.
size_t LastOpen(TextView line) { return line.rfind(u'<'); }
size_t LastOpen(std::string_view line) {
  size_t open = line.npos;
  for (size_t from = 0; from < line.size();) {
    const void* hit = std::memchr(line.data() + from, '<', line.size() - from);
    if (hit == nullptr) break;
    open = static_cast<size_t>(static_cast<const char*>(hit) - line.data());
    from = open + 1;
  }
  return open;
}

template <typename Unit>
std::basic_string_view<Unit> OpenableElementNameIn(std::basic_string_view<Unit> line) {
  if (!line.ends_with(kSelfClosingEnd.As<Unit>())) return {};
  // '<' cannot stand inside an attribute value, so the last one starts the
  // element that "/>" closes.
  const size_t open = LastOpen(line);
  if (open == line.npos) return {};
  const size_t length = line.size();
  size_t end = open + 1;
  while (end < length && !IsBlankUnit(line[end]) && line[end] != Unit('/') && line[end] != Unit('>')) ++end;
  return line.substr(open + 1, end - open - 1);
}

}  // namespace

int32_t UpperPos(TextView pattern, TextView line) {
  if (pattern.empty() || pattern.size() > line.size()) return 0;
  const size_t last = line.size() - pattern.size();
  for (size_t start = 0; start <= last; ++start) {
    size_t k = 0;
    while (k < pattern.size() && Upper(line[start + k]) == pattern[k]) ++k;
    if (k == pattern.size()) return static_cast<int32_t>(start + 1);
  }
  return 0;
}

int32_t BlockTagPos(TextView line) {
  // The stop tag is looked for first; the position tag only when it is absent.
  const int32_t stopPos = UpperPos(kStopTag.Units(), line);
  if (stopPos > 0) return stopPos;
  return UpperPos(kPositionTag.Units(), line);
}
Text OpenableElementName(TextView line) { return Text(OpenableElementNameIn(line)); }
std::string_view OpenableElementName(std::string_view line) { return OpenableElementNameIn(line); }

}  // namespace Tools
