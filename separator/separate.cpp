#include "separate.h"

#include "line_window.h"

namespace {

// What the walk needs to know of a line.
enum LineMark : uint8_t {
  kBlank = 1,         // only blanks: skipped
  kNumbersIt = 2,     // P or p first: sets the program number
  kEndsProgram = 4,   // holds "M30"
};

uint8_t MarkOf(std::string_view bytes) {
  if (TrimmedAscii(bytes).empty()) return kBlank;
  uint8_t mark = 0;
  // Only the very first character counts: a P after blanks starts no number.
  if (bytes[0] == 'P' || bytes[0] == 'p') mark |= kNumbersIt;
  if (bytes.find("M30") != std::string_view::npos) mark |= kEndsProgram;
  return mark;
}

}  // namespace

Text PartNumberText(int32_t programNumber, int32_t numberLength) {
  const Text digits = IntToDecimal(programNumber);
  const int32_t length = TextLength(digits);
  if (length < numberLength) return RepeatChar(u'0', numberLength - length) + digits;
  if (length > numberLength) return CopyRun(digits, 1, numberLength);
  return digits;
}

int32_t SeparatePrograms(const TStringList& input, TStringList& partList, const Text& firstName,
                         int32_t numberLength, const SavePart& savePart, int32_t window) {
  int32_t filesWritten = 0;
  int32_t programNumber = 1;
  // The count is taken once: the input is never changed while it is walked.
  const int32_t lineCount = input.Count();
  // The rules look for ASCII only, so the lines are read as the input's own
  // bytes, a window at a time, and only a line that starts a program number
  // is read as text. The lines go to the part list as references to the
  // input's bytes, a stretch between two skipped lines or program ends at a
  // time.
  LineWindow marks(input, [](std::string_view line) { return MarkOf(line); }, window);
  int32_t notYetAppended = 0;  // the lines from here up to the current one go to the part list
  for (int32_t lineIndex = 0; lineIndex < lineCount; ++lineIndex) {
    const uint8_t mark = marks.At(lineIndex);
    if (mark == 0) continue;
    if (mark & kBlank) {
      partList.AppendLinesOf(input, notYetAppended, lineIndex);
      notYetAppended = lineIndex + 1;
      continue;
    }

    if (mark & kNumbersIt) {
      const Text line = input.Get(lineIndex);
      const ParsedInt32 parsed = ParseInt32(CopyRun(line, 2, numberLength));
      programNumber = parsed.errorPos == 0 ? parsed.value : filesWritten;
    }

    if (mark & kEndsProgram) {
      partList.AppendLinesOf(input, notYetAppended, lineIndex + 1);
      notYetAppended = lineIndex + 1;
      // The leading empty line and the M30 line alone make no program.
      if (partList.Count() > 2) {
        if (filesWritten == 0) {
          savePart(partList, firstName);
        } else {
          savePart(partList, JoinTexts({u"P", PartNumberText(programNumber, numberLength)}));
        }
        ++filesWritten;
      }
      partList.Clear();
      partList.Append(Text());
    }
  }
  // The lines after the last program's end are never saved.
  partList.AppendLinesOf(input, notYetAppended, lineCount);
  return filesWritten;
}
