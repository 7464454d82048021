// Several files in one start: the Send To entries the setup makes start a
// program as
//
//   korbel.exe :files: D:\nc\A.NC D:\nc\B.NC D:\nc\C.NC
//
// and each file after the marker ":files:" is then handled as a run of its
// own, in order: the program starts itself again on that one file
// (platform::RunOnOneFile), so each file meets exactly the run a command line
// with it alone would give. The runs on one file show nothing; what each
// would have shown (its messages, its failure report) comes back, and the
// first run shows it all at the end in one dialog, a line "NAME: text" per
// file that said something:
//
//   A.NC: 2 Dateien erzeugt.
//   B.NC: Exception EFCreateError in Modul korbel.exe bei 0000000000012345.
//   Datei "c:\temp\B\B.NC" kann nicht erstellt werden. Zugriff verweigert.
//   C.NC: 1 Dateien erzeugt.
//
// under the failure report's caption and icon and with exit code 1 when any
// run failed, else as the tool's message with exit code 0; nothing when no
// run said anything. No file can be named ":files:" on Windows, and no
// post-processor passes it; where a file of that name exists (POSIX), it is
// a file, and the command line keeps the one-file rule. Every other command
// line does: argument 1 is the file, the rest is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text.h"

inline const Text kSeveralFilesMarker = u":files:";

// The files of a run of several: the arguments after the marker when the
// first argument is the marker, none otherwise (marked false then).
//
//   {:files:, A.NC, B.NC}  ->  marked, {A.NC, B.NC}
//   {:files:}              ->  marked, {}
//   {A.NC, :files:, B.NC}  ->  not marked
struct SeveralFiles {
  bool marked = false;
  std::vector<Text> files;
};
SeveralFiles SeveralFilesOf(const std::vector<Text>& arguments);

// What one file's run left: whether it failed (it could not start or ended
// with a code other than 0) and what it would have shown, its line ends as
// line feeds and without the last ones.
//
//   started, 0, "2 Dateien erzeugt.\n"          ->  ok, "2 Dateien erzeugt."
//   started, 1, "Exception ...\r\nx.\r\n"        ->  failed, "Exception ...\nx."
//   started, 137, ""                             ->  failed, "Ohne Meldung beendet, Exit-Code 137."
//   not started                                  ->  failed, "Das Programm konnte nicht gestartet werden."
struct FileOutcome {
  Text name;
  bool failed = false;
  Text shown;
};
FileOutcome OutcomeOfRun(const Text& name, bool started, int32_t exitCode, const std::string& errorOutput);

// The one message at the end: a line "NAME: text" for each outcome that
// shows something, in order, NAME the file's name without its folder.
struct SeveralSummary {
  bool anyFailed = false;
  Text text;
};
SeveralSummary SummaryOf(const std::vector<FileOutcome>& outcomes);

// RunSeveralFiles(files)
//
// Runs the program on each file, shows the summary and ends the process
// (exit code 1 when any run failed, else 0). Never returns.
[[noreturn]] void RunSeveralFiles(const std::vector<Text>& files);
