// lumbrant as a program: figure tracking, saving, settings, messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// The lines joined, each followed by CR LF.
std::string CrLf(std::initializer_list<const char*> lines) {
  // The last line gets its break too, and an empty list gives an empty string.
  std::string bytes;
  for (const char* line : lines) bytes += std::string(line) + "\r\n";
  return bytes;
}

// Latin-1 bytes as UTF-16 LE, the mark "\xFF\xFE" given as its two bytes.
std::string Utf16Le(const std::string& latin1) {
  // The mark passes through unchanged; each later byte gets a zero high byte, because a Latin-1
  // value is also its UTF-16 unit: E9 becomes E9 00.
  std::string bytes = latin1.substr(0, 2);
  for (size_t k = 2; k < latin1.size(); ++k) bytes += std::string(1, latin1[k]) + '\0';
  return bytes;
}

// Expected on stderr once for each block that cannot be wrapped, so tests join as many copies as
// they expect blocks left alone.
const std::string kWrapFailed = "something goes wrong\n";

// Each test gets its own scratch folder holding a copy of the program, its settings file and its
// input, so runs that rewrite the input or change settings cannot affect one another.
class LumbrantRun : public ::testing::Test {
 protected:
  // The folder must exist before the program is copied into it. input_ is only a path here: a test
  // that needs the file writes or copies it first.
  void SetUp() override {
    folder_ = MakeScratchFolder("lumbrant");
    program_ = CopyProgram(ToolProgram("lumbrant"), folder_);
    input_ = folder_ + "/LAYOUT.XML";
  }
  void TearDown() override { RemoveScratchFolder(folder_); }

  void WriteSettings(const std::string& ini) { WriteBytes(folder_ + "/lumbrant.ini", ini); }

  // Every run, whatever its test is about, also checks that nothing reaches stdout. The check does
  // not stop the test, so the caller still gets the outcome to examine.
  RunOutcome Run(const std::vector<std::string>& args) {
    RunOutcome outcome = RunTool(program_, args, folder_);
    EXPECT_EQ("", outcome.stdoutText);
    return outcome;
  }
  RunOutcome RunOnInput() { return Run({ProgramArg(input_)}); }

  std::string folder_;
  std::string program_;
  std::string input_;
};

