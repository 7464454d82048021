#include "tools.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#include "byte_scan.h"
#include "tool_frame.h"

namespace Tools {

WalkState state;

namespace {

constexpr TextView kStopTag = u"<STOP/>";
constexpr TextView kPositionTag = u"<POSITION ";

// The rules below read a line as text or as its ASCII bytes alike: only
// ASCII counts in them, and no byte of another character is ASCII.
char16_t Upper(char16_t unit) { return (unit >= u'a' && unit <= u'z') ? unit - (u'a' - u'A') : unit; }
char Upper(char byte) { return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - ('a' - 'A')) : byte; }
bool IsBlankUnit(char16_t unit) { return IsBlank(unit); }
bool IsBlankUnit(char byte) { return static_cast<unsigned char>(byte) <= 0x20; }

// A tag the walk looks for in a line's bytes, compared as two words that
// overlap (four bytes each for a tag shorter than eight, else eight): the
// case bit 0x20 of a letter's byte is left out, so either case matches, and
// every other byte must be the tag's.
struct ByteTag {
  std::string_view text;
  size_t size;
  size_t width;
  uint64_t front, frontMask, back, backMask;

  static constexpr uint64_t Word(std::string_view tag, size_t at, size_t width, bool mask) {
    uint64_t word = 0;
    for (size_t k = 0; k < width; ++k) {
      const char c = tag[at + k];
      const uint64_t byte = mask ? ((c >= 'A' && c <= 'Z') ? 0xDF : 0xFF) : static_cast<unsigned char>(c);
      word |= byte << (8 * k);
    }
    return word;
  }

  // tag: 4 to 16 bytes, its letters in capitals.
  static constexpr ByteTag Of(std::string_view tag) {
    const size_t width = tag.size() < 8 ? 4 : 8;
    const size_t last = tag.size() - width;
    return {tag, tag.size(), width, Word(tag, 0, width, false), Word(tag, 0, width, true),
            Word(tag, last, width, false), Word(tag, last, width, true)};
  }

  bool Starts(std::string_view rest) const {
    if (rest.size() < size) return false;
    if constexpr (std::endian::native == std::endian::little) {
      uint64_t first = 0;
      uint64_t second = 0;
      if (width == 8) {
        std::memcpy(&first, rest.data(), 8);
        std::memcpy(&second, rest.data() + size - 8, 8);
      } else {
        std::memcpy(&first, rest.data(), 4);
        std::memcpy(&second, rest.data() + size - 4, 4);
      }
      return (first & frontMask) == front && (second & backMask) == back;
    } else {
      for (size_t k = 0; k < size; ++k) {
        if (Upper(rest[k]) != text[k]) return false;
      }
      return true;
    }
  }
};

constexpr ByteTag kStopByteTag = ByteTag::Of("<STOP/>");
constexpr ByteTag kPositionByteTag = ByteTag::Of("<POSITION ");
constexpr ByteTag kFigureStartByteTag = ByteTag::Of("<FIGURE ID=");
constexpr ByteTag kFigureEndByteTag = ByteTag::Of("</FIGURE>");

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
  const size_t length = line.size();
  if (length < 2 || line[length - 2] != Unit('/') || line[length - 1] != Unit('>')) return {};
  // '<' cannot stand inside an attribute value, so the last one starts the
  // element that "/>" closes.
  const size_t open = LastOpen(line);
  if (open == line.npos) return {};
  size_t end = open + 1;
  while (end < length && !IsBlankUnit(line[end]) && line[end] != Unit('/') && line[end] != Unit('>')) ++end;
  return line.substr(open + 1, end - open - 1);
}

// spaces blanks followed by the parts, in made.
void Indent(Text& made, int32_t spaces, std::initializer_list<TextView> parts) {
  made.assign(static_cast<size_t>(spaces > 0 ? spaces : 0), u' ');
  for (TextView part : parts) made.append(part);
}

