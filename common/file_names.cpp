#include "file_names.h"

// Stub, replaced by the name operations and folder questions.
Text ReplaceExtension(const Text& name, const Text&, const NameDelimiters&) { return name; }
Text NamePart(const Text& path, const NameDelimiters&) { return path; }
Text FolderPart(const Text& path, const NameDelimiters&) { return path; }
Text EnsureTrailingDelimiter(const Text& path, const NameDelimiters&) { return path; }
Text DropTrailingDelimiter(const Text& path, const NameDelimiters&) { return path; }
bool IsExistingFile(const Text&) { return false; }
bool IsExistingFolder(const Text&) { return false; }
bool MakeFolder(const Text&) { return false; }
bool MakeFolderPath(const Text&) { return false; }
