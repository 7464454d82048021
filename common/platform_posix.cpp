// The POSIX half of platform.h: system calls and their error mapping, nothing
// else. The plain-text rules it needs (INI text, code page tables) come from
// the portable frame files.
//
// Each section below belongs to one area of the frame; keep edits inside it.

#include "platform.h"

#include <cstdlib>

namespace platform {

// ===== Start, arguments, end, modules =======================================

void Start(int, void*) {}
std::vector<Text> CommandLineWords() { return {}; }
Text ProgramPath() { return Text(); }
Text LowerCase(const Text& text) { return text; }
bool DebuggerAttached() { return false; }
void EndProcess(int exitCode) { std::_Exit(exitCode); }
Module ModuleOfAddress(uintptr_t) { return {}; }

// ===== Dialogs ================================================================

void ShowMessageDialog(const Text&, const Text&) {}
void ShowFailureDialog(const Text&, const Text&) {}

// ===== Memory and files =======================================================

void* AllocateLarge(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void FreeLarge(void* pointer, size_t) { std::free(pointer); }
Text FullPathName(const Text& name) { return name; }
ReadResult ReadWholeFile(const Text&) { return {}; }
SaveStream::~SaveStream() {}
Result SaveStream::Open(const Text&) { return {}; }
Result SaveStream::Write(const char*, size_t) { return {}; }
Result SaveStream::Commit() { return {}; }

// ===== Names and folders ======================================================

Attributes GetAttributes(const Text&) { return {EntryError::FileNotFound, false, false}; }
FoundEntry FindEntry(const Text&) { return {}; }
OpenAnswer TryOpenForReading(const Text&, bool) { return {}; }
bool CreateFolder(const Text&) { return false; }

// ===== Settings files =========================================================

Text ProfileRead(const Text&, const Text&, const Text&, const Text& defaultValue) { return defaultValue; }
bool ProfileWrite(const Text&, const Text&, const Text&, const Text&) { return false; }
void ProfileFlush(const Text&) {}

// ===== Code pages =============================================================

uint32_t AnsiCodePage() { return 1252; }
bool DecodeBytes(uint32_t, const char*, size_t, bool, Text&) { return false; }
void EncodeText(uint32_t, const char16_t*, size_t, std::string&) {}

}  // namespace platform
