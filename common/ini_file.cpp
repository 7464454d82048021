#include "ini_file.h"

#include "failure_texts.h"
#include "platform.h"

int32_t TCustomIniFile::ReadInteger(const Text& section, const Text& key, int32_t defaultValue) {
  // An empty default, so a missing key does not convert either; nothing is trimmed.
  const ParsedInt32 parsed = ParseInt32(ReadString(section, key, Text()));
  return parsed.errorPos == 0 ? parsed.value : defaultValue;
}

void TCustomIniFile::WriteInteger(const Text& section, const Text& key, int32_t value) {
  WriteString(section, key, IntToDecimal(value));
}

TIniFile::~TIniFile() {
  try {
    UpdateFile();
  } catch (...) {
    // Release never fails; every write has reached the file already.
  }
}

Text TIniFile::ReadString(const Text& section, const Text& key, const Text& defaultValue) {
  return platform::ProfileRead(FileName(), section, key, defaultValue);
}

void TIniFile::WriteString(const Text& section, const Text& key, const Text& value) {
  if (!platform::ProfileWrite(FileName(), section, key, value)) {
    throw EIniFileException(SettingsWriteFailureText(FileName()));
  }
}

void TIniFile::UpdateFile() { platform::ProfileFlush(FileName()); }