TEST_F(LumbrantRun, RewritesWholeFiles) {
  // A block that cannot be wrapped shows only in wantStderr: the exit code is expected to be 0 for
  // every case.
  struct Case {
    const char* what;
    std::string input;
    std::string want;
    std::string wantStderr;
  };
  // The new lines take their indent from the block, not from the element opened. With the tag at
  // column 1, the after element goes to column 3, the block to 5 and the closing figureLayout to
  // 1, even when the opening tag stands at 0. Any character in front of the tag counts as a
  // column, as the ANSI case shows with its single byte E9.
  const Case cases[] = {
      {"empty document", "", "", ""},
      {"one line without a break", "<stop/>", "<stop/>\r\n", ""},
      {"nothing to wrap; every break becomes CR LF", "<a>\n<b/>\r<c/>\r\n\n</a>",
       CrLf({"<a>", "<b/>", "<c/>", "", "</a>"}), ""},
      {"line 0 is never examined", "<stop/>\n<a/>\n", CrLf({"<stop/>", "<a/>"}), ""},
      {"blocks inside figures stay, any letter case",
       CrLf({"<r>", "<figure id=\"1\">", "<stop/>", "</figure>", "<FIGURE ID=\"2\">", "<position x=\"1\"/>",
             "</Figure>", "</r>"}),
       CrLf({"<r>", "<figure id=\"1\">", "<stop/>", "</figure>", "<FIGURE ID=\"2\">", "<position x=\"1\"/>",
             "</Figure>", "</r>"}),
       ""},
      {"a figure start right after a block is noticed",
       CrLf({"<r>", "<figureLayout id=\"1\"/>", "<stop/>", "<figure id=\"F\">", "<stop/>", "</figure>", "</r>"}),
       CrLf({"<r>", "<figureLayout id=\"1\">", "  <after>", "    <stop/>", "  </after>", "</figureLayout>",
             "<figure id=\"F\">", "<stop/>", "</figure>", "</r>"}),
       ""},
      {"a figure on one line leaves the walk outside; its block line is looked at",
       CrLf({"<r>", "<figure id=\"1\"><stop/></figure>", "<figureLayout id=\"2\"/>", " <stop/>", "</r>"}),
       CrLf({"<r>", "<figure id=\"1\"><stop/></figure>", "<figureLayout id=\"2\">", "   <after>",
             "     <stop/>", "   </after>", " </figureLayout>", "</r>"}),
       kWrapFailed},
      {"figure starts spelled otherwise are no figure starts",
       CrLf({"<r>", "<figure name=\"a\" id=\"1\">", "<stop/>", "</figure>", "<figure id = \"2\">", "<stop/>",
             "</figure>", "</r>"}),
       CrLf({"<r>", "<figure name=\"a\" id=\"1\">", "<stop/>", "</figure>", "<figure id = \"2\">", "<stop/>",
             "</figure>", "</r>"}),
       kWrapFailed + kWrapFailed},
      {"a block on the last line, without a break",
       "<r>\n<figureLayout id=\"1\"/>\n  <stop/>",
       CrLf({"<r>", "<figureLayout id=\"1\">", "    <after>", "      <stop/>", "    </after>", "  </figureLayout>"}),
       ""},
      {"a blank after /> leaves the block",
       CrLf({"<r>", "<figureLayout id=\"1\"/> ", "<stop/>", "</r>"}),
       CrLf({"<r>", "<figureLayout id=\"1\"/> ", "<stop/>", "</r>"}), kWrapFailed},
      {"the UTF-8 mark stays",
       "\xEF\xBB\xBF<r>\n<figureLayout id=\"\xC3\xA4\"/>\n<stop/>\n</r>\n",
       "\xEF\xBB\xBF" + CrLf({"<r>", "<figureLayout id=\"\xC3\xA4\">", "  <after>", "    <stop/>", "  </after>",
                             "</figureLayout>", "</r>"}),
       ""},
      {"ANSI bytes stay as they are, in front of the tag too",
       "<r>\n<figureLayout id=\"\xE4\"/>\n\xE9<stop/>\n</r>\n",
       CrLf({"<r>", "<figureLayout id=\"\xE4\">", "   <after>", "     \xE9<stop/>", "   </after>", " </figureLayout>",
             "</r>"}),
       ""},
      {"UTF-16 LE stays UTF-16 LE", Utf16Le("\xFF\xFE<r>\n<e\xE9/>\n <stop/>\n</r>\n"),
       Utf16Le("\xFF\xFE<r>\r\n<e\xE9>\r\n   <after>\r\n     <stop/>\r\n   </after>\r\n </e\xE9>\r\n</r>\r\n"), ""},
  };
  // The cases share one input path, so each writes its own bytes before the run. The checks do not
  // abort, and a failing case leaves the later ones to run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(input_, c.input);
    const RunOutcome outcome = RunOnInput();
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_EQ(c.wantStderr, outcome.stderrText);
    EXPECT_EQ(c.want, ReadBytes(input_));
  }
}

// The bundled example, as a newcomer runs it.
class LumbrantExample : public LumbrantRun {
 protected:
  // The base has to go first, since it makes the folder and sets input_, the target of the copy.
  // Working on copies keeps the bundled example unchanged when the program overwrites its input.
  void SetUp() override {
    LumbrantRun::SetUp();
    fs::copy_file(kSourceDir + "/examples/lumbrant/LAYOUT.XML", input_);
    fs::copy_file(kSourceDir + "/examples/lumbrant/lumbrant.ini", folder_ + "/lumbrant.ini");
  }
};

