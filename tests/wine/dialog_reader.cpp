// Reads a message box from inside Wine, for the dialog test: waits up to 30 s
// for a dialog window with the caption given as argument 1 to show, then
// writes to the file named by argument 2, in UTF-8:
//
//   left top right bottom of the dialog window, a line
//   left top right bottom of the work area, a line
//   the text of the dialog's message, as it is, to the end of the file
//
// Exit code 0 when it found the dialog, 3 when none showed.
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
  bytes.resize(static_cast<size_t>(size - 1));
  return bytes;
}

std::string Corners(const RECT& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  HWND dialog = nullptr;
  // Found once it is visible: a message box is sized and placed before it
  // shows.
  for (int i = 0; i < 300 && dialog == nullptr; ++i) {
    dialog = FindWindowW(L"#32770", argv[1]);
    if (dialog != nullptr && !IsWindowVisible(dialog)) dialog = nullptr;
    if (dialog == nullptr) Sleep(100);
  }
  if (dialog == nullptr) return 3;

  // A message box keeps its text in the static control 0xFFFF.
  wchar_t text[4096] = {};
  GetDlgItemTextW(dialog, 0xFFFF, text, 4096);
  RECT window = {};
  GetWindowRect(dialog, &window);
  RECT workArea = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);

  const std::string report = Corners(window) + "\n" + Corners(workArea) + "\n" + Utf8(text);
  const HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
