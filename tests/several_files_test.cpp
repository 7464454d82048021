// The pure parts of a run of several files: the marker, each run's outcome
// and the one message at the end.
#include "several_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

// The marker counts only as the first argument and in its exact spelling; otherwise the file list
// stays empty, even where arguments name files.
TEST(SeveralFilesOf, OnlyAMarkerFirstMarksTheRun) {
  struct Case {
    const char* what;
    std::vector<Text> arguments;
    bool marked;
    std::vector<Text> files;
  };
  const Case cases[] = {
      {"marker and files", {u":files:", u"A.NC", u"B.NC"}, true, {u"A.NC", u"B.NC"}},
      {"marker alone", {u":files:"}, true, {}},
      {"no arguments", {}, false, {}},
      {"marker second", {u"A.NC", u":files:", u"B.NC"}, false, {}},
      {"another spelling", {u":FILES:", u"A.NC"}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SeveralFiles several = SeveralFilesOf(c.arguments);
    EXPECT_EQ(c.marked, several.marked);
    EXPECT_EQ(LinesOf(c.files), LinesOf(several.files));
  }
}

// A run fails if it did not start or its exit code is not 0; a failed run without output gets a
// message of its own. CR LF and a lone CR become LF, and breaks at the end are dropped.
TEST(OutcomeOfRun, FailedWhenNotEndedWithZeroAndShownAsLines) {
  struct Case {
    const char* what;
    // Outweighs the exit code: the case that did not start has 0 and still fails.
    bool started;
    int32_t exitCode;
    std::string output;
    bool failed;
    Text shown;
  };
  // The UTF-8 literal is split before its e, which the hex escape would otherwise take as one more
  // digit.
  const Case cases[] = {
      {"a message", true, 0, "2 Dateien erzeugt.\n", false, u"2 Dateien erzeugt."},
      {"nothing shown", true, 0, "", false, u""},
      {"a report", true, 1, "Exception X in Modul k bei 0.\r\nKein Zugriff.\r\n", true,
       u"Exception X in Modul k bei 0.\nKein Zugriff."},
      {"a lone CR", true, 0, "a\rb\n\n", false, u"a\nb"},
      {"killed", true, 137, "", true, u"Ohne Meldung beendet, Exit-Code 137."},
      {"not started", false, 0, "", true, u"Das Programm konnte nicht gestartet werden."},
      {"UTF-8", true, 0, "Gr\xc3\xb6\xc3\x9f" "e\n", false, u"Größe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileOutcome outcome = OutcomeOfRun(u"A.NC", c.started, c.exitCode, c.output);
    EXPECT_EQ(c.failed, outcome.failed);
    EXPECT_EQ(Units(c.shown), Units(outcome.shown));
  }
}

TEST(SummaryOf, OneLinePerFileThatShowsSomething) {
  // B.NC succeeded without a message, so it must leave no line, not even its name.
  const std::vector<FileOutcome> outcomes = {
      {u"/nc/A.NC", false, u"2 Dateien erzeugt."},
      {u"/nc/B.NC", false, u""},
      {u"/nc/C.NC", true, u"Exception X.\nKein Zugriff."},
  };
  const SeveralSummary summary = SummaryOf(outcomes);
  EXPECT_TRUE(summary.anyFailed);
  // The folder is dropped, and only the first line of a longer message has the file name in front.
  EXPECT_EQ(Units(u"A.NC: 2 Dateien erzeugt.\nC.NC: Exception X.\nKein Zugriff."), Units(summary.text));

  const SeveralSummary quiet = SummaryOf({{u"A.NC", false, u""}, {u"B.NC", false, u""}});
  EXPECT_FALSE(quiet.anyFailed);
  EXPECT_EQ(Units(u""), Units(quiet.text));
  EXPECT_FALSE(SummaryOf({}).anyFailed);
}

}  // namespace
