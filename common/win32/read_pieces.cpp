// The Win32 half of platform.h, reading a file a piece at a time: others
// allowed to read along but not to write, from the open to the end.

#include <algorithm>
#include <climits>

#include "internal.h"

struct platform::PieceFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  uint64_t size = 0;
  uint64_t read = 0;
  ~PieceFile() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

namespace platform {

void PieceFileDeleter::operator()(PieceFile* file) const { delete file; }

OpenedPieces OpenPieces(const Text& name) {
  OpenedPieces answer;
  PieceFilePtr file(new PieceFile);
  // Others may read along, but nobody may hold the file open for writing.
  file->handle =
      CreateFileW(Wide(name), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file->handle == INVALID_HANDLE_VALUE) {
    answer.result = Failed(GetLastError());
    return answer;
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file->handle, &size)) {
    answer.result = Failed(GetLastError());
    return answer;
  }
  if (size.QuadPart > INT_MAX) {
    answer.result.ok = false;
    answer.tooLarge = true;
    return answer;
  }
  answer.stamp = StampOfFile(file->handle);
  file->size = answer.size = static_cast<uint64_t>(size.QuadPart);
  answer.file = std::move(file);
  return answer;
}

// A file that ends early, or one byte more after the last piece: changed
// while it was read.
PieceRead ReadPiece(PieceFile& file, char* data, size_t room) {
  PieceRead answer;
  const DWORD wanted = static_cast<DWORD>(std::min<uint64_t>(room, file.size - file.read));
  DWORD got = 0;
  char more = 0;
  DWORD past = 0;
  if (wanted > 0 && !ReadFile(file.handle, data, wanted, &got, nullptr)) {
    answer.result = Failed(GetLastError());
    return answer;
  }
  file.read += got;
  answer.got = got;
  if (got == wanted && file.read == file.size && !ReadFile(file.handle, &more, 1, &past, nullptr)) {
    answer.result = Failed(GetLastError());
  } else if (got != wanted || past != 0) {
    answer.result.ok = false;
    answer.changedWhileRead = got != wanted ? ReadChange::Shortened : ReadChange::Grown;
  }
  return answer;
}

}  // namespace platform
