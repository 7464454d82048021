// Tools: lumbrant's walk state and the position block wrapper.
//
// The walk (WalkDocument) goes through the document with currentIndex and
// calls WrapPositionBlock for block lines outside a figure; the wrapper reads
// and advances the same index, so both work on one WalkState. The module
// holds one for the program's run (state), over which the forms without
// arguments work. What a line is tested for, and what a wrap writes, is in
// tags.h; WalkDocumentLineByLine is the same walk written the plain way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "string_list.h"
#include "tags.h"
#include "text.h"
#include "tool_frame.h"

namespace Tools {

inline constexpr char16_t kWrapFailedMessage[] = u"something goes wrong";

// WalkState: what the walk and the wrapper share while they go through one
// document. A fresh state with its document set is ready for either.
struct WalkState {
  // The figure layout file being rewritten.
  TStringList* document = nullptr;
  // The line being examined.
  int32_t currentIndex = 0;
  // Kept by the walk: whether it is between a figure start and its end.
  bool insideFigure = false;
  // Where the wrapper's message goes; a test catches it here.
  void (*showMessage)(const Text& message) = ShowToolMessage;

  // The rest only saves work from step to step.
  //
  // The wrapper reads the line after a run to find the run's end, and the
  // walk examines that line next: its tags are handed over rather than found
  // twice. Only the walk takes them, at the very next step.
  struct HandedTags {
    int32_t index = -1;
    LineTags tags;
  };
  HandedTags handed;
  // The three lines a wrap inserts. Figures in a row mostly share the indent
  // and the element's name, and then the lines made for the last one serve.
  struct InsertedLines {
    int32_t indent = -1;
    Text name;
    Text after;
    Text afterEnd;
    Text closing;
  };
  InsertedLines inserted;
  // The wrapper looks at every line outside a figure as its ASCII bytes, and
  // reads a line as text only where a block starts. These buffers keep their
  // capacity from block to block.
  std::string lineBytes;
  std::string aboveBytes;
  Text line;
  Text above;
  Text closingName;
};

// The module's state for the program's run; main.cpp gives it the document.
extern WalkState state;

// WrapPositionBlock(walk)
//
// Examines line walk.currentIndex (at least 1) of walk.document. When it is
// a block line, the run of block lines starting there moves into a new
// "after" element inside the self-closing element on the line above, which
// becomes an opening element and is closed after the run. With c the number
// of code units in front of the first block line's tag (a tab counts as one):
//
//   line above       its "/" before the final ">" removed
//   c + 2 spaces     <after>
//   c + 4 spaces     each block line, trimmed, in order
//   c + 2 spaces     </after>
//   c spaces         </name>, name as the line above writes it
//
// The run ends at the first line that is no block line, or at the end of the
// document. walk.currentIndex is left on the last line written or passed
// over, so the walk's next step examines the line right after the block.
//
// When the line above has no element to open (OpenableElementName is empty)
// walk.showMessage shows kWrapFailedMessage and the whole run stays as it is;
// this is also what a second run over lumbrant's own output meets.
//
// Not a block line: nothing changes. Raises EStringListError only for a
// currentIndex outside 1..Count()-1.
void WrapPositionBlock(WalkState& walk);
// WrapPositionBlock(state).
void WrapPositionBlock();

// WalkDocument(walk)
//
// The walk over the whole document: every line from line 1 on is examined;
// a figure start puts the walk inside a figure and a figure end (on the same
// line too) outside it, and outside a figure a block line has its run
// wrapped (WrapPositionBlock). The count is read afresh on every step, as
// the wrapper inserts lines. Starts outside a figure at line 0, whatever
// walk held before. Settles the lines before each examined one
// (TStringList::Settle): the wrapper changes nothing above the line above
// the one it is called at, so a save beside the walk may write them.
void WalkDocument(WalkState& walk);
// WalkDocument(state).
void WalkDocument();

// WalkDocumentLineByLine(walk)
//
// The same walk and wrapper written the plain way: every line read as text
// and tested with UpperPos, every re-indented line deleted and inserted anew,
// nothing handed from step to step or settled. Leaves walk.document as
// WalkDocument does and shows the same messages; the reference the walk is
// checked against.
void WalkDocumentLineByLine(WalkState& walk);

}  // namespace Tools
