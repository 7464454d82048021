#include "separate.h"

#include "line_window.h"

namespace {

// What the walk needs to know of a line.
enum LineMark : uint8_t {
  kBlank = 1,         // only blanks: skipped
  kNumbersIt = 2,     // NumbersProgram: sets the program number
  kEndsProgram = 4,   // EndsProgram
};

uint8_t MarkOf(std::string_view bytes) {
  if (TrimmedAscii(bytes).empty()) return kBlank;
  uint8_t mark = 0;
  if (NumbersProgram(bytes)) mark |= kNumbersIt;
  if (EndsProgram(bytes)) mark |= kEndsProgram;
  return mark;
}

// The leading empty line and the program end's line alone make no program.
bool HoldsAProgram(const TStringList& partList) { return partList.Count() > 2; }

void StartPart(TStringList& partList) {
  partList.Clear();
  partList.Append(Text());
}

}  // namespace

int32_t ProgramNumber(TextView line, int32_t numberLength, int32_t filesWritten) {
  const ParsedInt32 parsed = ParseInt32(CopyRun(line, 2, numberLength));
  return parsed.errorPos == 0 ? parsed.value : filesWritten;
}

Text PartNumberText(int32_t programNumber, int32_t numberLength) {
  const Text digits = IntToDecimal(programNumber);
  const int32_t length = TextLength(digits);
  if (length < numberLength) return RepeatChar(u'0', numberLength - length) + digits;
  if (length > numberLength) return CopyRun(digits, 1, numberLength);
  return digits;
}

Text PartName(int32_t programNumber, int32_t numberLength) {
  const TextView letter = kNumberLetter.Units();
  if (numberLength < kLongestNamePart) return JoinTexts({letter, PartNumberText(programNumber, numberLength)});
  // No decimal text is that long: the number text is zeros, then the digits.
  const Text digits = IntToDecimal(programNumber);
  const int32_t zeros = std::min(numberLength - TextLength(digits), kLongestNamePart);
  return JoinTexts({letter, RepeatChar(u'0', zeros), CopyRun(digits, 1, kLongestNamePart - zeros)});
}

Text NameOfPart(int32_t filesWritten, int32_t programNumber, int32_t numberLength, const Text& firstName) {
  return filesWritten == 0 ? firstName : PartName(programNumber, numberLength);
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

    if (mark & kNumbersIt) programNumber = ProgramNumber(input.Get(lineIndex), numberLength, filesWritten);

    if (mark & kEndsProgram) {
      partList.AppendLinesOf(input, notYetAppended, lineIndex + 1);
      notYetAppended = lineIndex + 1;
      if (HoldsAProgram(partList)) {
        savePart(partList, NameOfPart(filesWritten, programNumber, numberLength, firstName));
        ++filesWritten;
      }
      StartPart(partList);
    }
  }
  // The lines after the last program's end are never saved.
  partList.AppendLinesOf(input, notYetAppended, lineCount);
  return filesWritten;
}

int32_t SeparateProgramsLineByLine(const TStringList& input, TStringList& partList, const Text& firstName,
                                   int32_t numberLength, const SavePart& savePart) {
  int32_t filesWritten = 0;
  int32_t programNumber = 1;
  for (int32_t lineIndex = 0; lineIndex < input.Count(); ++lineIndex) {
    const Text line = input.Get(lineIndex);
    if (TrimBlanks(line).empty()) continue;
    partList.Append(line);
    if (NumbersProgram(TextView(line))) programNumber = ProgramNumber(line, numberLength, filesWritten);
    if (!EndsProgram(TextView(line))) continue;
    if (HoldsAProgram(partList)) {
      savePart(partList, NameOfPart(filesWritten, programNumber, numberLength, firstName));
      ++filesWritten;
    }
    StartPart(partList);
  }
  return filesWritten;
}
