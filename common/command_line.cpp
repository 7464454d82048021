#include "command_line.h"

#include <algorithm>

namespace {

constexpr char16_t kQuote = u'"';

// Blanks, tabs, line breaks and every other control character end a word.
bool Separates(char16_t unit) { return unit >= 1 && unit <= 32; }

}  // namespace

std::vector<Text> SplitCommandLine(TextView commandLine) {
  // The text ends at its first zero code, as a C string would.
  const size_t end = std::min(commandLine.find(u'\0'), commandLine.size());
  std::vector<Text> words;
  size_t pos = 0;
  while (true) {
    // Separators, and any pair of double quotes in front of a word.
    while (true) {
      while (pos < end && Separates(commandLine[pos])) ++pos;
      if (pos + 1 < end && commandLine[pos] == kQuote && commandLine[pos + 1] == kQuote) {
        pos += 2;
        continue;
      }
      break;
    }
    if (pos >= end) break;

    Text word;
    while (pos < end && commandLine[pos] > 32) {
      if (commandLine[pos] != kQuote) {
        word.push_back(commandLine[pos++]);
        continue;
      }
      // A quoted run takes everything up to the next double quote.
      ++pos;
      while (pos < end && commandLine[pos] != kQuote) word.push_back(commandLine[pos++]);
      if (pos < end) ++pos;
    }
    words.push_back(std::move(word));
  }
  return words;
}
