// The settings reader of both builds over the same files: the POSIX build's
// own INI rules must give what GetPrivateProfileStringW gives the Windows
// build under Wine. Runs only with NCTOOLS_WINE_BUILD set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

// Each case pairs the raw bytes of a settings file with lookups to make in it. The shared routine
// writes the files to a scratch folder, gathers the lookups of all cases into one query file per
// build, has the twin probe answer both and compares the two answer files. No expected value is
// spelled out: what the Windows build answers is the reference. Answers carry no label here and
// are matched by position alone, so queries, traces and answers must keep the same order.
const std::string kTwinProbe = TWIN_PROBE_PATH;

// The three fields are joined by tabs into one query line, so a tab or line end inside a field
// would break the format; blanks and quotes can stand as they are.
struct Query {
  std::string section, key, fallback;
};

struct IniCase {
  const char* what;
  std::string bytes;  // the settings file; "<none>" for a missing file
  std::vector<Query> queries;
};

// Only text closed by '\n' counts, and empty lines are kept so that an empty answer still holds
// its place: "a\n\nb" gives "a" and "", and the unfinished "b" is dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

// Puts the bytes FF FE first and a zero byte after each character, so '[' becomes 5B 00. This is
// right for ASCII input only.
std::string Utf16Le(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

class WineIni : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UnderWine()) GTEST_SKIP() << kRunsUnderWine;
    folder_ = MakeScratchFolder("wine_ini");
  }
  void TearDown() override {
    // A skipped SetUp still leads here, with folder_ empty because no folder was made.
    if (!folder_.empty()) RemoveScratchFolder(folder_);
  }
  void ExpectSameAnswers(const std::vector<IniCase>& cases);
  std::string folder_;
};

// Runs each build once over all cases (the Windows build names the files by
// their Z: paths) and compares the answers query by query.
void WineIni::ExpectSameAnswers(const std::vector<IniCase>& cases) {
  std::string nativeQueries, wineQueries;
  std::vector<std::string> traces;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string file = folder_ + "/case" + std::to_string(i) + ".ini";
    // A case without a file still adds its queries below, so both builds are asked about a path
    // that was not written.
    if (cases[i].bytes != "<none>") WriteBytes(file, cases[i].bytes);
    for (const Query& q : cases[i].queries) {
      const std::string rest = "\t" + q.section + "\t" + q.key + "\t" + q.fallback + "\n";
      nativeQueries += file + rest;
      wineQueries += ProgramArg(file) + rest;
      // One trace per query, which makes traces.size() the number of answers each build owes.
      traces.push_back(std::string(cases[i].what) + ": [" + q.section + "] " + q.key);
    }
  }
  WriteBytes(folder_ + "/native.queries", nativeQueries);
  WriteBytes(folder_ + "/wine.queries", wineQueries);

  const RunOutcome native = RunProgram(
      kTwinProbe, {"ini", folder_ + "/native.queries", folder_ + "/native.answers"});
  // The Windows build gets its paths through ProgramArg, while the answers are read back below
  // under the native path of the same file.
  const RunOutcome windows =
      RunTool(ToolProgram("twin_probe"),
              {"ini", ProgramArg(folder_ + "/wine.queries"), ProgramArg(folder_ + "/wine.answers")});
  ASSERT_EQ(0, native.exitCode) << native.stderrText;
  ASSERT_EQ(0, windows.exitCode) << windows.stderrText;

  const std::vector<std::string> nativeAnswers = Lines(ReadBytes(folder_ + "/native.answers"));
  const std::vector<std::string> wineAnswers = Lines(ReadBytes(folder_ + "/wine.answers"));
  // Equal counts keep the indexing below in range; an answer missing or split over two lines stops
  // the comparison here.
  ASSERT_EQ(traces.size(), nativeAnswers.size());
  ASSERT_EQ(traces.size(), wineAnswers.size());
  for (size_t i = 0; i < traces.size(); ++i) {
    SCOPED_TRACE(traces[i]);
    // EXPECT rather than ASSERT, so one run reports every query that differs.
    EXPECT_EQ(wineAnswers[i], nativeAnswers[i]);
  }
}

