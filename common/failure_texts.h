// The messages of the frame's failures, one function per text, in the words
// the failure report shows them. Every failure the frame raises takes its
// message from here; no part and no tool puts one together itself.
//
// Names: where a text says "full path" it names the file as the system
// resolves it (platform::FullPathName, so a relative name gets the current
// folder in front); elsewhere the name stands as the caller gave it. A
// system's reason loses the line end and full stop it comes with.
#pragma once

#include <cstdint>

#include "platform.h"
#include "text.h"

// EFOpenError, a file that cannot be read: its full path, then the reason.
//
//   in.nc, "Zugriff verweigert.\r\n"  ->  Datei <cwd>/in.nc kann nicht geöffnet werden. Zugriff verweigert
Text OpenFailureText(const Text& fileName, const Text& reason);

// EFOpenError for a file over 2 GB, or with more lines than an index holds.
//
//   in.nc  ->  Datei <cwd>/in.nc kann nicht geöffnet werden. Die Datei ist zu groß
Text TooLargeFailureText(const Text& fileName);

// EFOpenError for a file that another program changed while it was read,
// with what happened to it.
//
//   in.nc, Shortened  ->  Datei <cwd>/in.nc kann nicht geöffnet werden. Die Datei wurde während der Bearbeitung gekürzt
//   in.nc, Grown      ->  ... Die Datei wurde während der Bearbeitung verlängert
//   in.nc, Rewritten  ->  ... Die Datei wurde während der Bearbeitung geändert
Text ChangedWhileReadFailureText(const Text& fileName, platform::ReadChange change);

// EFCreateError, a file that cannot be written: its full path in quotes,
// then the reason; the save's refusal of the input itself (kInputItself,
// save_protocol.h) as InputAsTargetFailureText says it.
//
//   out.nc, "Zugriff verweigert.\r\n"   ->  Datei "<cwd>/out.nc" kann nicht erstellt werden. Zugriff verweigert
//   out.nc, platform::kInputItself     ->  Datei "out.nc" kann nicht erstellt werden. Sie ist die Eingabedatei selbst
Text CreateFailureText(const Text& fileName, const Text& reason);

// EFCreateError for a target that is the input itself (RefuseInputAsTarget);
// the name as given.
//
//   D:\nc\A.tap  ->  Datei "D:\nc\A.tap" kann nicht erstellt werden. Sie ist die Eingabedatei selbst
Text InputAsTargetFailureText(const Text& target);

// EFCreateError for a file name longer than any file system takes: the path
// as given, the name's length and the most a file system allows.
//
//   out/P000…, 1000, 255  ->  Datei "out/P000…" kann nicht erstellt werden. Der Name hat 1000 Zeichen,
//                             mehr als ein Dateisystem erlaubt (255)
Text NameTooLongFailureText(const Text& path, int64_t nameLength, int32_t longestName);

// EWriteError, a write that did not reach the file.
//
//   ->  Stream-Schreibfehler
Text WriteFailureText();

// EEncodingError, bytes that do not decode.
//
//   ->  Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden
Text EncodingFailureText();

// EStringListError for an index outside 0..highest: the short form names the
// index, the long one the valid range too.
//
//   7, 4, short  ->  Listenindex außerhalb des gültigen Bereichs (7)
//   7, 4, long   ->  Listenindex außerhalb des gültigen Bereichs (7). TStringList Objektbereich ist 0..4
Text IndexFailureText(int32_t index, int32_t highest, bool shortForm);

// EIniFileException, a settings file that cannot be written; the name as
// given.
//
//   D:\tools\korbel.ini  ->  In D:\tools\korbel.ini kann nicht geschrieben werden
Text SettingsWriteFailureText(const Text& fileName);

// EInOutError (error code 3), a folder path that runs into an empty name;
// the name as given, on a line of its own in brackets.
//
//   (empty)  ->  Verzeichnis kann nicht erstellt werden CR LF []
Text FolderFailureText(const Text& name);

// EOutOfMemory, memory exhausted.
//
//   ->  Zu wenig Arbeitsspeicher
Text OutOfMemoryFailureText();

// A file of a run of several (several_files.h) whose own run could not be
// started, or ended with a code but no report; shown after the file's name.
//
//   ->  Das Programm konnte nicht gestartet werden
//   137  ->  Ohne Meldung beendet, Exit-Code 137
Text NotStartedFailureText();
Text EndedSilentlyFailureText(int32_t exitCode);