// The lines a wrap at indent into an element called name inserts, made
// afresh only when the last wrap's do not serve.
void MakeInsertedLines(WalkState::InsertedLines& lines, int32_t indent, const Text& name) {
  if (indent == lines.indent && name == lines.name) return;
  lines.indent = indent;
  lines.name = name;
  Indent(lines.after, indent, {u"<after>"});
  Indent(lines.afterEnd, indent, {u"</after>"});
  Indent(lines.closing, indent - 2, {u"</", name, u">"});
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

namespace {

// Calls look(at) for every '<' in line that has a byte after it (the last
// byte starts no tag), in order, until look returns false.
template <typename Look>
void ForEachOpen(std::string_view line, Look look) {
  if (line.size() < 2) return;
  byte_scan::ForEachByte(line.substr(0, line.size() - 1), '<', look);
}

}  // namespace

LineTags TagsOf(std::string_view line) {
  // Each '<' is tried for every tag at once, by the character after it.
  LineTags tags;
  ForEachOpen(line, [&](size_t at) {
    const std::string_view rest = line.substr(at);
    switch (Upper(rest[1])) {
      case 'F':
        tags.figureStart = tags.figureStart || kFigureStartByteTag.Starts(rest);
        break;
      case '/':
        tags.figureEnd = tags.figureEnd || kFigureEndByteTag.Starts(rest);
        break;
      case 'S':
        tags.blockLine = tags.blockLine || kStopByteTag.Starts(rest);
        break;
      case 'P':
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
  const int32_t stopPos = UpperPos(kStopTag, line);
  if (stopPos > 0) return stopPos;
  return UpperPos(kPositionTag, line);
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

void WrapPositionBlock(WalkState& walk) {
  TStringList& lines = *walk.document;
  int32_t i = walk.currentIndex;
  const std::string_view first = lines.GetAscii(i, walk.lineBytes);
  // A block line is one with a tag to find.
  int32_t tagPos = BlockTagPos(first);
  if (tagPos == 0) return;
  // A place in the bytes is the same place in the text while only ASCII
  // stands in front of it; else the text is read.
  if (!IsAsciiOnly(first.substr(0, static_cast<size_t>(tagPos - 1)))) {
    lines.GetInto(i, walk.line);
    tagPos = BlockTagPos(walk.line);
  }

  const std::string_view above = lines.GetAscii(i - 1, walk.aboveBytes);
  const std::string_view name = OpenableElementName(above);
  if (name.empty()) {
    // Nothing to open: leave the whole run alone rather than write an
    // unbalanced element, and go on after it.
    walk.showMessage(Text(kWrapFailedMessage));
    while (i + 1 < lines.Count()) {
      const LineTags tags = TagsOf(lines.GetAscii(i + 1, walk.lineBytes));
      if (!tags.blockLine) {
        walk.handed = {i + 1, tags};
        break;
      }
      ++i;
    }
    walk.currentIndex = i;
    return;
  }
  // The name, and the length that places the '/' of "/>": from the bytes
  // while they are all ASCII, else from the text.
  Text& closingName = walk.closingName;
  int32_t aboveLength;
  if (IsAsciiOnly(above)) {
    // Unit by unit into the capacity it has: an assign from bytes would
    // make a temporary text first.
    closingName.resize(name.size());
    for (size_t k = 0; k < name.size(); ++k) closingName[k] = static_cast<unsigned char>(name[k]);
    aboveLength = static_cast<int32_t>(above.size());
  } else {
    lines.GetInto(i - 1, walk.above);
    closingName = OpenableElementName(walk.above);
    aboveLength = TextLength(walk.above);
  }

  // Everything in front of the tag counts, a tab as one.
  const int32_t indent = (tagPos - 1) + 2;
  // The line above loses the '/' of its "/>".
  lines.PutDeleting(i - 1, aboveLength - 1, 1);
  MakeInsertedLines(walk.inserted, indent, closingName);
  lines.Insert(i, walk.inserted.after);
  ++i;
  // The tags of the line after the run, when one follows.
  bool followed = false;
  LineTags after;
  for (;;) {
    lines.PutIndented(i, indent + 2);
    ++i;
    // A run that reaches the last line simply ends there.
    if (i >= lines.Count()) break;
    after = TagsOf(lines.GetAscii(i, walk.lineBytes));
    if (!after.blockLine) {
      followed = true;
      break;
    }
  }
  lines.Insert(i, walk.inserted.afterEnd);
  ++i;
  lines.Insert(i, walk.inserted.closing);
  // Stay on the closing line so the line after the block is examined next.
  walk.currentIndex = i;
  if (followed) walk.handed = {i + 1, after};
}

void WalkDocument(WalkState& walk) {
  TStringList& lines = *walk.document;
  // Line 0 is never examined.
  walk.insideFigure = false;
  walk.currentIndex = 0;
  walk.handed = {};
  std::string scratch;
  for (;;) {
    if (walk.currentIndex >= lines.Count()) break;
    // The next line examined is the one after this, and the wrapper changes
    // nothing above the line above it: the lines before this one are final.
    lines.Settle(walk.currentIndex);
    ++walk.currentIndex;
    if (walk.currentIndex == lines.Count()) break;
    const LineTags tags = walk.handed.index == walk.currentIndex
                              ? walk.handed.tags
                              : TagsOf(lines.GetAscii(walk.currentIndex, scratch));
    walk.handed = {};
    if (tags.figureStart) walk.insideFigure = true;
    // A line that both starts and ends a figure leaves the walk outside.
    if (tags.figureEnd) walk.insideFigure = false;
    // The wrapper changes nothing at a line that is no block line.
    if (!walk.insideFigure && tags.blockLine) WrapPositionBlock(walk);
  }
}

void WrapPositionBlock() { WrapPositionBlock(state); }
void WalkDocument() { WalkDocument(state); }

}  // namespace Tools
