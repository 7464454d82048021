// Helpers shared by the tests: scratch folders, whole-file bytes, and running
// the real programs.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

// A new empty folder below the system's temporary folder.
std::string MakeScratchFolder(const std::string& what);
void RemoveScratchFolder(const std::string& folder);

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool PathExists(const std::string& path);

// Code units as hexadecimal numbers ("0041 0000 0020"), so a failing
// comparison shows blanks and U+0000 legibly.
std::string Units(std::u16string_view text);

// A document's lines (any class with Count and Get), or a list of texts, as
// Units strings, so a failure shows them readably.
template <typename Doc>
std::vector<std::string> LinesOf(const Doc& list) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < list.Count(); ++i) lines.push_back(Units(list.Get(i)));
  return lines;
}
inline std::vector<std::string> LinesOf(const std::vector<Text>& texts) {
  std::vector<std::string> lines;
  for (const Text& text : texts) lines.push_back(Units(text));
  return lines;
}

// Bytes as hexadecimal pairs ("0D 0A"), for comparing file contents.
std::string Hex(const std::string& bytes);

// The message of the failure of that kind fn raises, or "" when it raises
// none of that kind.
template <typename Failure>
std::string MessageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Failure& failure) {
    return Utf8FromText(failure.Message());
  }
  return "";
}

// The failure report as a program shows it on standard error: its first
// line, "Exception KIND in Modul MODULE bei ADDRESS." (KIND one or more ASCII
// letters, MODULE one or more characters, ADDRESS 16 upper-case hexadecimal
// digits) ended by a line feed, then the rest of the text.
//
//   "Exception EFOpenError in Modul vasto bei 00000000000012AB.\nx.\n"
//       -> found, kind "EFOpenError", rest "x.\n"
//   "Exception EFOpenError in Modul vasto bei 12AB.\nx.\n"  -> not found
//   "3 Dateien erzeugt.\n"                                   -> not found
struct ReportRead {
  bool found = false;
  std::string kind;
  std::string rest;
};
ReportRead ReadFailureReport(const std::string& text);

// Whether text is exactly pattern, where each kAnyAddress in pattern stands
// for 16 upper-case hexadecimal digits (a report's address, which depends on
// the build) and every other character for itself.
//
//   "bei 00000000000012AB."  "bei " + kAnyAddress + "."  -> true
//   "bei 00000000000012ab."  "bei " + kAnyAddress + "."  -> false
//   "x\n"                    "x"                         -> false
inline const std::string kAnyAddress = "<address>";
bool MatchesWithAnyAddress(const std::string& text, const std::string& pattern);

// UTF-16 bytes of text, in either byte order, without a mark.
std::string Utf16(const std::u16string& text, bool bigEndian);

// Copies a built program into folder (so its settings file can lie beside
// it) and returns the copy's path.
std::string CopyProgram(const std::string& programPath, const std::string& folder);

// The failure's kind from the first line of a failure report on standard
// error ("EFCreateError"), or a note of what came instead.
std::string FailureKind(const std::string& stderrText);
// The names in a folder.
std::set<std::string> Names(const std::string& folder);

struct RunOutcome {
  int exitCode = -1;       // -1 when the program did not end by itself
  int signal = 0;          // the signal that ended it then, else 0
  std::string stdoutText;  // must always stay empty
  std::string stderrText;  // the no-display fallback of dialogs and reports
};

// Runs program with args, without a display (DISPLAY and WAYLAND_DISPLAY
// removed), in workingFolder when given. extraEnv entries are NAME=value.
RunOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingFolder = "",
                      const std::vector<std::string>& extraEnv = {});

// Paths of the built programs and the source tree.
inline const std::string kKorbel = KORBEL_PATH;
inline const std::string kVasto = VASTO_PATH;
inline const std::string kLumbrant = LUMBRANT_PATH;
inline const std::string kSourceDir = SOURCE_DIR;

// End-to-end tests go through these three, so that the same cases can run the
// Windows programs under Wine: with NCTOOLS_WINE_BUILD set to the folder that
// holds korbel.exe, vasto.exe and lumbrant.exe, ToolProgram names the .exe,
// ProgramArg turns a POSIX path into the Z:\ path Wine shows the program,
// and RunTool starts it under wine. Without it they are the native build.
bool UnderWine();
// Why a test of the Windows programs alone is skipped in the Linux build's
// run, and where it runs instead.
inline constexpr char kRunsUnderWine[] =
    "runs against the Windows programs only: in the test wine_end_to_end (scripts/test, scripts/test-windows)";
// "korbel", "vasto" or "lumbrant" -> the program file to copy and run.
std::string ToolProgram(const std::string& name);
std::string ProgramArg(const std::string& posixPath);
RunOutcome RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingFolder = "",
                   const std::vector<std::string>& extraEnv = {});

// RunTool with every file the program writes held below limitBytes (in
// whole 512-byte blocks; RLIMIT_FSIZE) and SIGXFSZ ignored, so a write past
// the limit fails as it does on a full disk instead of ending the program.
// Keep the limit above what the program writes to standard error.
RunOutcome RunToolWithFileSizeLimit(const std::string& program, const std::vector<std::string>& args,
                                    long long limitBytes, const std::string& workingFolder = "");

// The Wine side of RunTool. Without NCTOOLS_WINE_PREFIX the prefix is
// "wineprefix" beside the folder of the .exe files (build-windows/wineprefix
// for build-windows/bin); the first run in a process builds it when missing
// and keeps a wineserver alive for a minute after each program.
std::string WinePrefix();
std::vector<std::string> WineEnvironment();  // WINEPREFIX, WINEDEBUG=-all, ...
void PrepareWine();
// Ends the prefix's wineserver and every program in it, and waits for that:
// a server started without a display cannot show windows later.
void StopWine();
