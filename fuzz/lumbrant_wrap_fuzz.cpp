// lumbrant's walk (Tools::WalkDocument, which writes each line as it passes
// it) on a document in memory, against the same rules read step by step
// beside it on the document itself (Tools::WalkDocumentLineByLine):
//   - a run of stop and position lines outside a figure moves into an
//     "after" element inside the self-closing element above it; the closing
//     line names that element as the line above writes it;
//   - a run under a line that does not end in "/>", or names no element,
//     stays as it is, with the message shown once for it;
//   - a run that reaches the last line is wrapped all the same;
//   - the line right after a wrapped run is examined.
// Then: nothing raises, the walk writes the bytes a save of the plain walk's
// lines writes, and a second walk over the result changes nothing (unless a
// line holds "//>", see below). The same lines loaded from a file give the
// same walk, and the written result loads as those lines; the walk over
// that file's bytes (Tools::WalkBytes) writes the same bytes as well.
#include <string>
#include <vector>

#include "failures.h"
#include "fuzz_util.h"
#include "string_list.h"
#include "text.h"
#include "tools.h"
#include "tuning.h"

namespace {

int messages = 0;
void CountMessage(const Text& message) {
  FUZZ_CHECK(message == u"something goes wrong", fuzz::Describe(message));
  ++messages;
}

struct Walked {
  std::vector<Text> lines;
  std::string bytes;
  int messages = 0;
};

// Saved bytes shown as texts: each byte one unit.
Text AsUnits(const std::string& bytes) {
  Text units;
  for (unsigned char byte : bytes) units.push_back(byte);
  return units;
}

std::vector<Text> LinesOf(const TStringList& document) {
  std::vector<Text> lines;
  for (int32_t i = 0; i < document.Count(); ++i) lines.push_back(document.Get(i));
  return lines;
}

// The same lines walked the plain way (Tools::WalkDocumentLineByLine).
Walked LineByLineWalk(const std::vector<Text>& input) {
  TStringList document;
  for (const Text& line : input) document.Append(line);
  Tools::WalkState walk;
  walk.document = &document;
  walk.showMessage = CountMessage;
  messages = 0;
  Tools::WalkDocumentLineByLine(walk);
  return {LinesOf(document), SavedBytes(document), messages};
}

// lumbrant's walk over the whole document, on a fresh state: what it writes.
std::string Walk(TStringList& document) {
  Tools::WalkState walk;
  walk.document = &document;
  walk.showMessage = CountMessage;
  return SavedLines(document, [&walk](TStringList::LineOut& out) { Tools::WalkDocument(walk, out); });
}

}  // namespace

// The frame's start-up, which the message hook links in, names the program's
// body; this target has none.
void ToolMain() {}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::HideDisplay();
  return 0;
}

// Walks document and checks the bytes and messages against want; gives the
// bytes.
std::string WalkAndCheck(TStringList& document, const Walked& want) {
  messages = 0;
  std::string written;
  try {
    written = Walk(document);
  } catch (const Exception& failure) {
    FUZZ_CHECK(false, std::string("the walk raised ") + failure.ClassName() + ": " +
                          fuzz::Describe(failure.Message()));
  }
  FUZZ_CHECK(written == want.bytes, AsUnits(want.bytes), AsUnits(written));
  FUZZ_CHECK(messages == want.messages,
             "want " + std::to_string(want.messages) + " messages, got " + std::to_string(messages));
  return written;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<Text> input = fuzz::LinesFromInput(data, size);
  // Small sizes, so the lines go out in many batches and pieces.
  TStringList document(line_document::Tuning::Small());
  for (const Text& line : input) document.Append(line);
  const Walked want = LineByLineWalk(input);
  const std::string once = WalkAndCheck(document, want);
  FUZZ_CHECK(LinesOf(document) == input, input, LinesOf(document));

  // The same lines loaded from a UTF-8 file, where a line keeps its bytes in
  // the file and goes out as them, and the result written into that file
  // and loaded again. (A file cannot hold a CR inside a line, nor a lone
  // surrogate.)
  bool fileable = true;
  for (const Text& line : input) {
    for (char16_t unit : line) fileable = fileable && unit != u'\r' && (unit < 0xD800 || unit > 0xDFFF);
  }
  if (fileable) {
    std::string bytes = "\xEF\xBB\xBF";
    for (const Text& line : input) bytes += Utf8FromText(line) + "\r\n";
    const std::string path = fuzz::ScratchFolder("lumbrant_wrap") + "/layout.xml";
    fuzz::WriteFileBytes(path, bytes);
    TStringList fromFile(line_document::Tuning::Small());
    fromFile.LoadFromFile(TextFromUtf8(path));
    // The plain walk's lines as a UTF-8 file saves them.
    Walked fromUtf8 = want;
    fromUtf8.bytes = "\xEF\xBB\xBF";
    for (const Text& line : want.lines) fromUtf8.bytes += Utf8FromText(line) + "\r\n";
    WalkAndCheck(fromFile, fromUtf8);
    messages = 0;
    Tools::WalkState byteWalk;
    byteWalk.showMessage = CountMessage;
    const std::string fromBytes =
        SavedByteLines(fromFile, [&byteWalk](TStringList::ByteOut& out) { Tools::WalkBytes(byteWalk, out); });
    FUZZ_CHECK(fromBytes == fromUtf8.bytes, AsUnits(fromUtf8.bytes), AsUnits(fromBytes));
    FUZZ_CHECK(messages == fromUtf8.messages,
               "want " + std::to_string(fromUtf8.messages) + " messages, got " + std::to_string(messages));
    Tools::WalkState walk;
    walk.document = &fromFile;
    walk.showMessage = CountMessage;
    fromFile.SaveLinesTo(TextFromUtf8(path),
                         [&walk](TStringList::LineOut& out) { Tools::WalkDocument(walk, out); });
    fromFile.LoadFromFile(TextFromUtf8(path));
    FUZZ_CHECK(LinesOf(fromFile) == want.lines, want.lines, LinesOf(fromFile));
  }

  // Opening <stop//> above a block would make it a stop line of its own, so
  // such (ill-formed) input may change again; everything else must not.
  bool reopens = false;
  for (const Text& line : input) reopens = reopens || line.find(u"//>") != Text::npos;
  if (!reopens) {
    TStringList result(line_document::Tuning::Small());
    for (const Text& line : want.lines) result.Append(line);
    const std::string twice = Walk(result);
    FUZZ_CHECK(twice == once, AsUnits(once), AsUnits(twice));
  }
  return 0;
}
