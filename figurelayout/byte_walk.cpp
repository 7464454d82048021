// WalkBytes: lumbrant's walk over the loaded file's bytes themselves, for a
// file whose ASCII is its own bytes (tools.h). Each line is found and looked
// at for its tags in one pass, and handed to the save by where its bytes
// lie: lines kept as they are, one after the other with CR LF breaks, as one
// stretch of the file; a re-indented line as its blanks and trimmed bytes;
// the lines a wrap adds as bytes made once. The save's thread copies them.
#include <initializer_list>
#include <string>
#include <string_view>

#include "byte_scan.h"
#include "tools.h"

namespace Tools {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// One line of the content: its bytes [start, end), the next line from next
// on (after its break, if it has one).
struct Line {
  const char* start;
  const char* end;
  const char* next;

  std::string_view Bytes() const { return {start, static_cast<size_t>(end - start)}; }
  bool EndsInCrLf() const { return next - end == 2 && end[0] == '\r' && end[1] == '\n'; }
};

// The line that starts at at, before end (a CR, an LF or a CR LF ends it),
// and its tags (TagsOf), found in one pass over its bytes.
[[gnu::always_inline]] inline Line LineAt(const char* at, const char* end, LineTags& tags) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(at);
  const size_t size = static_cast<size_t>(end - at);
  tags = {};
  const char* lineEnd = at + byte_scan::FindByteBreakSeeing(bytes, 0, size, '<', [&](size_t open) {
    if (open + 1 < size) TagsAt(std::string_view(at + open, size - open), tags);
  });
  const char* next = lineEnd;
  if (next < end && *next == '\r') ++next;
  if (next < end && *next == '\n') ++next;
  return {at, lineEnd, next};
}

// The output: lines kept as they are gather into one stretch of the file,
// which goes out before any other line; every line ends in CR LF.
class Writer {
 public:
  explicit Writer(TStringList::ByteOut& out) : out_(out) {}

  void Keep(const Line& line) {
    if (line.start != keptTo_) {
      Flush();
      keptFrom_ = line.start;
    }
    if (line.EndsInCrLf()) {
      keptTo_ = line.next;
      return;
    }
    keptTo_ = line.end;
    Flush();
    out_.AddLasting(0, kCrLf);
  }
  // Bytes of the file in front of what follows.
  void KeepPart(const char* from, const char* to) {
    Flush();
    out_.Keep({from, static_cast<size_t>(to - from)});
  }
  void Indented(size_t spaces, std::string_view bytes) {
    Flush();
    out_.Indented(spaces, bytes);
  }
  bool TryAdd(std::string_view bytes) {
    Flush();
    return out_.TryAdd(bytes);
  }
  void AddLasting(size_t spaces, std::string_view bytes) {
    Flush();
    out_.AddLasting(spaces, bytes);
  }
  void Flush() {
    if (keptFrom_ != keptTo_) out_.Keep({keptFrom_, static_cast<size_t>(keptTo_ - keptFrom_)});
    keptFrom_ = keptTo_ = nullptr;
  }

 private:
  TStringList::ByteOut& out_;
  const char* keptFrom_ = nullptr;
  const char* keptTo_ = nullptr;
};

// spaces blanks, then the parts, then CR LF, in line.
void MakeLine(std::string& line, size_t spaces, std::initializer_list<std::string_view> parts) {
  line.assign(spaces, ' ');
  for (std::string_view part : parts) line.append(part);
  line.append(kCrLf);
}

// What a wrap at indent into an element called name writes around the
// run: the line above's end from its '/' on, which keeps only the '>', and
// the opening line; the closing lines. Made afresh only when the last
// wrap's do not serve; each goes to the save as one piece.
void MakeAddedLines(WalkState::AddedBytes& lines, size_t indent, std::string_view name) {
  if (indent == lines.indent && name == lines.name && !lines.before.empty()) return;
  lines.indent = indent;
  lines.name.assign(name);
  std::string line;
  MakeLine(lines.before, 0, {kClosingEnd.Bytes()});
  MakeLine(line, indent, {kAfterOpen.Bytes()});
  lines.before += line;
  MakeLine(lines.after, indent, {kAfterClose.Bytes()});
  MakeLine(line, indent - 2, {kClosingStart.Bytes(), name, kClosingEnd.Bytes()});
  lines.after += line;
}

