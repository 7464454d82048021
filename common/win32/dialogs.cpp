// The Win32 half of platform.h, dialogs: MessageBoxW, and standard error
// where no message box can be shown.

#include <string>

#include "display_text.h"
#include "internal.h"

namespace platform {

// Where no message box can be shown (no interactive desktop; Wine without a
// display, where MessageBoxW returns -1 at once), the text goes to standard
// error in UTF-8, the same bytes as the POSIX build writes without a
// display. A program started normally has no standard error handle, so this
// writes nothing there.
void WriteToStandardError(const Text& text) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const std::string bytes = Utf8FromText(text);
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    if (!WriteFile(error, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr) ||
        wrote == 0) {
      return;
    }
    done += wrote;
  }
}

// A message box without an owner is centred on the screen; no icon flag, so
// none is shown. It answers IDOK however it is closed, and 0 or -1 only when
// it could not be shown.
void ShowMessageDialog(const Text& caption, const Text& text) {
  if (MessageBoxW(nullptr, Wide(text), Wide(caption), MB_OK) > 0) return;
  WriteToStandardError(JoinTexts({text, u"\n"}));
}

void ShowFailureDialog(const Text& caption, const Text& text) {
  if (MessageBoxW(nullptr, Wide(text), Wide(caption), MB_OK | MB_ICONERROR | MB_TASKMODAL) > 0) return;
  WriteToStandardError(LineFeedsOnly(text));
}

}  // namespace platform