// Files of every shape a user may write, read with names as the tools spell
// them.
TEST_F(WineIni, BothBuildsReadTheSameValues) {
  const std::string longValue(3000, 'v');
  // The fallback "d" tells a key that was not found from one found with an empty value. In byte
  // strings, a hex escape takes in all hex digits that follow it, so a letter from a to f must not
  // stand directly after one.
  ExpectSameAnswers({
      {"plain, case of names",
       "[Common]\r\nmachinedir=c:\\temp\r\nPrgNumberLen=6\r\n",
       {{"Common", "machinedir", "d"}, {"COMMON", "MACHINEDIR", "d"}, {"common", "prgnumberlen", "d"},
        {"Common", "missing", "fallback"}, {"Other", "machinedir", "fallback"}}},
      {"quotes",
       "[s]\r\na=\"x y\"\r\nb='x'\r\nc=\"x\r\nd=x\"\r\ne=\"\"\r\nf=\"a\"b\"\r\ng=  \"x\"  \r\nh='x\"\r\ni=\"\r\n",
       {{"s", "a", "d"}, {"s", "b", "d"}, {"s", "c", "d"}, {"s", "d", "d"}, {"s", "e", "d"},
        {"s", "f", "d"}, {"s", "g", "d"}, {"s", "h", "d"}, {"s", "i", "d"}}},
      {"blanks around names and values",
       "  [ Sec ]  \r\n  key  =  value with  inner  \r\n\tk2\t=\tv2\t\r\nmy key=1\r\n",
       {{"Sec", "key", "d"}, {"Sec", "k2", "d"}, {"Sec", "my key", "d"}}},
      {"comments",
       "[s]\r\n;a=1\r\n#b=2\r\n  ;c=3\r\nd=4 ; not a comment\r\n[t]\r\n; [s]\r\n",
       {{"s", "a", "d"}, {"s", "#b", "d"}, {"s", "c", "d"}, {"s", "d", "d"}}},
      {"repeated keys and sections",
       "[s]\r\nk=1\r\nk=2\r\n[t]\r\nk=3\r\n[S]\r\nk=4\r\nm=5\r\n",
       {{"s", "k", "d"}, {"t", "k", "d"}, {"s", "m", "d"}}},
      {"no section", "k=1\r\n[s]\r\nm=2\r\n", {{"s", "k", "d"}, {"s", "m", "d"}}},
      {"CR-only line ends", "[s]\rk=1\rm=2\r[t]\rk=3\r", {{"s", "k", "d"}, {"s", "m", "d"}, {"t", "k", "d"}}},
      {"LF line ends, no end on the last line", "[s]\nk=1\n\n\nm=2", {{"s", "k", "d"}, {"s", "m", "d"}}},
      {"odd lines", "[s] junk\r\nk\r\na=b=c\r\n=v\r\nempty=\r\n",
       {{"s", "k", "d"}, {"s", "a", "d"}, {"s", "empty", "d"}}},
      {"no closing bracket", "[s]\r\nk=1\r\n[t\r\nx=2\r\n", {{"s", "x", "d"}, {"t", "x", "d"}}},
      {"empty section name", "[s]\r\n[]\r\ny=2\r\n", {{"s", "y", "d"}, {"", "y", "d"}}},
      {"defaults with blanks and quotes", "[s]\r\n",
       {{"s", "k", "  d  "}, {"s", "k", ""}, {"s", "k", "\"d\""}, {"s", "k", "'d'"}, {"s", "k", " \"d\" "}}},
      {"long value", "[s]\r\nk=" + longValue + "\r\n", {{"s", "k", "d"}}},
      {"Windows-1252 bytes", "[s]\r\nk=M\xE4\xDF \x80\r\n", {{"s", "k", "d"}}},
      {"UTF-8 mark", "\xEF\xBB\xBF[s]\r\nk=M\xC3\xA4\r\n", {{"s", "k", "d"}}},
      {"UTF-16 mark", Utf16Le("[s]\r\nk=1\r\n"), {{"s", "k", "d"}}},
      {"empty file", "", {{"s", "k", "d"}}},
      {"missing file", "<none>", {{"s", "k", "d"}}},
  });
}

}  // namespace
