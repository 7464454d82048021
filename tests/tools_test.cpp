// The position block wrapper, in memory.
#include "tools.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using Lines = std::vector<Text>;

std::vector<Text> shownMessages;
void CatchMessage(const Text& message) { shownMessages.push_back(message); }

class WrapPositionBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shownMessages.clear();
    walk_.document = &document_;
    walk_.showMessage = CatchMessage;
  }

  // Loads lines into the document and calls the wrapper at index.
  void WrapAt(const Lines& lines, int32_t index) {
    document_.Clear();
    for (const Text& line : lines) document_.Append(line);
    walk_.currentIndex = index;
    Tools::WrapPositionBlock(walk_);
  }

  Lines DocumentLines() const {
    Lines lines;
    for (int32_t i = 0; i < document_.Count(); ++i) lines.push_back(document_.Get(i));
    return lines;
  }

  TStringList document_;
  Tools::WalkState walk_;
};

TEST_F(WrapPositionBlockTest, TwoPositionsAndAStopIndentedByTwo) {
  WrapAt({u"<figureLayouts>",
          u"  <figureLayout id=\"7\"/>",
          u"  <position x=\"1\" y=\"2\"/>",
          u"  <position x=\"3\" y=\"4\"/>",
          u"  <stop/>",
          u"  <figureLayout id=\"8\"/>"},
         2);
  const Lines want = {u"<figureLayouts>",
                      u"  <figureLayout id=\"7\">",
                      u"    <after>",
                      u"      <position x=\"1\" y=\"2\"/>",
                      u"      <position x=\"3\" y=\"4\"/>",
                      u"      <stop/>",
                      u"    </after>",
                      u"  </figureLayout>",
                      u"  <figureLayout id=\"8\"/>"};
  EXPECT_EQ(want, DocumentLines());
  // On the closing line: the walk's next step looks at the line after it.
  EXPECT_EQ(7, walk_.currentIndex);
  EXPECT_TRUE(shownMessages.empty());
}

TEST_F(WrapPositionBlockTest, WrappedRuns) {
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
    shownMessages.clear();
    WrapAt(c.lines, 1);
    EXPECT_EQ(c.want, DocumentLines());
    // On the closing line, the line after "</after>".
    int32_t closing = 0;
    while (c.want[closing].find(u"</after>") == Text::npos) ++closing;
    EXPECT_EQ(closing + 1, walk_.currentIndex);
    EXPECT_TRUE(shownMessages.empty());
  }
}

TEST_F(WrapPositionBlockTest, NothingToOpenLeavesTheRunAndSaysSo) {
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
    shownMessages.clear();
    const Lines lines = {u"<root>", c.above, u"<stop/>", u" <position x=\"1\"/>", u"<figure id=\"2\">"};
    WrapAt(lines, 2);
    EXPECT_EQ(lines, DocumentLines());
    EXPECT_EQ(Lines{u"something goes wrong"}, shownMessages);
    // On the run's last line, so the walk goes on with the figure start.
    EXPECT_EQ(3, walk_.currentIndex);
  }
}

TEST_F(WrapPositionBlockTest, NoBlockLineChangesNothing) {
  const Text notBlock[] = {u"<position/>", u"<POSITION>", u"<position\tx=\"1\"/>", u"<stop />", u"<a/>", u""};
  for (const Text& line : notBlock) {
    SCOPED_TRACE(Utf8FromText(line));
    shownMessages.clear();
    const Lines lines = {u"<figureLayout id=\"1\"/>", line, u"<stop/>"};
    WrapAt(lines, 1);
    EXPECT_EQ(lines, DocumentLines());
    EXPECT_EQ(1, walk_.currentIndex);
    EXPECT_TRUE(shownMessages.empty());
  }
}

TEST_F(WrapPositionBlockTest, IndexOutsideTheDocumentFails) {
  document_.Clear();
  document_.Append(u"<a/>");
  walk_.currentIndex = 1;
  EXPECT_THROW(Tools::WrapPositionBlock(walk_), EStringListError);
}

// The walk over a whole document, on a fresh state and on the module's own
// state that the program uses; a state used before starts afresh.
TEST_F(WrapPositionBlockTest, WalkOnAnyStateGivesTheSameLines) {
  const Lines input = {u"<figureLayouts>", u"  <figureLayout id=\"7\"/>", u"  <stop/>",
                       u"  <figure id=\"2\">", u"  <a/>", u"  <stop/>", u"  </figure>",
                       u"  <b/>", u"  <position x=\"1\"/>"};
  const Lines want = {u"<figureLayouts>", u"  <figureLayout id=\"7\">", u"    <after>", u"      <stop/>",
                      u"    </after>", u"  </figureLayout>",
                      u"  <figure id=\"2\">", u"  <a/>", u"  <stop/>", u"  </figure>",
                      u"  <b>", u"    <after>", u"      <position x=\"1\"/>", u"    </after>", u"  </b>"};
  auto load = [&] {
    document_.Clear();
    for (const Text& line : input) document_.Append(line);
  };
  load();
  walk_.insideFigure = true;
  walk_.currentIndex = 5;
  Tools::WalkDocument(walk_);
  EXPECT_EQ(want, DocumentLines());
  EXPECT_FALSE(walk_.insideFigure);

  load();
  Tools::state.document = &document_;
  Tools::state.showMessage = CatchMessage;
  Tools::WalkDocument();
  EXPECT_EQ(want, DocumentLines());
  // The wrapper without arguments works at the module's index too: the line
  // above the wrapped position line opens nothing.
  Tools::state.currentIndex = 12;
  Tools::WrapPositionBlock();
  EXPECT_EQ(want, DocumentLines());
  EXPECT_EQ(12, Tools::state.currentIndex);
  EXPECT_EQ(Lines{u"something goes wrong"}, shownMessages);
  Tools::state = Tools::WalkState();
}

