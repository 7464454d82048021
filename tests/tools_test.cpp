// lumbrant's walk and its plain twin, in memory and on loaded files.
#include "tools.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_util.h"
#include "tuning.h"

namespace {

using Lines = std::vector<Text>;

// Kept outside the fixture because CatchMessage is a plain function without access to it. The list
// therefore outlives each test and has to be cleared before use.
std::vector<Text> shownMessages;
void CatchMessage(const Text& message) { shownMessages.push_back(message); }

Lines LinesOf(const TStringList& document) {
  Lines lines;
  for (int32_t i = 0; i < document.Count(); ++i) lines.push_back(document.Get(i));
  return lines;
}

// The pieces' characters are all below U+0100, their own bytes in
// Windows-1252.
std::string Latin1FromText(const Text& line) {
  std::string bytes;
  for (char16_t unit : line) bytes.push_back(static_cast<char>(unit));
  return bytes;
}

std::string Utf16LeFromText(const Text& line) {
  std::string bytes;
  for (char16_t unit : line) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// What a save of lines writes.
std::string BytesOf(const Lines& lines) {
  TStringList list;
  for (const Text& line : lines) list.Append(line);
  return SavedBytes(list);
}

// What a save of lines loaded from a UTF-8 file writes: the file's mark, each
// line and CR LF.
std::string Utf8BytesOf(const Lines& lines) {
  std::string bytes = "\xEF\xBB\xBF";
  for (const Text& line : lines) bytes += Utf8FromText(line) + "\r\n";
  return bytes;
}

// What the walk writes for document, walking on walk.
std::string Written(TStringList& document, Tools::WalkState& walk) {
  walk.document = &document;
  return SavedLines(document, [&walk](TStringList::LineOut& out) { Tools::WalkDocument(walk, out); });
}

// What the walk over the loaded file's bytes writes for document.
std::string WrittenFromBytes(TStringList& document, Tools::WalkState& walk) {
  walk.document = &document;
  return SavedByteLines(document, [&walk](TStringList::ByteOut& out) { Tools::WalkBytes(walk, out); });
}

// The walk and its plain twin over the same lines: what the walk writes,
// and the lines the plain walk leaves, with the messages each showed.
class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shownMessages.clear();
    walk_.showMessage = CatchMessage;
  }

  // The walk's document is small in every size, so its lines go out in
  // many batches and pieces.
  void WalkOver(const Lines& lines) {
    TStringList document(line_document::Tuning::Small());
    for (const Text& line : lines) document.Append(line);
    shownMessages.clear();
    written_ = Written(document, walk_);
    messages_ = shownMessages;
    // The walk only reads its document, which has no file's bytes to give.
    EXPECT_EQ(lines, LinesOf(document));
    EXPECT_FALSE(document.LoadedBytesGoOutAsTheyAre());

    // The same lines as a UTF-8 file, walked in its bytes, which never asks
    // for its lines.
    TStringList loaded(line_document::Tuning::Small());
    LoadFromBytesWhenAsked(loaded, Utf8BytesOf(lines));
    shownMessages.clear();
    Tools::WalkState byteWalk;
    byteWalk.showMessage = CatchMessage;
    fromBytes_ = WrittenFromBytes(loaded, byteWalk);
    EXPECT_EQ(messages_, shownMessages);

    TStringList plain;
    for (const Text& line : lines) plain.Append(line);
    Tools::WalkState plainWalk;
    plainWalk.document = &plain;
    plainWalk.showMessage = CatchMessage;
    shownMessages.clear();
    Tools::WalkDocumentLineByLine(plainWalk);
    EXPECT_EQ(messages_, shownMessages);
    plainLines_ = LinesOf(plain);
  }

  // The walks wrote want, and the plain walk left it.
  void ExpectLines(const Lines& want) {
    EXPECT_EQ(BytesOf(want), written_);
    EXPECT_EQ(Utf8BytesOf(want), fromBytes_);
    EXPECT_EQ(want, plainLines_);
  }

