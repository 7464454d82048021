#include "tools.h"

#include <initializer_list>

#include "tool_frame.h"

namespace Tools {

WalkState state;

namespace {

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
  Indent(lines.after, indent, {kAfterOpen.Units()});
  Indent(lines.afterEnd, indent, {kAfterClose.Units()});
  Indent(lines.closing, indent - 2, {kClosingStart.Units(), name, kClosingEnd.Units()});
}

}  // namespace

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

namespace {

bool IsBlockLineText(const TStringList& lines, int32_t index) { return BlockTagPos(lines.Get(index)) > 0; }

// The wrapper the plain way, at walk.currentIndex: Get, Put, Insert and
// Delete, one line at a time.
void WrapLineByLine(WalkState& walk) {
  TStringList& lines = *walk.document;
  int32_t i = walk.currentIndex;
  const int32_t tagPos = BlockTagPos(lines.Get(i));
  if (tagPos == 0) return;
  Text above = lines.Get(i - 1);
  const Text name = OpenableElementName(above);
  if (name.empty()) {
    walk.showMessage(Text(kWrapFailedMessage));
    while (i + 1 < lines.Count() && IsBlockLineText(lines, i + 1)) ++i;
    walk.currentIndex = i;
    return;
  }
  DeleteRun(above, TextLength(above) - 1, 1);
  lines.Put(i - 1, above);
  const int32_t indent = (tagPos - 1) + 2;
  lines.Insert(i, JoinTexts({RepeatChar(u' ', indent), kAfterOpen.Units()}));
  ++i;
  do {
    const Text line = lines.Get(i);
    lines.Delete(i);
    lines.Insert(i, JoinTexts({RepeatChar(u' ', indent + 2), TrimBlanks(line)}));
    ++i;
  } while (i < lines.Count() && IsBlockLineText(lines, i));
  lines.Insert(i, JoinTexts({RepeatChar(u' ', indent), kAfterClose.Units()}));
  ++i;
  lines.Insert(i, JoinTexts({RepeatChar(u' ', indent - 2), kClosingStart.Units(), name, kClosingEnd.Units()}));
  walk.currentIndex = i;
}

}  // namespace

void WalkDocumentLineByLine(WalkState& walk) {
  TStringList& lines = *walk.document;
  walk.insideFigure = false;
  walk.currentIndex = 0;
  for (;;) {
    if (walk.currentIndex >= lines.Count()) break;
    ++walk.currentIndex;
    if (walk.currentIndex == lines.Count()) break;
    const Text line = lines.Get(walk.currentIndex);
    if (UpperPos(kFigureStartTag.Units(), line) > 0) walk.insideFigure = true;
    if (UpperPos(kFigureEndTag.Units(), line) > 0) walk.insideFigure = false;
    if (!walk.insideFigure) WrapLineByLine(walk);
  }
}

}  // namespace Tools