// The walk against the same walk written line by line, on generated layouts
// made mostly of the lines that matter: the same lines and the same messages,
// in memory and loaded from a UTF-8 file, where lines keep their bytes.
TEST(WalkDocument, SameAsLineByLineOnGeneratedLayouts) {
  const Text pieces[] = {u"<figureLayout id=\"1\"/>", u"  <FigureLayout/>", u"<stop/>", u"  <Stop/> ",
                         u"\t<position x=\"1\"/>", u"<POSITION>", u"<figure id=\"2\">", u"</figure>",
                         u"<Figure id=1/></FIGURE>", u"<a>", u"", u"<marker x=\"\u00E9\"/>",
                         u"\u00E9<stop/>", u"  name=\"x\"/>", u"<after>", u"/", u"<b/>"};
  struct Walked {
    Lines lines;
    std::vector<Text> messages;
    bool operator==(const Walked&) const = default;
  };
  const auto walked = [](TStringList& document, void (*walk)(Tools::WalkState&)) {
    shownMessages.clear();
    Tools::WalkState state;
    state.document = &document;
    state.showMessage = CatchMessage;
    walk(state);
    Walked result{{}, shownMessages};
    for (int32_t i = 0; i < document.Count(); ++i) result.lines.push_back(document.Get(i));
    return result;
  };
  std::mt19937 random(29);
  Lines all;
  for (int round = 0; round < 3000; ++round) {
    Lines input;
    for (size_t n = random() % 16; n > 0; --n) input.push_back(pieces[random() % std::size(pieces)]);
    all.insert(all.end(), input.begin(), input.end());
    TStringList fast;
    TStringList plain;
    for (const Text& line : input) {
      fast.Append(line);
      plain.Append(line);
    }
    const Walked want = walked(plain, Tools::WalkDocumentLineByLine);
    if (walked(fast, Tools::WalkDocument) != want) {
      std::string shown;
      for (const Text& line : input) shown.append(1, '[').append(Utf8FromText(line)).append(1, ']');
      FAIL() << "differs on " << shown;
    }
  }
  const std::string folder = MakeScratchFolder("lumbrant_walk");
  std::string bytes;
  for (const Text& line : all) bytes += Utf8FromText(line) + "\r\n";
  WriteBytes(folder + "/layout.xml", bytes);
  TStringList fast;
  TStringList plain;
  fast.LoadFromFile(TextFromUtf8(folder + "/layout.xml"));
  plain.LoadFromFile(TextFromUtf8(folder + "/layout.xml"));
  EXPECT_TRUE(walked(fast, Tools::WalkDocument) == walked(plain, Tools::WalkDocumentLineByLine));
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
  std::mt19937 random(5);
  const char alphabet[] = "<>/ STOPstop\xE9IDFGUR=";
  std::vector<std::string> lines = fixed;
  for (int i = 0; i < 3000; ++i) {
    std::string line(random() % 14, ' ');
    for (char& byte : line) byte = alphabet[random() % (sizeof alphabet - 1)];
    if (i % 3 == 0) line += "/>";
    lines.push_back(line);
  }
  // Every tag with one of its characters wrong, alone and after the right
  // tag: a near miss neither matches nor undoes a match in front of it.
  for (const std::string tag : {"<FIGURE ID=", "</figure>", "<STOP/>", "<position "}) {
    for (size_t k = 1; k < tag.size(); ++k) {
      std::string missed = tag;
      missed[k] = '?';
      lines.push_back(missed);
      lines.push_back(tag + missed);
      lines.push_back(missed + tag.substr(0, tag.size() - 1));
    }
  }
  // Lines of whole pieces of the tags, so that tags, near misses and tags
  // that overlap come up often.
  const std::vector<std::string> pieces = {"<", "/", "FIGURE", "figure", " ID=", " id", ">", "STOP/>", "stop/",
                                           "POSITION ", "Position", "\xE9", " ", "</"};
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    for (size_t n = random() % 8; n > 0; --n) line += pieces[random() % pieces.size()];
    lines.push_back(line);
  }
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    Text text;
    for (unsigned char byte : line) text.push_back(byte);  // one unit per byte, as the ANSI table keeps ASCII
    const Tools::LineTags tags = Tools::TagsOf(line);
    EXPECT_EQ(Tools::UpperPos(u"<FIGURE ID=", text) > 0, tags.figureStart);
    EXPECT_EQ(Tools::UpperPos(u"</FIGURE>", text) > 0, tags.figureEnd);
    EXPECT_EQ(Tools::BlockTagPos(text) > 0, tags.blockLine);
    EXPECT_EQ(tags.blockLine, Tools::IsBlockLine(line));
    EXPECT_EQ(Tools::BlockTagPos(text), Tools::BlockTagPos(std::string_view(line)));
    const std::string_view name = Tools::OpenableElementName(std::string_view(line));
    Text nameText;
    for (unsigned char byte : name) nameText.push_back(byte);
    EXPECT_EQ(Tools::OpenableElementName(text), nameText);
  }
}

}  // namespace