  Tools::WalkState walk_;
  std::string written_;
  std::string fromBytes_;
  std::vector<Text> messages_;
  Lines plainLines_;
};

TEST_F(WalkTest, TwoPositionsAndAStopIndentedByTwo) {
  WalkOver({u"<figureLayouts>",
            u"  <figureLayout id=\"7\"/>",
            u"  <position x=\"1\" y=\"2\"/>",
            u"  <position x=\"3\" y=\"4\"/>",
            u"  <stop/>",
            u"  <figureLayout id=\"8\"/>"});
  const Lines want = {u"<figureLayouts>",
                      u"  <figureLayout id=\"7\">",
                      u"    <after>",
                      u"      <position x=\"1\" y=\"2\"/>",
                      u"      <position x=\"3\" y=\"4\"/>",
                      u"      <stop/>",
                      u"    </after>",
                      u"  </figureLayout>",
                      u"  <figureLayout id=\"8\"/>"};
  ExpectLines(want);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(WalkTest, WrappedRuns) {
  struct Case {
    const char* what;
    Lines lines;  // the run starts at index 1
    Lines want;
  };
  const Case cases[] = {
      {"mixed case tags, stop and position lines mixed",
       {u"<FigureLayout id=\"1\"/>", u"<POSITION x=\"1\"/>", u"<Stop/>", u"<Position x=\"2\"/>", u"<x/>"},
       {u"<FigureLayout id=\"1\">", u"  <after>", u"    <POSITION x=\"1\"/>", u"    <Stop/>",
        u"    <Position x=\"2\"/>", u"  </after>", u"</FigureLayout>", u"<x/>"}},
      {"text in front of the tag counts",
       {u"<figureLayout id=\"1\"/>", u"ab<stop/>", u"<a/>"},
       {u"<figureLayout id=\"1\">", u"    <after>", u"      ab<stop/>", u"    </after>", u"  </figureLayout>",
        u"<a/>"}},
      {"a tab in front counts as one",
       {u"\t<figureLayout id=\"1\"/>", u"\t<stop/>", u"\t<a/>"},
       {u"\t<figureLayout id=\"1\">", u"   <after>", u"     <stop/>", u"   </after>", u" </figureLayout>",
        u"\t<a/>"}},
      {"later lines keep no indentation of their own, trailing blanks go",
       {u"<figureLayout id=\"1\"/>", u"<stop/>", u"          <position x=\"1\"/> \t", u"\t<stop/>", u"<a/>"},
       {u"<figureLayout id=\"1\">", u"  <after>", u"    <stop/>", u"    <position x=\"1\"/>", u"    <stop/>",
        u"  </after>", u"</figureLayout>", u"<a/>"}},
      {"position without a space after the name ends the run",
       {u"<figureLayout id=\"1\"/>", u"<stop/>", u"<POSITION>", u"<POSITION/>", u"<POSITION\tx=\"1\"/>"},
       {u"<figureLayout id=\"1\">", u"  <after>", u"    <stop/>", u"  </after>", u"</figureLayout>",
        u"<POSITION>", u"<POSITION/>", u"<POSITION\tx=\"1\"/>"}},
      {"the run reaches the last line",
       {u"<figureLayout id=\"1\"/>", u"  <stop/>", u"  <stop/>"},
       {u"<figureLayout id=\"1\">", u"    <after>", u"      <stop/>", u"      <stop/>", u"    </after>",
        u"  </figureLayout>"}},
      {"closing name keeps the case it is written in",
       {u"<FIGURELAYOUT id=\"1\"/>", u"<stop/>"},
       {u"<FIGURELAYOUT id=\"1\">", u"  <after>", u"    <stop/>", u"  </after>", u"</FIGURELAYOUT>"}},
      {"element without attributes",
       {u"<figureLayout/>", u"<stop/>"},
       {u"<figureLayout>", u"  <after>", u"    <stop/>", u"  </after>", u"</figureLayout>"}},
      {"another element closes with its own name",
       {u"  <marker id=\"1\"/>", u"  <stop/>"},
       {u"  <marker id=\"1\">", u"    <after>", u"      <stop/>", u"    </after>", u"  </marker>"}},
      {"a character beyond ASCII in front of the tag counts as one",
       {u"<figureLayout id=\"1\"/>", u"\u00E9\u20AC<stop/>", u"<a/>"},
       {u"<figureLayout id=\"1\">", u"    <after>", u"      \u00E9\u20AC<stop/>", u"    </after>",
        u"  </figureLayout>", u"<a/>"}},
      {"characters beyond ASCII in the line above and in its name",
       {u"  <\u00E9l\u00E9ment name=\"\u20AC\"/>", u"  <stop/>"},
       {u"  <\u00E9l\u00E9ment name=\"\u20AC\">", u"    <after>", u"      <stop/>", u"    </after>",
        u"  </\u00E9l\u00E9ment>"}},
      {"the last element of the line above is the one opened",
       {u"<a><mark x=\"1\"/>", u"<stop/>"},
       {u"<a><mark x=\"1\">", u"  <after>", u"    <stop/>", u"  </after>", u"</mark>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WalkOver(c.lines);
    ExpectLines(c.want);
    EXPECT_TRUE(messages_.empty());
  }
}

// Element after element of another name and indent: the walk over the
// bytes stops keeping what it adds (in the small sizes after a few wraps)
// and writes the same lines from pieces.
TEST_F(WalkTest, ManyNamesAndIndentsEachCloseTheirOwn) {
  Lines lines = {u"<root>"};
  Lines want = {u"<root>"};
  for (int i = 0; i < 12; ++i) {
    const Text name = u"e" + IntToDecimal(i);
    const Text blanks = RepeatChar(u' ', i % 5);
    lines.insert(lines.end(), {blanks + u"<" + name + u" x=\"1\"/>", blanks + u"<stop/>"});
    want.insert(want.end(), {blanks + u"<" + name + u" x=\"1\">", blanks + u"  <after>", blanks + u"    <stop/>",
                             blanks + u"  </after>", blanks + u"</" + name + u">"});
  }
  WalkOver(lines);
  ExpectLines(want);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(WalkTest, NothingToOpenLeavesTheRunAndSaysSo) {
  struct Case {
    const char* what;
    Text above;
  };
  const Case cases[] = {
      {"line above is a lone slash", u"/"},
      {"line above is empty", u""},
      {"line above is one other character", u">"},
      {"trailing blank after />", u"<figureLayout id=\"1\"/> "},
      {"opening element", u"<figureLayout id=\"1\">"},
      {"already rewritten", u"  <after>"},
      {"end of a tag split over lines", u"     name=\"x\"/>"},
      {"no name after <", u"</>"},
      {"slash not before the final >", u"<figureLayout id=\"1\"/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // After the run the walk goes on with the figure start, inside which
    // the stop line stays too.
    const Lines lines = {u"<root>", c.above, u"<stop/>", u" <position x=\"1\"/>", u"<figure id=\"2\">",
                         u"<a/>", u"<stop/>"};
    WalkOver(lines);
    ExpectLines(lines);
    EXPECT_EQ(Lines{u"something goes wrong"}, messages_);
  }
}

TEST_F(WalkTest, NoBlockLineChangesNothing) {
  const Text notBlock[] = {u"<position/>", u"<POSITION>", u"<position\tx=\"1\"/>", u"<stop />", u"<a/>", u""};
  for (const Text& line : notBlock) {
    SCOPED_TRACE(Utf8FromText(line));
    const Lines lines = {u"<figureLayout id=\"1\"/>", line, u"<figureLayout id=\"2\"/>"};
    WalkOver(lines);
    ExpectLines(lines);
    EXPECT_TRUE(messages_.empty());
  }
}

// The walk over a whole document: a state used before starts afresh, and
// the document's first line is never examined.
TEST_F(WalkTest, WalkOnAnyStateGivesTheSameLines) {
  const Lines input = {u"<figureLayouts>", u"  <figureLayout id=\"7\"/>", u"  <stop/>",
                       u"  <figure id=\"2\">", u"  <a/>", u"  <stop/>", u"  </figure>",
                       u"  <b/>", u"  <position x=\"1\"/>"};
  const Lines want = {u"<figureLayouts>", u"  <figureLayout id=\"7\">", u"    <after>", u"      <stop/>",
                      u"    </after>", u"  </figureLayout>",
                      u"  <figure id=\"2\">", u"  <a/>", u"  <stop/>", u"  </figure>",
                      u"  <b>", u"    <after>", u"      <position x=\"1\"/>", u"    </after>", u"  </b>"};
  WalkOver(input);
  ExpectLines(want);
  walk_.insideFigure = true;
  walk_.written = 5;
  walk_.handed = {3, "  <stop/>", {false, false, true}};
  TStringList document(line_document::Tuning::Small());
  for (const Text& line : input) document.Append(line);
  EXPECT_EQ(BytesOf(want), Written(document, walk_));
  EXPECT_FALSE(walk_.insideFigure);

  const Lines firstLine = {u"<stop/>", u"<a/>"};
  WalkOver(firstLine);
  ExpectLines(firstLine);
  WalkOver({});
  ExpectLines({});
}

// The walk against the same walk written line by line, on generated layouts
// made mostly of the lines that matter: the same bytes and the same
// messages, in memory and loaded from files of every kind the walk meets,
// where lines keep their bytes (UTF-8, ANSI) or are decoded (UTF-16), with
// CR LF breaks or others.
TEST(WalkDocument, SameAsLineByLineOnGeneratedLayouts) {
  const Text pieces[] = {u"<figureLayout id=\"1\"/>", u"  <FigureLayout/>", u"<stop/>", u"  <Stop/> ",
                         u"\t<position x=\"1\"/>", u"<POSITION>", u"<figure id=\"2\">", u"</figure>",
                         u"<Figure id=1/></FIGURE>", u"<a>", u"", u"<marker x=\"\u00E9\"/>",
                         u"\u00E9<stop/>", u"  name=\"x\"/>", u"<after>", u"/", u"<b/>",
                         u"<\u00E9l\u00E9ment/>", u"\u00E9 <position x=\"\u00E9\"/>"};
  struct Walked {
    std::string bytes;
    std::vector<Text> messages;
    bool operator==(const Walked&) const = default;
  };
  // What write, the walk over the lines or over the file's bytes, writes
  // and shows on a fresh state.
  const auto walkedBy = [](std::string (*write)(TStringList&, Tools::WalkState&)) {
    return [write](TStringList& document) {
      shownMessages.clear();
      Tools::WalkState walk;
      walk.showMessage = CatchMessage;
      std::string bytes = write(document, walk);
      return Walked{std::move(bytes), shownMessages};
    };
  };
  const auto fast = walkedBy(Written);
  const auto fromBytes = walkedBy(WrittenFromBytes);
  const auto plain = [](TStringList& document) {
    shownMessages.clear();
    Tools::WalkState walk;
    walk.document = &document;
    walk.showMessage = CatchMessage;
    Tools::WalkDocumentLineByLine(walk);
    return Walked{SavedBytes(document), shownMessages};
  };
  std::mt19937 random(29);
  Lines all;
  for (int round = 0; round < 3000; ++round) {
    Lines input;
    for (size_t n = random() % 16; n > 0; --n) input.push_back(pieces[random() % std::size(pieces)]);
    all.insert(all.end(), input.begin(), input.end());
    TStringList fastList(line_document::Tuning::Small());
    TStringList plainList;
    for (const Text& line : input) {
      fastList.Append(line);
      plainList.Append(line);
    }
    if (fast(fastList) != plain(plainList)) {
      std::string shown;
      for (const Text& line : input) shown.append(1, '[').append(Utf8FromText(line)).append(1, ']');
      FAIL() << "differs on " << shown;
    }
  }
  struct File {
    const char* what;
    std::string mark;
    std::string (*encode)(const Text& line);
    std::string lineBreak;
    bool bytesGoOut;     // whether the walk over its bytes may run
    bool lastBroken = true;  // whether a break follows the last line too
  };
  const auto utf8 = [](const Text& line) { return Utf8FromText(line); };
  const File files[] = {
      {"UTF-8", "\xEF\xBB\xBF", utf8, "\r\n", true},
      {"UTF-8, LF breaks", "\xEF\xBB\xBF", utf8, "\n", true},
      {"ANSI of UTF-8 bytes, CR breaks, none after the last line", "", utf8, "\r", true, false},
      {"ANSI", "", [](const Text& line) { return Latin1FromText(line); }, "\r\n", true},
      {"ANSI, CR LF breaks, none after the last line", "", [](const Text& line) { return Latin1FromText(line); },
       "\r\n", true, false},
      {"ANSI, LF CR breaks: an empty line after each", "", [](const Text& line) { return Latin1FromText(line); },
       "\n\r", true},
      {"UTF-16 LE", "\xFF\xFE", [](const Text& line) { return Utf16LeFromText(line); }, std::string("\r\0\n\0", 4),
       false},
  };
  const std::string folder = MakeScratchFolder("lumbrant_walk");
  for (const File& file : files) {
    SCOPED_TRACE(file.what);
    std::string bytes = file.mark;
    for (const Text& line : all) bytes += file.encode(line) + file.lineBreak;
    if (!file.lastBroken) bytes.resize(bytes.size() - file.lineBreak.size());
    WriteBytes(folder + "/layout.xml", bytes);
    TStringList plainList;
    plainList.LoadFromFile(TextFromUtf8(folder + "/layout.xml"));
    const Walked want = plain(plainList);
    // Small sizes write beside the walk in many batches; the usual ones
    // write this short file on the walk's thread.
    for (bool small : {true, false}) {
      SCOPED_TRACE(small ? "beside" : "on the walk's thread");
      TStringList fastList(small ? line_document::Tuning::Small() : line_document::Tuning());
      fastList.LoadFromFile(TextFromUtf8(folder + "/layout.xml"));
      EXPECT_TRUE(fast(fastList) == want);
      EXPECT_EQ(file.bytesGoOut, fastList.LoadedBytesGoOutAsTheyAre());
      if (file.bytesGoOut) {
        EXPECT_TRUE(fromBytes(fastList) == want);
      }
      // Saved into the file itself, the same bytes, by either walk.
      for (bool bytesWalk : {false, true}) {
        if (bytesWalk && !file.bytesGoOut) continue;
        SCOPED_TRACE(bytesWalk ? "over the file's bytes" : "over the lines");
        fastList.LoadFromFile(TextFromUtf8(folder + "/layout.xml"));
        shownMessages.clear();
        Tools::WalkState walk;
        walk.document = &fastList;
        walk.showMessage = CatchMessage;
        if (bytesWalk) {
          fastList.SaveBytesTo(TextFromUtf8(folder + "/layout.xml"),
                               [&walk](TStringList::ByteOut& out) { Tools::WalkBytes(walk, out); });
        } else {
          fastList.SaveLinesTo(TextFromUtf8(folder + "/layout.xml"),
                               [&walk](TStringList::LineOut& out) { Tools::WalkDocument(walk, out); });
        }
        EXPECT_EQ(want.bytes, ReadBytes(folder + "/layout.xml"));
        EXPECT_EQ(want.messages, shownMessages);
        WriteBytes(folder + "/layout.xml", bytes);
      }
    }
  }
  RemoveScratchFolder(folder);
}

}  // namespace

namespace {

// The walk looks at lines as their ASCII bytes; it must find a tag exactly
// where the text search finds one.
// The rules on a line's ASCII bytes give what they give on its text: here
// one unit per byte, so places agree too.
TEST(ByteRules, AgreeWithTheRulesOnTheText) {
  const std::vector<std::string> fixed = {"  <stop/>", "\t<Position x=\"1\"/>", "<position/>", "<POSITION\tx/>",
                                          "x<figure id=\"2\">", "</Figure>", "<<STOP/>", "<STOP/", "",
                                          "\xE9<stop/>", "<st\xC3\xB6p/>", "<STOP/>\xE9", "  <figureLayout id=\"7\"/>",
                                          "<a><mark x=\"1\"/>", "<\xE9l\xE9ment a=\"1\"/>", "<figure/>  ", "name=\"x\"/>",
                                          "</>", "/", "< />", "<Figure id=1/></FIGURE>", "<FIGURE ID",
                                          "</FIGURE", "<<FIGURE ID=", "</</figure>", "<", "x<", "<figureLayout id=\"1\"/>"};
  // The fixed seed gives the same lines in each run, so a failure can be repeated.
  std::mt19937 random(5);
  // The letters can spell a whole stop tag. FIGURE lacks its E and POSITION its N, so those tags
  // come from the other groups of lines.
  const char alphabet[] = "<>/ STOPstop\xE9IDFGUR=";
  std::vector<std::string> lines = fixed;
  for (int i = 0; i < 3000; ++i) {
    std::string line(random() % 14, ' ');
    // The - 1 leaves out the literal's closing zero byte.
    for (char& byte : line) byte = alphabet[random() % (sizeof alphabet - 1)];
    // A third of the lines end like an empty element, which gives OpenableElementName something to
    // find.
    if (i % 3 == 0) line += "/>";
    lines.push_back(line);
  }
  // Every tag with one of its characters wrong, alone and after the right
  // tag: a near miss neither matches nor undoes a match in front of it.
  for (const std::string tag : {"<FIGURE ID=", "</figure>", "<STOP/>", "<position "}) {
    // Starts at 1 so that the "<" stays and the search gets past the first character before it
    // fails.
    for (size_t k = 1; k < tag.size(); ++k) {
      std::string missed = tag;
      missed[k] = '?';
      lines.push_back(missed);
      lines.push_back(tag + missed);
      // A near miss followed by a tag without its last character: neither part may match, nor may
      // the two together.
      lines.push_back(missed + tag.substr(0, tag.size() - 1));
    }
  }
  // Lines of whole pieces of the tags, so that tags, near misses and tags
  // that overlap come up often.
  const std::vector<std::string> pieces = {"<", "/", "FIGURE", "figure", " ID=", " id", ">", "STOP/>", "stop/",
                                           "POSITION ", "Position", "\xE9", " ", "</"};
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    // Zero to seven pieces: "<", "FIGURE" and " ID=" in a row make a start tag, while " id"
    // without "=" leaves it unfinished.
    for (size_t n = random() % 8; n > 0; --n) line += pieces[random() % pieces.size()];
    lines.push_back(line);
  }
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    Text text;
    // Reading the bytes as unsigned matters: where char is signed, 0xE9 would otherwise widen to
    // 0xFFE9.
    for (unsigned char byte : line) text.push_back(byte);  // one unit per byte, as the ANSI table keeps ASCII
    const Tools::LineTags tags = Tools::TagsOf(line);
    // Places count from 1 and 0 means not found, so "> 0" turns the text search into the yes or no
    // that TagsOf gives.
    EXPECT_EQ(Tools::UpperPos(u"<FIGURE ID=", text) > 0, tags.figureStart);
    EXPECT_EQ(Tools::UpperPos(u"</FIGURE>", text) > 0, tags.figureEnd);
    EXPECT_EQ(Tools::BlockTagPos(text) > 0, tags.blockLine);
    EXPECT_EQ(tags.blockLine, Tools::IsBlockLine(line));
    // Here the places themselves must agree, not just whether a tag was found. This works because
    // the text has one unit for each byte.
    EXPECT_EQ(Tools::BlockTagPos(text), Tools::BlockTagPos(std::string_view(line)));
    const std::string_view name = Tools::OpenableElementName(std::string_view(line));
    // Widened in the same way as the line, so that names with bytes beyond ASCII compare equal. An
    // empty name on both sides means that nothing can be opened.
    Text nameText;
    for (unsigned char byte : name) nameText.push_back(byte);
    EXPECT_EQ(Tools::OpenableElementName(text), nameText);
  }
}

}  // namespace
