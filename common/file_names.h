// File names and folders.
//
// The name operations are pure text over a set of delimiters: the path
// delimiter, the drive delimiter (or none) and the extension mark. The
// Windows set is \ and :, the POSIX set / alone; kSystemDelimiters is the
// running platform's.
#pragma once

#include "text.h"

struct NameDelimiters {
  char16_t path;
  char16_t drive;  // 0: none
};
inline constexpr NameDelimiters kWindowsDelimiters{u'\\', u':'};
inline constexpr NameDelimiters kPosixDelimiters{u'/', 0};
#ifdef _WIN32
inline constexpr NameDelimiters kSystemDelimiters = kWindowsDelimiters;
#else
inline constexpr NameDelimiters kSystemDelimiters = kPosixDelimiters;
#endif

Text ReplaceExtension(const Text& name, const Text& newExtension,
                      const NameDelimiters& delims = kSystemDelimiters);
Text NamePart(const Text& path, const NameDelimiters& delims = kSystemDelimiters);
Text FolderPart(const Text& path, const NameDelimiters& delims = kSystemDelimiters);
Text EnsureTrailingDelimiter(const Text& path, const NameDelimiters& delims = kSystemDelimiters);
Text DropTrailingDelimiter(const Text& path, const NameDelimiters& delims = kSystemDelimiters);

// File system questions and changes; never fail.
bool IsExistingFile(const Text& name);
bool IsExistingFolder(const Text& name);
bool MakeFolder(const Text& name);
// Raises EInOutError for an empty name.
bool MakeFolderPath(const Text& name);
