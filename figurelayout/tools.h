// Tools: lumbrant's walk and its state.
//
// The walk (WalkDocument) goes through the document once and writes every
// line out as it passes it (TStringList::SaveLinesTo): a line as it is, or,
// for a run of block lines outside a figure, the run wrapped into an
// "after" element. The document is only read. Everything the walk keeps
// from step to step is in the WalkState it is given; there is no state of
// the module's own. What a line is tested for, and what a wrap writes, is
// in tags.h; WalkBytes is the same walk over the loaded file's bytes
// (TStringList::SaveBytesTo), for a UTF-8 or ANSI file, and
// WalkDocumentLineByLine the same walk written the plain way, which edits
// the document.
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

// WalkState: what one walk keeps while it goes through one document. A
// state with its document set is ready for a walk; a walk starts afresh on
// a state used before.
struct WalkState {
  // The figure layout file being rewritten; only the plain walk changes it.
  TStringList* document = nullptr;
  // Whether the walk is between a figure start and its end.
  bool insideFigure = false;
  // The plain walk's line being examined.
  int32_t currentIndex = 0;
  // Where the wrap's message goes; a test catches it here.
  void (*showMessage)(const Text& message) = ShowToolMessage;

  // The rest belongs to WalkDocument and only saves work from step to step.
  //
  // The lines before written have gone out.
  int32_t written = 0;
  // The wrap reads the line after a run to find the run's end, and the walk
  // examines that line next: its bytes and tags are handed over rather than
  // read and found twice. Only the walk takes them, at the very next step.
  struct HandedLine {
    int32_t index = -1;
    std::string_view bytes;
    LineTags tags;
  };
  HandedLine handed;
  // The three lines a wrap adds. Figures in a row mostly share the indent
  // and the element's name, and then the lines made for the last one serve.
  struct AddedLines {
    int32_t indent = -1;
    Text name;
    Text after;
    Text afterEnd;
    Text closing;
  };
  AddedLines added;
  // The same lines as bytes with their CR LF, for WalkBytes: before the
  // run the end of the line above and the opening line, after it the two
  // closing lines.
  struct AddedBytes {
    size_t indent = 0;
    std::string name;
    std::string before;
    std::string after;
  };
  AddedBytes addedBytes;
  // The walk looks at every line as its ASCII bytes (TStringList::GetAscii),
  // a line of even index in lineBytes[0], of odd index in lineBytes[1], so
  // the line above stays readable beside the line examined; it reads a line
  // as text only where a block starts. The buffers keep their capacity.
  std::string lineBytes[2];
  std::string aboveBytes;
  Text line;
  Text above;
  Text closingName;
};

// WalkDocument(walk, out)
//
// The walk over walk.document, writing each line through out in order.
// Every line from line 1 on is examined: a figure start puts the walk
// inside a figure and a figure end (on the same line too) outside it, and
// outside a figure a block line starts a run of block lines, which is
// wrapped into the self-closing element on the line above: with c the
// number of code units in front of the first block line's tag (a tab
// counts as one), the line above and the run go out as
//
//   line above       its "/" before the final ">" removed
//   c + 2 spaces     <after>
//   c + 4 spaces     each block line, trimmed, in order
//   c + 2 spaces     </after>
//   c spaces         </name>, name as the line above writes it
//
// The run ends at the first line that is no block line, or at the end of
// the document; the line after it is examined next. Every other line goes
// out as it is.
//
// When the line above has no element to open (OpenableElementName is empty)
// walk.showMessage shows kWrapFailedMessage and the whole run goes out as
// it is; this is also what a second run over lumbrant's own output meets.
// Starts outside a figure at line 0, whatever walk held before.
void WalkDocument(WalkState& walk, TStringList::LineOut& out);

// WalkBytes(walk, out)
//
// WalkDocument over the bytes of the file walk.document was loaded from
// (TStringList::SaveBytesTo), where TStringList::LoadedBytesGoOutAsTheyAre:
// the same lines written, the same messages shown, but each line found
// and looked at in the file's bytes and handed to the save by where its
// bytes lie, lines kept as they are as stretches of the file. Reads only
// showMessage of walk, and keeps the added lines in walk.addedBytes;
// leaves insideFigure as WalkDocument does.
void WalkBytes(WalkState& walk, TStringList::ByteOut& out);

// WalkDocumentLineByLine(walk)
//
// The same walk written the plain way, on walk.document itself: every line
// read as text and tested with UpperPos, every re-indented line deleted and
// inserted anew, nothing handed from step to step. Leaves walk.document
// holding the lines WalkDocument writes and shows the same messages; the
// reference the walk is checked against.
void WalkDocumentLineByLine(WalkState& walk);

}  // namespace Tools
