#include "ini_file.h"

// Stub, replaced by the settings object.
int32_t TCustomIniFile::ReadInteger(const Text&, const Text&, int32_t defaultValue) { return defaultValue; }
void TCustomIniFile::WriteInteger(const Text&, const Text&, int32_t) {}
TIniFile::~TIniFile() = default;
Text TIniFile::ReadString(const Text&, const Text&, const Text& defaultValue) { return defaultValue; }
void TIniFile::WriteString(const Text&, const Text&, const Text&) {}
void TIniFile::UpdateFile() {}
