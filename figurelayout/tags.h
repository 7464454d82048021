// Tags: what lumbrant looks for in one line of a figure layout, written once
// and read on a line's text (the plain walk, and the fast one where a line
// holds more than ASCII) and on its ASCII bytes (the fast walk, which reads
// lines as TStringList::GetAscii gives them). The byte forms give what the
// text forms give on every line: only ASCII counts in these rules, and no
// byte of another character is ASCII.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ascii_word.h"
#include "byte_scan.h"
#include "text.h"

namespace Tools {

// The tags a line is tested for, anywhere in it, ASCII letters in either
// case (written here in capitals).
inline constexpr AsciiWord kStopTag("<STOP/>");          // a block line
inline constexpr AsciiWord kPositionTag("<POSITION ");   // a block line; the space belongs to it
inline constexpr AsciiWord kFigureStartTag("<FIGURE ID=");
inline constexpr AsciiWord kFigureEndTag("</FIGURE>");
// The end of an element that a block can go into, at the very end of the
// line above the block.
inline constexpr AsciiWord kSelfClosingEnd("/>");
// What a wrap writes: the new element's opening and closing lines, and the
// closing of the element that was opened, around its name.
inline constexpr AsciiWord kAfterOpen("<after>");
inline constexpr AsciiWord kAfterClose("</after>");
inline constexpr AsciiWord kClosingStart("</");
inline constexpr AsciiWord kClosingEnd(">");

// UpperPos(pattern, line)
//
// TextPos(pattern, UpperAscii(line), 1) without the copy: the first position
// of pattern (written in capitals) in line, ASCII letters compared without
// regard to case; 0 for none.
//
//   ‹<STOP/>›, ‹··<Stop/>›       ->  3
//   ‹<POSITION ›, ‹<position/>›  ->  0
//   ‹<FIGURE ID=›, ‹x<figure·id="2">›  ->  2
int32_t UpperPos(TextView pattern, TextView line);

// TagsOf(line)
//
// What the walk looks for in a line as its ASCII bytes (TStringList::
// GetAscii), in one pass over its '<'s, ASCII letters compared without
// regard to case: whether kFigureStartTag stands in it (a figure starts),
// whether kFigureEndTag does (a figure ends), and whether it is a block line
// (BlockTagPos > 0). Each answer is what UpperPos on the line's text gives.
//
//   ‹<figure·id="2">›         ->  figure start
//   ‹<Figure·id=1/></FIGURE>› ->  figure start and end
//   ‹··<stop/>›               ->  block line
//   ‹<figureLayout·id="7"/>›  ->  none
struct LineTags {
  bool figureStart = false;
  bool figureEnd = false;
  bool blockLine = false;
};
inline LineTags TagsOf(std::string_view line);

// BlockTagPos(line)
//
// Where line's stop tag kStopTag stands, or else its position tag
// kPositionTag (with the space); 0 when it has neither, so it is no block
// line. Case does not count; a tab or '>' after POSITION is no match.
//
//   ‹··<stop/>›                ->  3
//   ‹⇥<Position·x="1"/>›       ->  2
//   ‹<position/>›, ‹<POSITION⇥x/>›, ‹<POSITION>›  ->  0
int32_t BlockTagPos(TextView line);
// BlockTagPos for a line as its ASCII bytes: the place counts bytes.
inline int32_t BlockTagPos(std::string_view line);
// TagsOf(line).blockLine.
inline bool IsBlockLine(std::string_view line);

// OpenableElementName(line)
//
// The element that a line ending in kSelfClosingEnd closes on itself: the
// name after the line's last '<', up to the first blank, '/' or '>'. Empty
// when the line does not end in "/>" or that '<' is followed by no name;
// such an element cannot be opened.
//
//   ‹··<figureLayout·id="7"/>›  ->  ‹figureLayout›
//   ‹<FIGURELAYOUT/>›           ->  ‹FIGURELAYOUT›
//   ‹<a><mark·x="1"/>›          ->  ‹mark›
//   ‹<figureLayout·id="7"/>··›  ->  ‹›   (does not end in "/>")
//   ‹···name="x"/>›             ->  ‹›   (no '<')
//   ‹/›, ‹›, ‹<after>›, ‹</>›   ->  ‹›
Text OpenableElementName(TextView line);
// OpenableElementName for a line as its ASCII bytes: the name's bytes, empty
// exactly when the text's name is.
std::string_view OpenableElementName(std::string_view line);

// The byte forms are defined here, inline, so that the walk's loop, which
// asks them of every line, keeps them in place: a call out for each line
// cost lumbrant 1.02 s against 0.96 s on a 512 MB layout of one long block.
namespace byte_tags {

inline char Upper(char byte) { return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - ('a' - 'A')) : byte; }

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

inline constexpr ByteTag kStopByteTag = ByteTag::Of(kStopTag.Bytes());
inline constexpr ByteTag kPositionByteTag = ByteTag::Of(kPositionTag.Bytes());
inline constexpr ByteTag kFigureStartByteTag = ByteTag::Of(kFigureStartTag.Bytes());
inline constexpr ByteTag kFigureEndByteTag = ByteTag::Of(kFigureEndTag.Bytes());

// Tags are found by the '<' they start with.
static_assert(kStopTag.Bytes()[0] == '<' && kPositionTag.Bytes()[0] == '<' && kFigureStartTag.Bytes()[0] == '<' &&
              kFigureEndTag.Bytes()[0] == '<');

// Calls look(at) for every '<' in line that has a byte after it (the last
// byte starts no tag), in order, until look returns false.
template <typename Look>
inline void ForEachOpen(std::string_view line, Look look) {
  if (line.size() < 2) return;
  byte_scan::ForEachByte(line.substr(0, line.size() - 1), '<', look);
}

// The character after the '<' that tells the tags apart.
constexpr char SecondOf(std::string_view tag) { return tag[1]; }

}  // namespace byte_tags

// TagsAt(rest, tags)
//
// Adds to tags the tag that starts rest, whose first byte is a '<' with a
// byte after it. rest may go on past the line's end: no tag holds a CR or
// an LF, so none that starts in a line reaches beyond it.
//
//   ‹<stop/>›, none            ->  block line
//   ‹<stop\r\n<stop/>›, none   ->  none
inline void TagsAt(std::string_view rest, LineTags& tags) {
  using namespace byte_tags;
  // Each '<' is tried for every tag at once, by the character after it
  // (tags that shared it would not compile here).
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
}

// No tag holds a line break (TagsAt counts on it).
static_assert(kStopTag.Bytes().find_first_of("\r\n") == std::string_view::npos &&
              kPositionTag.Bytes().find_first_of("\r\n") == std::string_view::npos &&
              kFigureStartTag.Bytes().find_first_of("\r\n") == std::string_view::npos &&
              kFigureEndTag.Bytes().find_first_of("\r\n") == std::string_view::npos);

inline LineTags TagsOf(std::string_view line) {
  LineTags tags;
  byte_tags::ForEachOpen(line, [&](size_t at) {
    TagsAt(line.substr(at), tags);
    return true;
  });
  return tags;
}

inline bool IsBlockLine(std::string_view line) { return TagsOf(line).blockLine; }

inline int32_t BlockTagPos(std::string_view line) {
  using namespace byte_tags;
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

}  // namespace Tools
