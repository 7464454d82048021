// Helpers shared by the fuzz targets: a private scratch folder, checks that
// stop the run with a readable reason, and texts made from raw input bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text.h"

// Stops the run (libFuzzer records the input) when cond is false.
#define FUZZ_CHECK(cond, ...)                                                \
  do {                                                                       \
    if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, #cond, ::fuzz::Describe(__VA_ARGS__)); \
  } while (false)

namespace fuzz {

[[noreturn]] void Fail(const char* file, int line, const char* condition, const std::string& detail);

// A short printable form for the failure message: ASCII as it is, every
// other code unit as \uXXXX.
std::string Describe();
std::string Describe(const std::string& note);
std::string Describe(const Text& text);
std::string Describe(const Text& want, const Text& got);
std::string Describe(const std::vector<Text>& want, const std::vector<Text>& got);

// Removes the display variables, so that nothing the targets call can open a
// dialog; a message then goes to standard error.
void HideDisplay();

// A fresh folder of the target's own in /dev/shm (or the temporary folder),
// removed when the process ends normally.
const std::string& ScratchFolder(const char* target);

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
// The names in folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder);

// Input bytes as a text: the first byte chooses how the rest is read, one
// code unit per byte (even) or per pair of bytes, low byte first (odd), so
// both ASCII-only texts and texts with wide code units come up.
Text TextFromInput(const uint8_t* data, size_t size);

// Input bytes as lines: the text above cut at LF (CR stays in the line).
std::vector<Text> LinesFromInput(const uint8_t* data, size_t size);

}  // namespace fuzz