// What a wrap writes, in lasting pieces (its lines with their CR LF).
struct WrapPieces {
  std::string closingEnd = std::string(kClosingEnd.Bytes()) + std::string(kCrLf);
  std::string afterOpen = std::string(kAfterOpen.Bytes()) + std::string(kCrLf);
  std::string afterClose = std::string(kAfterClose.Bytes()) + std::string(kCrLf);
};
const WrapPieces& Pieces() {
  static const WrapPieces pieces;
  return pieces;
}

// The line after a run of block lines, which the walk examines next.
struct After {
  bool found = false;
  Line line{};
  LineTags tags;
};

// The run of block lines from first on, outside a figure, under above;
// neither is written yet. Writes them, wrapped, or as they are when above
// names no element to open, and gives the line after the run.
After WrapRun(WalkState& walk, TStringList::ByteOut& out, Writer& writer, const Line& above, const Line& first,
              const char* end) {
  After after;
  const auto endOfRun = [&](const Line& line) {
    if (line.next >= end) return true;
    after.line = LineAt(line.next, end, after.tags);
    after.found = !after.tags.blockLine;
    return after.found;
  };
  const std::string_view firstBytes = first.Bytes();
  int32_t tagPos = BlockTagPos(firstBytes);
  // A place in the bytes is the same place in the text while only ASCII
  // stands in front of it; else the text is read.
  if (!IsAsciiOnly(firstBytes.substr(0, static_cast<size_t>(tagPos - 1)))) {
    tagPos = BlockTagPos(TextView(out.Decoded(firstBytes)));
  }
  const std::string_view name = OpenableElementName(above.Bytes());
  if (name.empty()) {
    // Nothing to open: leave the whole run alone and go on after it.
    walk.showMessage(Text(kWrapFailedMessage));
    writer.Keep(above);
    for (Line line = first;; line = after.line) {
      writer.Keep(line);
      if (endOfRun(line)) return after;
    }
  }
  // The name's bytes are its text in the save's encoding, as the file's
  // are; the line above loses the '/' of its "/>".
  const size_t indent = static_cast<size_t>(tagPos - 1) + 2;
  // What the wrap adds goes as the two pieces made for it, or, once the
  // save keeps enough bytes (names that change from figure to figure),
  // in pieces of literals and of the line above.
  MakeAddedLines(walk.addedBytes, indent, name);
  const WrapPieces& pieces = Pieces();
  writer.KeepPart(above.start, above.end - 2);
  if (!writer.TryAdd(walk.addedBytes.before)) {
    writer.AddLasting(0, pieces.closingEnd);
    writer.AddLasting(indent, pieces.afterOpen);
  }
  for (Line line = first;; line = after.line) {
    writer.Indented(indent + 2, TrimmedAscii(line.Bytes()));
    if (endOfRun(line)) break;
  }
  if (!writer.TryAdd(walk.addedBytes.after)) {
    writer.AddLasting(indent, pieces.afterClose);
    writer.AddLasting(indent - 2, kClosingStart.Bytes());
    writer.KeepPart(name.data(), name.data() + name.size());
    writer.AddLasting(0, pieces.closingEnd);
  }
  return after;
}

}  // namespace

void WalkBytes(WalkState& walk, TStringList::ByteOut& out) {
  walk.insideFigure = false;
  const std::string_view content = out.Content();
  const char* const end = content.data() + content.size();
  Writer writer(out);
  if (content.empty()) return;
  // Line 0 is never examined. A line goes out once the line after it is
  // examined, since a wrap there changes it; after a wrap the line above
  // has gone out.
  LineTags tags;
  Line above = LineAt(content.data(), end, tags);
  bool aboveHeld = true;
  After handed;
  for (const char* at = above.next; handed.found || at < end;) {
    Line line;
    if (handed.found) {
      line = handed.line;
      tags = handed.tags;
    } else {
      line = LineAt(at, end, tags);
    }
    handed.found = false;
    at = line.next;
    if (tags.figureStart) walk.insideFigure = true;
    // A line that both starts and ends a figure leaves the walk outside.
    if (tags.figureEnd) walk.insideFigure = false;
    if (!walk.insideFigure && tags.blockLine) {
      handed = WrapRun(walk, out, writer, above, line, end);
      aboveHeld = false;
      if (!handed.found) break;
      continue;
    }
    if (aboveHeld) writer.Keep(above);
    above = line;
    aboveHeld = true;
  }
  if (aboveHeld) writer.Keep(above);
  writer.Flush();
}

}  // namespace Tools
