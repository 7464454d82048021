// The frame around one run of a tool: arguments, messages, the failure
// report and the end.
//
// Each tool defines ToolMain(), its whole body. The frame's entry point
// (tool_entry_*.cpp) prepares the run (the application title, the
// out-of-memory failure), calls ToolMain, and sends every failure that leaves
// it to ReportFailure. Nothing is ever written to standard output.
#pragma once

#include <cstdint>
#include <vector>

#include "failures.h"
#include "text.h"

// The tool's body; defined by each program.
void ToolMain();

// RunToolBody()
//
// The whole run after platform::Start: derives the application title, makes
// the out-of-memory failure, runs ToolMain and ends with EndRun. A failure
// that leaves ToolMain goes to ReportFailure: an Exception as it is, running
// out of memory as EOutOfMemory ("Zu wenig Arbeitsspeicher"), anything else
// as an Exception with an empty message. Never returns. A command line that
// names several files after the marker (several_files.h) runs the program
// on each instead of ToolMain.
int RunToolBody();

// ArgumentCount()
//
// The number of arguments after argument 0: the non-empty words after word 0
// of the command line. Asks the system afresh on every call.
//
//   korbel                 ->  0
//   korbel·A.NC···B.NC     ->  2
//   korbel·""              ->  0
//   korbel·"·"             ->  1
int32_t ArgumentCount();

// ArgumentText(index)
//
// Argument 0: the full path of the running program file. Argument n >= 1:
// the n-th non-empty word after word 0 of the command line, or empty text
// when there are fewer (or for a negative index). Asks afresh on every call.
Text ArgumentText(int32_t index);

// ArgumentsOfWords(words)
//
// The arguments in a command line's words: word 0 and every empty word
// dropped. argv may hold empty words anywhere; a split Windows command line
// holds one only at its very end.
//
//   {korbel, A.NC, B.NC}   ->  {A.NC, B.NC}
//   {korbel, "", A.NC}     ->  {A.NC}
//   {}                     ->  {}
std::vector<Text> ArgumentsOfWords(const std::vector<Text>& words);

// ApplicationTitle()
//
// The dialog caption, derived once by RunToolBody before the tool's first
// step (TitleFromProgramPath of the program file's path). Empty before that.
const Text& ApplicationTitle();

// TitleFromProgramPath(programPath, delimiter)
//
// The first 255 code units of the path, the part after the last delimiter,
// cut before its first full stop, every character after the first lowered
// by the system's rules (platform::LowerCase).
//
//   C:\tools\korbel.exe   '\'  ->  korbel
//   C:\tools\TOOL.V2.EXE  '\'  ->  Tool
//   /opt/nc/VASTO         '/'  ->  Vasto
//   /opt/nc/.hidden       '/'  ->  (empty)
//
// Pure text apart from the lowering; never fails.
Text TitleFromProgramPath(TextView programPath, char16_t delimiter);

// ShowToolMessage(message)
//
// Shows the message in a modal dialog captioned with the application title;
// returns when it has been closed, however that was done. Without a display
// the message and a line feed go to standard error, as they do in a run on
// one file of several.
void ShowToolMessage(const Text& message);

// ReportFailure(failure)
//
// Shows the failure report (FailureReportText) under the caption
// "Anwendungsfehler" with the error icon and ends the process with exit
// code 1, also when the report cannot be shown. In a run on one file of
// several (several_files.h) the message and the report go to standard error
// instead, for the run that started it.
[[noreturn]] void ReportFailure(const Exception& failure);

// ShowFailureReport(text)
//
// Shows a failure report's text as ReportFailure does: captioned
// "Anwendungsfehler", with the error icon; without a display, and in a run
// on one file of several, on standard error.
void ShowFailureReport(const Text& text);

// EndRun()
//
// Ends the process with exit code 0. Objects a tool still holds are not
// released; they end with the process.
[[noreturn]] void EndRun();

// SetLeakReportSwitch()
//
// vasto's first step: the leak report switch is on only while a debugger
// (a tracer) is attached.
void SetLeakReportSwitch();

// FailureReportText(className, moduleName, shownAddress, message)
//
// "Exception <class> in Modul <module> bei <16 upper-case hex digits>.\r\n"
// "<message><end mark>\r\n", cut to 1024 code units. The end mark is "."
// when the message is not empty and does not end in "."; otherwise none.
//
//   EFOpenError, korbel.exe, 0x1A2B, "Kein Zugriff"  ->
//       Exception EFOpenError in Modul korbel.exe bei 0000000000001A2B.\r\n
//       Kein Zugriff.\r\n
//   message "Fertig."   ->  second line "Fertig.\r\n"
//   message ""          ->  second line "\r\n"
//
// Never fails (apart from memory).
Text FailureReportText(const char* className, const Text& moduleName, uintptr_t shownAddress,
                       const Text& message);

// ReportedAddress(codeAddress, moduleKnown, moduleBase)
//
// The address the failure report shows: relative to the base of the module
// that holds it; relative to 4096 when no module is known. 0 stays 0.
//
//   0x401234, known, 0x400000  ->  0x1234
//   0x5000,   unknown          ->  0x4000
//   0,        any              ->  0
uintptr_t ReportedAddress(uintptr_t codeAddress, bool moduleKnown, uintptr_t moduleBase);

// ModuleNameFromPath(modulePath, delimiter)
//
// The part after the last delimiter, at most 260 code units.
//
//   C:\tools\korbel.exe  '\'  ->  korbel.exe
//   korbel.exe           '\'  ->  korbel.exe
Text ModuleNameFromPath(TextView modulePath, char16_t delimiter);
