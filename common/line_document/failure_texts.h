// The messages of the line document's failures, in the words the tools
// show them.
#pragma once

#include <cstdint>

#include "platform.h"
#include "text.h"

namespace line_document {

extern const Text kTooLargeReason;   // a file over 2 GB, or with more lines than an index holds
extern const Text kEncodingMessage;  // EEncodingError: bytes that do not decode
extern const Text kWriteMessage;     // EWriteError

// The reason for a file that another program changed while it was read:
// what happened to it.
//
//   Shortened  ->  Die Datei wurde während der Bearbeitung gekürzt
//   Grown      ->  Die Datei wurde während der Bearbeitung verlängert
//   Rewritten  ->  Die Datei wurde während der Bearbeitung geändert
Text ChangedWhileReadReason(platform::ReadChange change);

// EFOpenError's text: the full path, then the reason without its line end
// and full stop.
//
//   "in.nc", "Zugriff verweigert.\r\n"  ->  Datei <cwd>/in.nc kann nicht geöffnet werden. Zugriff verweigert
Text OpenFailureText(const Text& fileName, const Text& reason);

// EFCreateError's text, the same way, with the path in quotes; for the
// input itself as target the name as given, as RefuseInputAsTarget says it.
//
//   "out/A.tap", "Permission denied"     ->  Datei "<cwd>/out/A.tap" kann nicht erstellt werden. Permission denied
//   "out/A.tap", platform::kInputItself  ->  Datei "out/A.tap" kann nicht erstellt werden. Sie ist die Eingabedatei selbst
Text CreateFailureText(const Text& fileName, const Text& reason);

// EStringListError's text for an index outside 0..highest: the short form
// names the index, the long one the valid range too.
//
//   7, 4, short  ->  Listenindex außerhalb des gültigen Bereichs (7)
//   7, 4, long   ->  Listenindex außerhalb des gültigen Bereichs (7). TStringList Objektbereich ist 0..4
Text IndexFailureText(int32_t index, int32_t highest, bool shortForm);

}  // namespace line_document
