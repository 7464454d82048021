#include "tools.h"

#include <initializer_list>

#include "tool_frame.h"

namespace Tools {

namespace {

// spaces blanks followed by the parts, in made.
void Indent(Text& made, int32_t spaces, std::initializer_list<TextView> parts) {
  made.assign(static_cast<size_t>(spaces > 0 ? spaces : 0), u' ');
  for (TextView part : parts) made.append(part);
}

// The lines a wrap at indent into an element called name adds, made afresh
// only when the last wrap's do not serve.
void MakeAddedLines(WalkState::AddedLines& lines, int32_t indent, const Text& name) {
  if (indent == lines.indent && name == lines.name) return;
  lines.indent = indent;
  lines.name = name;
  Indent(lines.after, indent, {kAfterOpen.Units()});
  Indent(lines.afterEnd, indent, {kAfterClose.Units()});
  Indent(lines.closing, indent - 2, {kClosingStart.Units(), name, kClosingEnd.Units()});
}

// A line the walk has looked at, as GetAscii gave it.
struct Seen {
  int32_t index = -1;
  std::string_view bytes;
};

// Writes the lines from walk.written up to end as they are; seen spares
// finding its line's end again.
void KeepUpTo(WalkState& walk, TStringList::LineOut& out, int32_t end, const Seen& seen) {
  for (; walk.written < end; ++walk.written) {
    out.Keep(walk.written, walk.written == seen.index ? seen.bytes : std::string_view());
  }
}

// The run of block lines from line i on, outside a figure; first is line
// i's bytes, above perhaps line i-1's. Line i-1 and those after it are not
// written yet. Writes the wrapped run, or on failure leaves it unwritten as
// it is, and gives the line to examine next, handing over its bytes and
// tags when one follows.
int32_t WrapRun(WalkState& walk, TStringList::LineOut& out, int32_t i, std::string_view first, const Seen& seen) {
  const TStringList& lines = *walk.document;
  const int32_t count = lines.Count();
  int32_t tagPos = BlockTagPos(first);
  // A place in the bytes is the same place in the text while only ASCII
  // stands in front of it; else the text is read.
  if (!IsAsciiOnly(first.substr(0, static_cast<size_t>(tagPos - 1)))) {
    lines.GetInto(i, walk.line);
    tagPos = BlockTagPos(walk.line);
  }

  const std::string_view above = seen.index == i - 1 ? seen.bytes : lines.GetAscii(i - 1, walk.aboveBytes);
  const std::string_view name = OpenableElementName(above);
  if (name.empty()) {
    // Nothing to open: leave the whole run alone rather than write an
    // unbalanced element, and go on after it.
    walk.showMessage(Text(kWrapFailedMessage));
    for (int32_t k = i + 1; k < count; ++k) {
      const std::string_view next = lines.GetAscii(k, walk.lineBytes[k & 1]);
      const LineTags tags = TagsOf(next);
      if (!tags.blockLine) {
        walk.handed = {k, next, tags};
        return k;
      }
    }
    return count;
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
  KeepUpTo(walk, out, i - 1, seen);
  // The line above loses the '/' of its "/>".
  out.Deleting(i - 1, aboveLength - 1, 1, above);
  MakeAddedLines(walk.added, indent, closingName);
  out.Add(walk.added.after);
  // The line above's bytes may be overwritten from here on.
  int32_t k = i;
  std::string_view line = first;
  for (;;) {
    out.Indented(k, indent + 2, line);
    ++k;
    // A run that reaches the last line simply ends there.
    if (k >= count) break;
    line = lines.GetAscii(k, walk.lineBytes[k & 1]);
    const LineTags tags = TagsOf(line);
    if (!tags.blockLine) {
      walk.handed = {k, line, tags};
      break;
    }
  }
  out.Add(walk.added.afterEnd);
  out.Add(walk.added.closing);
  walk.written = k;
  return k;
}

}  // namespace

void WalkDocument(WalkState& walk, TStringList::LineOut& out) {
  const TStringList& lines = *walk.document;
  const int32_t count = lines.Count();
  walk.insideFigure = false;
  walk.written = 0;
  walk.handed = {};
  // Line 0 is never examined. A line goes out once the line after it is
  // examined, since a wrap there changes it.
  Seen last;
  for (int32_t i = 1; i < count;) {
    Seen seen{i, {}};
    LineTags tags;
    if (walk.handed.index == i) {
      seen.bytes = walk.handed.bytes;
      tags = walk.handed.tags;
    } else {
      seen.bytes = lines.GetAscii(i, walk.lineBytes[i & 1]);
      tags = TagsOf(seen.bytes);
    }
    walk.handed = {};
    if (tags.figureStart) walk.insideFigure = true;
    // A line that both starts and ends a figure leaves the walk outside.
    if (tags.figureEnd) walk.insideFigure = false;
    if (!walk.insideFigure && tags.blockLine) {
      i = WrapRun(walk, out, i, seen.bytes, last);
      last = {};
      continue;
    }
    KeepUpTo(walk, out, i, last);
    last = seen;
    ++i;
  }
  KeepUpTo(walk, out, count, last);
}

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
