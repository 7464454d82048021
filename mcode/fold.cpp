#include "fold.h"

#include <vector>

namespace {

// The fold's only look at a line's text; the place to use a cheaper line
// test should the document offer one.
FoldWord WordAt(const TStringList& document, int32_t index) {
  return FoldWordOf(document.Get(index));
}

bool LineReads(const TStringList& document, int32_t index, TextView word) {
  return TextEquals(TrimBlanks(document.Get(index)), word);
}

}  // namespace

FoldWord FoldWordOf(TextView line) {
  const TextView word = TrimmedView(line);
  if (TextEquals(word, u"M80")) return FoldWord::kM80;
  if (TextEquals(word, u"M81")) return FoldWord::kM81;
  if (TextEquals(word, u"M104")) return FoldWord::kM104;
  return FoldWord::kOther;
}

void FoldM80Lines(TStringList& document) {
  // The original document is read from `read` on; lines 0..write-1 already
  // hold the folded result above the current line. Only lines above the
  // current one are ever changed (a Put into an "M104" line), so everything
  // from `read` on is still as loaded.
  const int32_t count = document.Count();
  int32_t read = 0;
  int32_t write = 0;
  // Folded-document indices of the lines above the current one that read
  // "M104", nearest last. Line 0 never goes on: the search stops at line 1.
  std::vector<int32_t> m104Above;

  const auto keep = [&](FoldWord word) {
    if (write != read) document.Put(write, document.Get(read));
    if (word == FoldWord::kM104 && write >= 1) m104Above.push_back(write);
    ++read;
    ++write;
  };

  while (read < count) {
    const FoldWord word = WordAt(document, read);
    if (word != FoldWord::kM80 || m104Above.empty()) {
      keep(word);
      continue;
    }
    // The nearest "M104" above is the stack's top; once folded it no longer
    // reads "M104", so it leaves the stack.
    document.Put(m104Above.back(), Text(u"M104 M180"));
    m104Above.pop_back();
    ++read;  // the "M80" line goes
    // An "M80" on the last line has nothing after it to remove.
    if (read < count && WordAt(document, read) == FoldWord::kM81) ++read;
    // Kept on purpose: the line that moves up into the freed place is not
    // examined for "M80", though it can still be found as an "M104".
    if (read < count) keep(WordAt(document, read));
  }
  // Removed lines leave the end free; shortening from the end moves nothing.
  while (document.Count() > write) document.Delete(document.Count() - 1);
}

void FoldM80LinesBySearch(TStringList& document) {
  for (int32_t lineIndex = 0; lineIndex < document.Count(); ++lineIndex) {
    if (!LineReads(document, lineIndex, u"M80")) continue;
    for (int32_t searchIndex = lineIndex; searchIndex >= 1; --searchIndex) {
      if (!LineReads(document, searchIndex, u"M104")) continue;
      document.Put(searchIndex, Text(u"M104 M180"));
      document.Delete(lineIndex);
      if (lineIndex < document.Count() && LineReads(document, lineIndex, u"M81")) {
        document.Delete(lineIndex);
      }
      break;
    }
  }
}
