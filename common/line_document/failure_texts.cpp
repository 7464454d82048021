/*
 * Builds the German texts for the line document's failures from fixed wording, a path or an index,
 * and the reason the platform gave. The functions only return text and throw nothing of their own
 * accord; the caller puts it into the exception.
 */
#include "line_document/failure_texts.h"

#include "platform.h"
#include "save_protocol.h"

namespace line_document {

const Text kTooLargeReason = u"Die Datei ist zu groß";
const Text kEncodingMessage = u"Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden";
const Text kWriteMessage = u"Stream-Schreibfehler";

namespace {

// The system's reason without the line ends and the full stop it comes with.
Text CleanReason(Text reason) {
  while (!reason.empty() && (reason.back() <= 0x20 || reason.back() == u'.')) reason.pop_back();
  // Code units up to 0x20 take in CR, LF and blanks, so "denied.\r\n" loses LF, CR and the full
  // stop in turn. A reason of nothing else comes back empty.
  return reason;
}

}  // namespace

Text ChangedWhileReadReason(platform::ReadChange change) {
  switch (change) {
    case platform::ReadChange::Grown:
      return u"Die Datei wurde während der Bearbeitung verlängert";
    case platform::ReadChange::Rewritten:
      return u"Die Datei wurde während der Bearbeitung geändert";
    // None would land here too, so a caller has to rule it out first.
    default:
      return u"Die Datei wurde während der Bearbeitung gekürzt";
  }
}

Text OpenFailureText(const Text& fileName, const Text& reason) {
  return JoinTexts({u"Datei ", platform::FullPathName(fileName), u" kann nicht geöffnet werden. ", CleanReason(reason)});
}

Text CreateFailureText(const Text& fileName, const Text& reason) {
  if (reason == platform::kInputItself) {
    return JoinTexts({u"Datei \"", fileName, u"\" kann nicht erstellt werden. ", reason});
  }
  return JoinTexts(
      {u"Datei \"", platform::FullPathName(fileName), u"\" kann nicht erstellt werden. ", CleanReason(reason)});
}

Text IndexFailureText(int32_t index, int32_t highest, bool shortForm) {
  Text message = JoinTexts({u"Listenindex außerhalb des gültigen Bereichs (", IntToDecimal(index), u")"});
  if (shortForm) return message;
  return JoinTexts({message, u". TStringList Objektbereich ist 0..", IntToDecimal(highest)});
}

}  // namespace line_document
