// vasto's fold on a document in memory, the two ways mcode/fold.h has it:
//   FoldM80Lines          the linear pass the program runs, also reading
//                         what the lines say a window of a few lines ahead;
//   FoldM80LinesBySearch  the plain upward search beside it, the rule read
//                         step by step, with an "M80" on the last line
//                         folded and nothing after it removed.
// Both must give the same lines, and neither may raise anything.
#include <vector>

#include "fold.h"
#include "fuzz_util.h"
#include "string_list.h"
#include "text.h"

namespace {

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
  try {
    FoldM80Lines(linear);
    FoldM80Lines(windowed, static_cast<int32_t>(1 + size % 4));
    FoldM80LinesBySearch(bySearch);
  } catch (const Exception& failure) {
    FUZZ_CHECK(false, std::string("the fold raised ") + failure.ClassName() + ": " +
                          fuzz::Describe(failure.Message()));
  }
  const std::vector<Text> want = LinesOf(bySearch);
  FUZZ_CHECK(LinesOf(linear) == want, want, LinesOf(linear));
  FUZZ_CHECK(LinesOf(windowed) == want, want, LinesOf(windowed));
  return 0;
}
