// Helpers the files of the Win32 half share: the wide API's text, the
// system's reasons, and the error mapping. Private to common/win32/; the
// only header of the frame that includes <windows.h>.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform.h"

namespace platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide API speaks UTF-16");

inline const wchar_t* Wide(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

inline Text FromWide(const wchar_t* text, size_t size) { return Text(reinterpret_cast<const char16_t*>(text), size); }

// The system's description of an error code, as FormatMessageW gives it
// (trailing blanks and full stops are the caller's to trim). Empty when the
// system has none.
Text SystemReason(DWORD code);

// ok false with SystemReason(code).
Result Failed(DWORD code);

EntryError EntryErrorOf(DWORD code);

// Windows refuses to write a file with the read-only attribute to anyone;
// Wine run by root would open it all the same, so the attribute is asked
// first.
bool IsReadOnlyFile(const Text& name);

// The stamp of platform.h for an open file (save_steps.cpp); unknown when
// the system does not say.
FileStamp StampOfFile(HANDLE handle);
// Whether the stamp's times lie so close to now that a change in the same
// tick of the system's clock would not show in them.
bool ChangedJustNow(const FileStamp& stamp);

}  // namespace platform
