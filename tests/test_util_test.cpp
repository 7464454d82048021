// The tests' own readers of program output (tests/test_util.h): a reader
// that accepted too much would let the end-to-end tests pass on anything.
#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace {

// Runs two table-driven tests, one on the splitting of a failure report into kind and rest, the
// other on text comparison with an address placeholder. Each table pairs accepted texts with near
// misses that break one rule at a time. Both build their valid addresses from this one constant,
// which has exactly sixteen upper-case hexadecimal digits; another length or a lower-case letter
// would turn the accepting rows into refusals.
const std::string kDigits = "00000000000012AB";

TEST(ReadFailureReport, FirstLineAndRest) {
  struct Case {
    const char* what;
    std::string text;
    bool found;
    // Empty in the refused rows, so a reader that says not found must not hand back a half-read
    // kind or rest.
    std::string kind, rest;
  };
  // Rows fill Case by position, so the field order matters. In the third row a second complete
  // report follows the first and has to come back untouched in rest.
  const Case cases[] = {
      {"report", "Exception EFOpenError in Modul vasto bei " + kDigits + ".\nx.\n", true, "EFOpenError", "x.\n"},
      {"module with blanks and dots", "Exception EInOutError in Modul my korbel.exe bei " + kDigits + ".\n", true,
       "EInOutError", ""},
      {"only the first line is the head",
       "Exception Exception in Modul m bei " + kDigits + ".\nException A in Modul m bei " + kDigits + ".\n", true,
       "Exception", "Exception A in Modul m bei " + kDigits + ".\n"},
      {"no report", "3 Dateien erzeugt.\n", false, "", ""},
      {"text before it", "x\nException EFOpenError in Modul m bei " + kDigits + ".\n", false, "", ""},
      {"no line feed", "Exception EFOpenError in Modul m bei " + kDigits + ".", false, "", ""},
      {"carriage return before the line feed", "Exception EFOpenError in Modul m bei " + kDigits + ".\r\n", false,
       "", ""},
      {"no module", "Exception EFOpenError in Modul bei " + kDigits + ".\n", false, "", ""},
      {"no kind", "Exception  in Modul m bei " + kDigits + ".\n", false, "", ""},
      {"digit in the kind", "Exception E1 in Modul m bei " + kDigits + ".\n", false, "", ""},
      {"short address", "Exception EFOpenError in Modul m bei 12AB.\n", false, "", ""},
      {"lower-case address", "Exception EFOpenError in Modul m bei 00000000000012ab.\n", false, "", ""},
      {"no full stop", "Exception EFOpenError in Modul m bei " + kDigits + "\n", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReportRead report = ReadFailureReport(c.text);
    EXPECT_EQ(c.found, report.found);
    EXPECT_EQ(c.kind, report.kind);
    EXPECT_EQ(c.rest, report.rest);
  }
}

TEST(MatchesWithAnyAddress, WholeTextAndSixteenDigits) {
  struct Case {
    const char* what;
    std::string text, pattern;
    bool matches;
  };
  // The fifteen- and seventeen-digit rows bracket the length: with seventeen, the placeholder
  // takes 000000000000012A and the pattern's full stop then meets the leftover B.
  const Case cases[] = {
      {"same text", "Hallo\n", "Hallo\n", true},
      {"both empty", "", "", true},
      {"empty pattern", "\n", "", false},
      {"text goes on", "Hallo\nx", "Hallo\n", false},
      {"text ends early", "Hallo", "Hallo\n", false},
      {"other character", "Hallo.", "Hallo!", false},
      {"address", "bei " + kDigits + ".\n", "bei " + kAnyAddress + ".\n", true},
      {"lower-case digits", "bei 00000000000012ab.\n", "bei " + kAnyAddress + ".\n", false},
      {"fifteen digits", "bei 0000000000012AB.\n", "bei " + kAnyAddress + ".\n", false},
      {"seventeen digits", "bei 000000000000012AB.\n", "bei " + kAnyAddress + ".\n", false},
      {"address at the end", "bei " + kDigits, "bei " + kAnyAddress, true},
      {"too short for an address", "bei 12AB", "bei " + kAnyAddress, false},
      {"the marker itself is no address", "bei " + kAnyAddress, "bei " + kAnyAddress, false},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message; EXPECT_EQ doesn't stop the loop, so later rows still
    // run.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.matches, MatchesWithAnyAddress(c.text, c.pattern));
  }
}

}  // namespace
