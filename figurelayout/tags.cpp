#include "tags.h"

#include <array>
#include <bit>
#include <cstring>

#include "byte_scan.h"

namespace Tools {

namespace {

// The rules below read a line as text or as its ASCII bytes alike: only
// ASCII counts in them, and no byte of another character is ASCII.
char16_t Upper(char16_t unit) { return (unit >= u'a' && unit <= u'z') ? unit - (u'a' - u'A') : unit; }
char Upper(char byte) { return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - ('a' - 'A')) : byte; }
bool IsBlankUnit(char16_t unit) { return IsBlank(unit); }
bool IsBlankUnit(char byte) { return static_cast<unsigned char>(byte) <= 0x20; }

// A tag the walk looks for in a line's bytes, compared as two words that
// overlap (four bytes each for a tag shorter than eight, else eight): the
// case bit 0x20 of a letter's byte is left out, so either case matches, and
// every other byte must be the tag's. Each word is what a load of the tag's
// bytes from memory gives, so the comparison holds in either byte order.
struct ByteTag {
  size_t size;
  size_t width;
  uint64_t front, frontMask, back, backMask;

  // The width bytes of tag from at, or with mask the bits of them that
  // must match.
  template <size_t Width>
  static constexpr uint64_t Word(std::string_view tag, size_t at, bool mask) {
    std::array<unsigned char, Width> bytes{};
    for (size_t k = 0; k < Width; ++k) {
      const char c = tag[at + k];
      bytes[k] = mask ? ((c >= 'A' && c <= 'Z') ? 0xDF : 0xFF) : static_cast<unsigned char>(c);
    }
    if constexpr (Width == 8) {
      return std::bit_cast<uint64_t>(bytes);
    } else {
      return std::bit_cast<uint32_t>(bytes);
    }
  }

  // tag: 4 to 16 bytes, its letters in capitals.
  static constexpr ByteTag Of(std::string_view tag) {
    if (tag.size() < 4 || tag.size() > 16) throw "a byte tag has 4 to 16 bytes";
    if (tag.size() < 8) {
      const size_t last = tag.size() - 4;
      return {tag.size(), 4, Word<4>(tag, 0, false), Word<4>(tag, 0, true), Word<4>(tag, last, false),
              Word<4>(tag, last, true)};
    }
    const size_t last = tag.size() - 8;
    return {tag.size(), 8, Word<8>(tag, 0, false), Word<8>(tag, 0, true), Word<8>(tag, last, false),
            Word<8>(tag, last, true)};
  }

  static uint64_t Load(const char* at, size_t width) {
    if (width == 8) {
      uint64_t word;
      std::memcpy(&word, at, 8);
      return word;
    }
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
  }

  bool Starts(std::string_view rest) const {
    if (rest.size() < size) return false;
    const uint64_t first = Load(rest.data(), width);
    const uint64_t second = Load(rest.data() + size - width, width);
    return (first & frontMask) == front && (second & backMask) == back;
  }
};

constexpr ByteTag kStopByteTag = ByteTag::Of(kStopTag.Bytes());
constexpr ByteTag kPositionByteTag = ByteTag::Of(kPositionTag.Bytes());
constexpr ByteTag kFigureStartByteTag = ByteTag::Of(kFigureStartTag.Bytes());
constexpr ByteTag kFigureEndByteTag = ByteTag::Of(kFigureEndTag.Bytes());

// Tags are found by the '<' they start with.
static_assert(kStopTag.Bytes()[0] == '<' && kPositionTag.Bytes()[0] == '<' && kFigureStartTag.Bytes()[0] == '<' &&
              kFigureEndTag.Bytes()[0] == '<');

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

// Calls look(at) for every '<' in line that has a byte after it (the last
// byte starts no tag), in order, until look returns false.
template <typename Look>
void ForEachOpen(std::string_view line, Look look) {
  if (line.size() < 2) return;
  byte_scan::ForEachByte(line.substr(0, line.size() - 1), '<', look);
}

// The character after the '<' that tells the tags apart.
constexpr char SecondOf(std::string_view tag) { return tag[1]; }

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

LineTags TagsOf(std::string_view line) {
  // Each '<' is tried for every tag at once, by the character after it
  // (tags that shared it would not compile here).
  LineTags tags;
  ForEachOpen(line, [&](size_t at) {
    const std::string_view rest = line.substr(at);
    switch (Upper(rest[1])) {
      case SecondOf(kFigureStartTag.Bytes()):
        tags.figureStart = tags.figureStart || kFigureStartByteTag.Starts(rest);
        break;
      case SecondOf(kFigureEndTag.Bytes()):
        tags.figureEnd = tags.figureEnd || kFigureEndByteTag.Starts(rest);
        break;
      case SecondOf(kStopTag.Bytes()):
        tags.blockLine = tags.blockLine || kStopByteTag.Starts(rest);
        break;
      case SecondOf(kPositionTag.Bytes()):
        tags.blockLine = tags.blockLine || kPositionByteTag.Starts(rest);
        break;
      default:
        break;
    }
    return true;
  });
  return tags;
}

bool IsBlockLine(std::string_view line) { return TagsOf(line).blockLine; }

int32_t BlockTagPos(TextView line) {
  // The stop tag is looked for first; the position tag only when it is absent.
  const int32_t stopPos = UpperPos(kStopTag.Units(), line);
  if (stopPos > 0) return stopPos;
  return UpperPos(kPositionTag.Units(), line);
}
int32_t BlockTagPos(std::string_view line) {
  // The first stop tag wins wherever it stands; else the first position tag.
  int32_t stopPos = 0;
  int32_t positionPos = 0;
  ForEachOpen(line, [&](size_t at) {
    const std::string_view rest = line.substr(at);
    if (kStopByteTag.Starts(rest)) {
      stopPos = static_cast<int32_t>(at + 1);
      return false;
    }
    if (positionPos == 0 && kPositionByteTag.Starts(rest)) positionPos = static_cast<int32_t>(at + 1);
    return true;
  });
  return stopPos > 0 ? stopPos : positionPos;
}

Text OpenableElementName(TextView line) { return Text(OpenableElementNameIn(line)); }
std::string_view OpenableElementName(std::string_view line) { return OpenableElementNameIn(line); }

}  // namespace Tools
