// The frame around one run of a tool: arguments, messages, the failure
// report and the end.
//
// Each tool defines ToolMain(), its whole body. The frame's entry point
// (tool_entry_*.cpp) prepares the run (the application title, the
// out-of-memory failure), calls ToolMain, and sends every failure that leaves
// it to ReportFailure. Nothing is ever written to standard output.
#pragma once

#include <cstdint>

#include "failures.h"
#include "text.h"

// The tool's body; defined by each program.
void ToolMain();

// Number of words after word 0 of the command line.
int32_t ArgumentCount();

// Argument 0: the full path of the running program file. Argument n >= 1:
// word n of the command line, or empty text when there are fewer words.
Text ArgumentText(int32_t index);

// The dialog caption: the program file's name up to its first dot, every
// character after the first in lower case (TOOL.V2.EXE -> Tool).
const Text& ApplicationTitle();

// Shows the message in a modal dialog captioned with the application title;
// returns when it has been closed.
void ShowToolMessage(const Text& message);

// Shows the failure report ("Exception %s in Modul %s bei %p." ...) under the
// caption "Anwendungsfehler" and ends the process with exit code 1.
[[noreturn]] void ReportFailure(const Exception& failure);

// Ends the process with exit code 0 (after the leak check, when the leak
// report switch is on).
[[noreturn]] void EndRun();

// vasto's first step: the leak report switch follows the debugger flag.
void SetLeakReportSwitch();

// Composes the failure report's text (for tests and ReportFailure).
Text FailureReportText(const char* className, const Text& moduleName, uintptr_t shownAddress,
                       const Text& message);