TEST_F(LumbrantExample, WrapsEveryBlockOutsideFigures) {
  // Layout 2 opens at two blanks but closes at four, because the closing tag follows its block's
  // indent. Tags keep their letter case, the blocks inside the two figures stay as they are, and
  // layout 4 stays self-closing with no block after it.
  const std::string want = CrLf({
      R"(<?xml version="1.0" encoding="UTF-8"?>)",
      R"(<sheetLayout name="BRACKET-12" material="S235" thickness="3">)",
      R"(  <!-- Bracket, left part: two holes, then a stop -->)",
      R"(  <figureLayout id="1" figure="F1" x="0" y="0" rotation="0">)",
      R"(    <after>)",
      R"(      <position x="12.5" y="10"/>)",
      R"(      <position x="37.5" y="10"/>)",
      R"(      <stop/>)",
      R"(    </after>)",
      R"(  </figureLayout>)",
      R"(  <!-- Bracket, right part: mirrored, one position -->)",
      R"(  <figureLayout id="2" figure="F1" x="120" y="0" rotation="180">)",
      R"(      <after>)",
      R"(        <Position x="12.5" y="10"/>)",
      R"(        <STOP/>)",
      R"(      </after>)",
      R"(    </figureLayout>)",
      R"(  <figureLayout id="3" figure="F2" x="0" y="80" rotation="0">)",
      R"(    <after>)",
      R"(      <stop/>)",
      R"(    </after>)",
      R"(  </figureLayout>)",
      R"(  <figure id="F1" width="50" height="20">)",
      R"(    <contour points="0,0 50,0 50,20 0,20"/>)",
      R"(    <position x="12.5" y="10"/>)",
      R"(    <position x="37.5" y="10"/>)",
      R"(    <stop/>)",
      R"(  </figure>)",
      R"(  <figure id="F2" width="30" height="30">)",
      R"(    <contour points="0,0 30,0 30,30 0,30"/>)",
      R"(    <stop/>)",
      R"(  </figure>)",
      R"(  <figureLayout id="4" figure="F2" x="60" y="80" rotation="90"/>)",
      R"(</sheetLayout>)",
  });
  RunOutcome outcome = RunOnInput();
  EXPECT_EQ(0, outcome.exitCode);
  EXPECT_EQ("", outcome.stderrText);
  EXPECT_EQ(want, ReadBytes(input_));

  // The result is still well-formed XML.
  std::string xmllint;
  for (const char* candidate : {"/usr/bin/xmllint", "/usr/local/bin/xmllint"}) {
    // No break here, so when both candidates exist the later one, under /usr/local, is used.
    if (PathExists(candidate)) xmllint = candidate;
  }
  // A missing xmllint fails the test instead of skipping the check, yet without ending it, so the
  // second run below is still examined.
  if (xmllint.empty()) {
    ADD_FAILURE() << "xmllint is missing; scripts/install-deps installs libxml2-utils";
  } else {
    // With --noout xmllint only parses and prints no document; a nonzero exit code means the file
    // could not be accepted as XML.
    const RunOutcome lint = RunProgram(xmllint, {"--noout", input_});
    EXPECT_EQ(0, lint.exitCode) << lint.stderrText;
  }

  // A second run finds every block already inside an element it cannot
  // open: it says so once per block and writes the same bytes.
  outcome = RunOnInput();
  EXPECT_EQ(0, outcome.exitCode);
  // Three messages for the blocks of layouts 1 to 3. The blocks inside the figures add none, and
  // layout 4 has no block.
  EXPECT_EQ(kWrapFailed + kWrapFailed + kWrapFailed, outcome.stderrText);
  EXPECT_EQ(want, ReadBytes(input_));
}

TEST_F(LumbrantExample, TestSettingWritesTapAndLeavesTheInput) {
  // Replaces the example's own settings, which SetUp copied in.
  WriteSettings("[Common]\r\nTest = 1\r\n");
  // Has to be read before the run, or the comparison below would hold even if the input were
  // overwritten.
  const std::string original = ReadBytes(input_);
  const RunOutcome outcome = RunOnInput();
  EXPECT_EQ(0, outcome.exitCode);
  EXPECT_EQ("", outcome.stderrText);
  EXPECT_EQ(original, ReadBytes(input_));
  const std::string tap = ReadBytes(folder_ + "/LAYOUT.tap");
  // Six blanks identify a wrapped line: the same position inside figure F1 is indented by four, so
  // finding this text shows that the .tap file holds the result and not a plain copy.
  EXPECT_NE(std::string::npos, tap.find("      <position x=\"12.5\" y=\"10\"/>\r\n")) << tap;
}

TEST_F(LumbrantExample, OtherTestValuesOverwriteTheInput) {
  // An empty settings file, another number and a word: only the value 1 is expected to divert the
  // output.
  for (const char* ini : {"", "[common]\r\ntest=2\r\n", "[common]\r\ntest=yes\r\n"}) {
    SCOPED_TRACE(ini);
    WriteSettings(ini);
    // The input is already there from SetUp or the round before, so the copy needs
    // overwrite_existing to succeed. The fresh copy also matters to the check below, which would
    // otherwise find the after element left by an earlier round.
    fs::copy_file(kSourceDir + "/examples/lumbrant/LAYOUT.XML", input_, fs::copy_options::overwrite_existing);
    const RunOutcome outcome = RunOnInput();
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_NE(std::string::npos, ReadBytes(input_).find("<after>"));
    EXPECT_FALSE(PathExists(folder_ + "/LAYOUT.tap"));
  }
}

