// The Win32 half of platform.h, settings files: the system's profile layer
// (GetPrivateProfileStringW, WritePrivateProfileStringW), which reads and
// writes the file itself.

#include "internal.h"

namespace platform {

Text ProfileRead(const Text& fileName, const Text& section, const Text& key, const Text& defaultValue) {
  wchar_t buffer[2048] = {};
  const DWORD length =
      GetPrivateProfileStringW(Wide(section), Wide(key), Wide(defaultValue), buffer, 2048, Wide(fileName));
  return FromWide(buffer, length);
}

bool ProfileWrite(const Text& fileName, const Text& section, const Text& key, const Text& value) {
  if (IsReadOnlyFile(fileName)) return false;
  if (!WritePrivateProfileStringW(Wide(section), Wide(key), Wide(value), Wide(fileName))) return false;
  // Nothing of the write may stay in the profile cache when this returns.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, Wide(fileName));
  return true;
}

void ProfileFlush(const Text& fileName) {
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, Wide(fileName));
}

}  // namespace platform
