// vasto's fold on a document in memory, three ways:
//   FoldM80Lines          the linear pass the program runs, also reading
//                         what the lines say a window of a few lines ahead;
//   FoldM80LinesBySearch  the plain upward search beside it;
//   LiteralFold (below)   the rule read step by step over a vector of lines,
//                         with an "M80" on the last line folded and nothing
//                         after it removed.
// All three must give the same lines, and none may raise anything.
#include <vector>

#include "fold.h"
#include "fuzz_util.h"
#include "string_list.h"
#include "text.h"

namespace {

bool Reads(const Text& line, TextView word) { return TrimBlanks(line) == word; }

std::vector<Text> LiteralFold(std::vector<Text> lines) {
  for (size_t lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
    if (!Reads(lines[lineIndex], u"M80")) continue;
    for (size_t searchIndex = lineIndex; searchIndex >= 1; --searchIndex) {
      if (!Reads(lines[searchIndex], u"M104")) continue;
      lines[searchIndex] = u"M104 M180";
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(lineIndex));
      if (lineIndex < lines.size() && Reads(lines[lineIndex], u"M81")) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(lineIndex));
      }
      break;
    }
  }
  return lines;
}

std::vector<Text> LinesOf(const TStringList& document) {
  std::vector<Text> lines;
  for (int32_t i = 0; i < document.Count(); ++i) lines.push_back(document.Get(i));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::HideDisplay();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<Text> input = fuzz::LinesFromInput(data, size);
  TStringList linear;
  TStringList windowed;
  TStringList bySearch;
  for (const Text& line : input) {
    linear.Append(line);
    windowed.Append(line);
    bySearch.Append(line);
  }
  const std::vector<Text> want = LiteralFold(input);
  try {
    FoldM80Lines(linear);
    FoldM80Lines(windowed, static_cast<int32_t>(1 + size % 4));
    FoldM80LinesBySearch(bySearch);
  } catch (const Exception& failure) {
    FUZZ_CHECK(false, std::string("the fold raised ") + failure.ClassName() + ": " +
                          fuzz::Describe(failure.Message()));
  }
  FUZZ_CHECK(LinesOf(linear) == want, want, LinesOf(linear));
  FUZZ_CHECK(LinesOf(windowed) == want, want, LinesOf(windowed));
  FUZZ_CHECK(LinesOf(bySearch) == want, want, LinesOf(bySearch));
  return 0;
}