TEST_F(LumbrantRun, NoInputFileEndsSilently) {
  // A folder bearing an input's name must be treated like a missing file.
  fs::create_directory(folder_ + "/FOLDER.XML");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {ProgramArg(folder_ + "/MISSING.XML")}, {ProgramArg(folder_ + "/FOLDER.XML")}}) {
    // The first round has no arguments, so args[0] may not be touched there.
    SCOPED_TRACE(args.empty() ? "no argument" : args[0]);
    const RunOutcome outcome = Run(args);
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_EQ("", outcome.stderrText);
  }
  // A run without input must not create the input, an output or a settings file as a side effect.
  EXPECT_FALSE(PathExists(folder_ + "/MISSING.XML"));
  EXPECT_FALSE(PathExists(folder_ + "/MISSING.tap"));
  EXPECT_FALSE(PathExists(folder_ + "/lumbrant.ini"));
}

TEST_F(LumbrantRun, ReadOnlyInputEndsWithTheFailureReport) {
  const std::string original = CrLf({"<r>", "<figureLayout id=\"1\"/>", "<stop/>", "</r>"});
  WriteBytes(input_, original);
  fs::permissions(input_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const RunOutcome outcome = RunOnInput();
  EXPECT_EQ(1, outcome.exitCode);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // rest of the report may vary.
  EXPECT_EQ(0u, outcome.stderrText.rfind("Exception EFCreateError in Modul lumbrant", 0)) << outcome.stderrText;
  EXPECT_EQ(original, ReadBytes(input_));
}

// A long layout (its lines are written while the walk goes on): every
// figure layout wrapped, a block inside a figure and one with nothing to
// open left as they are, the same as a short file would have them. Read-only,
// the walk still says what it met, then the failure report comes.
TEST_F(LumbrantRun, LongLayoutIsWrappedAllThrough) {
  // input and want grow side by side, and a change to one needs its counterpart in the other. The
  // input mixes LF with CR LF and ends without a break, while want has CR LF throughout.
  std::string input = "<sheetLayout>\n";
  std::string want = "<sheetLayout>\r\n";
  for (int i = 0; i < 90000; ++i) {
    const std::string id = std::to_string(i);
    // This block lies inside a figure, so it stays and causes no message.
    if (i == 30000) {
      input += "  <figure id=\"F\">\n  <stop/>\n  </figure>\n";
      want += "  <figure id=\"F\">\r\n  <stop/>\r\n  </figure>\r\n";
    }
    // The group tag is not self-closing, so there is nothing to open for this block: it stays, and
    // it accounts for the single message expected below.
    if (i == 70000) {
      input += "  <group>\n  <stop/>\n";
      want += "  <group>\r\n  <stop/>\r\n";
    }
    input += "  <figureLayout id=\"" + id + "\"/>\r\n  <position x=\"" + id + "\"/>\n  <stop/>\r\n";
    // The c_str() pointers belong to temporaries that live until the end of this full statement,
    // long enough for CrLf to copy them. Storing the list for later use would leave them dangling.
    want += CrLf({("  <figureLayout id=\"" + id + "\">").c_str(), "    <after>",
                  ("      <position x=\"" + id + "\"/>").c_str(), "      <stop/>", "    </after>", "  </figureLayout>"});
  }
  input += "</sheetLayout>";
  want += "</sheetLayout>\r\n";

  WriteBytes(input_, input);
  RunOutcome outcome = RunOnInput();
  EXPECT_EQ(0, outcome.exitCode);
  EXPECT_EQ(kWrapFailed, outcome.stderrText);
  // Comparing inside EXPECT_TRUE makes a mismatch report just false, where EXPECT_EQ would print
  // texts of several megabytes.
  EXPECT_TRUE(want == ReadBytes(input_));

  // The first run left the wrapped text in the file, so the original goes back before the second
  // run, and before the write permission is taken away.
  WriteBytes(input_, input);
  fs::permissions(input_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  outcome = RunOnInput();
  EXPECT_EQ(1, outcome.exitCode);
  // Fixes the order as well as the content: the message about the group comes first, directly
  // followed by the failure report.
  EXPECT_EQ(0u, outcome.stderrText.rfind(kWrapFailed + "Exception EFCreateError in Modul lumbrant", 0))
      << outcome.stderrText;
  EXPECT_TRUE(input == ReadBytes(input_));
}

}  // namespace
