// Tags: what lumbrant looks for in one line of a figure layout, written once
// and read on a line's text (the plain walk, and the fast one where a line
// holds more than ASCII) and on its ASCII bytes (the fast walk, which reads
// lines as TStringList::GetAscii gives them). The byte forms give what the
// text forms give on every line: only ASCII counts in these rules, and no
// byte of another character is ASCII.
#pragma once

#include <cstdint>
#include <string_view>

#include "ascii_word.h"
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
LineTags TagsOf(std::string_view line);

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
int32_t BlockTagPos(std::string_view line);
// TagsOf(line).blockLine.
bool IsBlockLine(std::string_view line);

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

}  // namespace Tools
