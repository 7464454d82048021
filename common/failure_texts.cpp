/*
 * Builds each German failure message by joining fixed wording with names, numbers and the system's
 * reason, and returns it as text; raising the failure is left to the caller. The open and the
 * create messages each run through one helper, so their sentence stands in one place. A reason
 * that comes from the system is cleaned before it reaches a helper, while the fixed reasons go in
 * as they are.
 */
#include "failure_texts.h"

#include <string>

#include "platform.h"
#include "save_protocol.h"

namespace {

// The system's reason without the line ends and the full stop it comes with.
Text CleanReason(Text reason) {
  while (!reason.empty() && (reason.back() <= 0x20 || reason.back() == u'.')) reason.pop_back();
  // All trailing stops, blanks and control characters go, in whatever order they stand:
  // "verweigert.\r\n" loses LF, CR, then the stop. A reason made of nothing else comes back empty.
  return reason;
}

Text CannotOpen(const Text& fileName, TextView reason) {
  return JoinTexts({u"Datei ", platform::FullPathName(fileName), u" kann nicht geöffnet werden. ", reason});
}

// Takes the name ready to show, unlike CannotOpen, which resolves it itself: callers choose
// between full path and name as given.
Text CannotCreate(TextView shownName, TextView reason) {
  return JoinTexts({u"Datei \"", shownName, u"\" kann nicht erstellt werden. ", reason});
}

}  // namespace

Text OpenFailureText(const Text& fileName, const Text& reason) { return CannotOpen(fileName, CleanReason(reason)); }

Text TooLargeFailureText(const Text& fileName) { return CannotOpen(fileName, u"Die Datei ist zu groß"); }

Text ChangedWhileReadFailureText(const Text& fileName, platform::ReadChange change) {
  switch (change) {
    case platform::ReadChange::Grown:
      return CannotOpen(fileName, u"Die Datei wurde während der Bearbeitung verlängert");
    case platform::ReadChange::Rewritten:
      return CannotOpen(fileName, u"Die Datei wurde während der Bearbeitung geändert");
    // Shortened lands here, and so would any value later added to ReadChange.
    default:
      return CannotOpen(fileName, u"Die Datei wurde während der Bearbeitung gekürzt");
  }
}

Text CreateFailureText(const Text& fileName, const Text& reason) {
  // Compared before CleanReason, so the reason must still be exactly kInputItself.
  if (reason == platform::kInputItself) return InputAsTargetFailureText(fileName);
  return CannotCreate(platform::FullPathName(fileName), CleanReason(reason));
}

Text InputAsTargetFailureText(const Text& target) { return CannotCreate(target, platform::kInputItself); }

Text NameTooLongFailureText(const Text& path, int64_t nameLength, int32_t longestName) {
  return CannotCreate(path, JoinTexts({u"Der Name hat ", TextFromAscii(std::to_string(nameLength)),
                                       u" Zeichen, mehr als ein Dateisystem erlaubt (", IntToDecimal(longestName),
                                       u")"}));
}

Text WriteFailureText() { return u"Stream-Schreibfehler"; }

Text EncodingFailureText() { return u"Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden"; }

Text IndexFailureText(int32_t index, int32_t highest, bool shortForm) {
  // No full stop here, because the long form supplies its own before going on.
  Text message = JoinTexts({u"Listenindex außerhalb des gültigen Bereichs (", IntToDecimal(index), u")"});
  if (shortForm) return message;
  return JoinTexts({message, u". TStringList Objektbereich ist 0..", IntToDecimal(highest)});
}

Text SettingsWriteFailureText(const Text& fileName) {
  return JoinTexts({u"In ", fileName, u" kann nicht geschrieben werden"});
}

Text FolderFailureText(const Text& name) {
  return JoinTexts({u"Verzeichnis kann nicht erstellt werden", u"\r\n[", name, u"]"});
}

Text OutOfMemoryFailureText() { return u"Zu wenig Arbeitsspeicher"; }

Text NotStartedFailureText() { return u"Das Programm konnte nicht gestartet werden"; }

Text EndedSilentlyFailureText(int32_t exitCode) {
  return u"Ohne Meldung beendet, Exit-Code " + IntToDecimal(exitCode);
}
