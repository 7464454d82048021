// The Win32 half of platform.h, reading a file: the whole file into memory
// from AllocateLarge, others allowed to read along but not to write; a file
// changed just now is hashed as it is read (content_hash.h).

#include <algorithm>
#include <climits>
#include <new>

#include "content_hash.h"
#include "internal.h"
#include "tuning.h"

namespace platform {

namespace {

// Reads up to size bytes into data, got how many came; a stamp of a file
// changed just now gets their hash, each piece hashed right after it came.
bool ReadAll(HANDLE file, char* data, DWORD size, FileStamp& stamp, DWORD& got) {
  if (!stamp.recent) return ReadFile(file, data, size, &got, nullptr) != 0;
  ContentHash hash;
  got = 0;
  while (got < size) {
    const DWORD wanted = std::min<DWORD>(kHashedReadPiece, size - got);
    DWORD came = 0;
    if (!ReadFile(file, data + got, wanted, &came, nullptr)) return false;
    hash.Add(data + got, came);
    got += came;
    if (came < wanted) break;
  }
  stamp.content = hash.Value();
  return true;
}

}  // namespace

ReadResult ReadWholeFile(const Text& name) {
  ReadResult read;
  // Others may read along, but nobody may hold the file open for writing.
  const HANDLE file =
      CreateFileW(Wide(name), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    read.result = Failed(GetLastError());
    return read;
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file, &size)) {
    read.result = Failed(GetLastError());
    CloseHandle(file);
    return read;
  }
  if (size.QuadPart > INT_MAX) {
    read.tooLarge = true;
    CloseHandle(file);
    return read;
  }
  read.stamp = StampOfFile(file);
  const DWORD wanted = static_cast<DWORD>(size.QuadPart);
  if (wanted > 0) {
    read.data = static_cast<char*>(AllocateLarge(wanted));
    if (read.data == nullptr) {
      CloseHandle(file);
      throw std::bad_alloc();  // reported as exhausted memory, like every other allocation
    }
    // One request (pieces hashed as they come for a file changed just now),
    // and one byte more that must not be there: a file that ends early or
    // goes on changed while it was read.
    read.stamp.recent = ChangedJustNow(read.stamp);
    DWORD got = 0;
    char more = 0;
    DWORD past = 0;
    if (!ReadAll(file, read.data, wanted, read.stamp, got) ||
        (got == wanted && !ReadFile(file, &more, 1, &past, nullptr))) {
      read.result = Failed(GetLastError());
    } else if (got != wanted || past != 0) {
      read.result.ok = false;
      read.changedWhileRead = got != wanted ? ReadChange::Shortened : ReadChange::Grown;
    }
    if (!read.result.ok) {
      FreeLarge(read.data, wanted);
      read.data = nullptr;
    } else {
      read.size = wanted;
    }
  }
  CloseHandle(file);
  return read;
}

}  // namespace platform
