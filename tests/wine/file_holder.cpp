// Holds a file open the way another Windows program would, for the sharing
// tests: opens argument 1 for reading ("read": read access, read sharing) or
// for writing ("write": write access, read and write sharing) as argument 2
// says, writes the file named by argument 3 with ".ready" appended once the
// file is open, and keeps it open until a file named by argument 3 appears
// (at most 60 s).
//
// Exit code 0 after holding the file, 3 when it could not be opened.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  const bool forWriting = std::wstring(argv[2]) == L"write";
  const HANDLE held =
      CreateFileW(argv[1], forWriting ? GENERIC_WRITE : GENERIC_READ,
                  forWriting ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 3;

  const std::wstring release = argv[3];
  const HANDLE ready = CreateFileW((release + L".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);

  for (int i = 0; i < 600 && GetFileAttributesW(release.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  CloseHandle(held);
  return 0;
}
