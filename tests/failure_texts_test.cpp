// The failures' messages, each as the failure report shows it.
#include "failure_texts.h"

#include <gtest/gtest.h>

#include "platform.h"
#include "save_protocol.h"
#include "text.h"

namespace {

// Texts are compared whole, so a change in quoting, spacing or punctuation fails a row. No
// expected text ends in a full stop, although the report of a real run shows one, as in
// "Stream-Schreibfehler.".
TEST(FailureTexts, EachTextInFull) {
  const Text file = u"/nc/in.nc";
  // On Windows a rooted path without a drive gains one, so the expected texts take the full name
  // from the platform instead of spelling it out.
  const Text full = platform::FullPathName(file);
  struct Case { const char* what; Text got, want; };
  // System reasons lose their trailing line break, blank and full stop: "Zugriff verweigert.\r\n"
  // ends as "Zugriff verweigert". CreateFailureText normally shows the full path, but with
  // kInputItself it keeps the name as given, matching InputAsTargetFailureText. The length
  // 2147483648 is one more than a signed 32-bit integer holds, so it must travel in a wider type.
  // The long index text prints its second argument unchanged as the upper bound, 4 giving 0..4.
  const Case cases[] = {
      {"open, reason cleaned", OpenFailureText(file, u"Zugriff verweigert.\r\n"),
       u"Datei " + full + u" kann nicht geöffnet werden. Zugriff verweigert"},
      {"too large", TooLargeFailureText(file), u"Datei " + full + u" kann nicht geöffnet werden. Die Datei ist zu groß"},
      {"shortened while read", ChangedWhileReadFailureText(file, platform::ReadChange::Shortened),
       u"Datei " + full + u" kann nicht geöffnet werden. Die Datei wurde während der Bearbeitung gekürzt"},
      {"grown while read", ChangedWhileReadFailureText(file, platform::ReadChange::Grown),
       u"Datei " + full + u" kann nicht geöffnet werden. Die Datei wurde während der Bearbeitung verlängert"},
      {"rewritten while read", ChangedWhileReadFailureText(file, platform::ReadChange::Rewritten),
       u"Datei " + full + u" kann nicht geöffnet werden. Die Datei wurde während der Bearbeitung geändert"},
      {"create, reason cleaned", CreateFailureText(file, u"Zugriff verweigert. "),
       u"Datei \"" + full + u"\" kann nicht erstellt werden. Zugriff verweigert"},
      {"input as target, name as given", InputAsTargetFailureText(u"D:\\nc\\A.tap"),
       u"Datei \"D:\\nc\\A.tap\" kann nicht erstellt werden. Sie ist die Eingabedatei selbst"},
      {"the save's refusal of the input, name as given", CreateFailureText(u"out/A.tap", platform::kInputItself),
       u"Datei \"out/A.tap\" kann nicht erstellt werden. Sie ist die Eingabedatei selbst"},
      {"name too long, beyond 32 bits", NameTooLongFailureText(u"out/P0", 2147483648, 255),
       u"Datei \"out/P0\" kann nicht erstellt werden. Der Name hat 2147483648 Zeichen, mehr als ein "
       u"Dateisystem erlaubt (255)"},
      {"write", WriteFailureText(), u"Stream-Schreibfehler"},
      {"encoding", EncodingFailureText(),
       u"Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden"},
      {"index, short", IndexFailureText(7, 4, true), u"Listenindex außerhalb des gültigen Bereichs (7)"},
      {"index, long", IndexFailureText(-1, 4, false),
       u"Listenindex außerhalb des gültigen Bereichs (-1). TStringList Objektbereich ist 0..4"},
      {"settings write", SettingsWriteFailureText(u"korbel.ini"), u"In korbel.ini kann nicht geschrieben werden"},
      {"folder", FolderFailureText(u""), u"Verzeichnis kann nicht erstellt werden\r\n[]"},
      {"out of memory", OutOfMemoryFailureText(), u"Zu wenig Arbeitsspeicher"},
  };
  // All texts were already built when the table was initialised, so a crash inside one of the
  // functions carries no row label.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, c.got);
  }
}

}  // namespace
