/*
 * Splits a list of lines into programs and names the part each is saved under. The walk gathers
 * non-blank lines in partList, lets number lines set the program number, and at an end line hands
 * list and name to savePart. The caller must pass partList with its empty first line in place,
 * because the test for a program counts it.
 */
#include "separate.h"

#include <algorithm>


namespace {

// The leading empty line and the program end's line alone make no program.
bool HoldsAProgram(const TStringList& partList) { return partList.Count() > 2; }

void StartPart(TStringList& partList) {
  partList.Clear();
  partList.Append(Text());
}

}  // namespace

bool EndsProgram(TextView line) {
  for (const std::string_view word : kProgramEnds) {
    // The cast keeps a byte above 0x7F from turning negative where char is signed.
    const auto equal = [](char16_t unit, char byte) { return unit == static_cast<unsigned char>(byte); };
    if (std::search(line.begin(), line.end(), word.begin(), word.end(), equal) != line.end()) return true;
  }
  return false;
}

bool EndsProgram(std::string_view line) {
  for (const std::string_view word : kProgramEnds) {
    if (line.find(word) != std::string_view::npos) return true;
  }
  return false;
}

int32_t ProgramNumber(TextView line, int32_t numberLength, int32_t filesWritten) {
  // Positions count from 1, so 2 skips the letter.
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
  // The digits get only the room the zeros leave: for 12 and 256, 254 zeros and then just "1", 256
  // characters with the letter.
  const int32_t zeros = std::min(numberLength - TextLength(digits), kLongestNamePart);
  return JoinTexts({letter, RepeatChar(u'0', zeros), CopyRun(digits, 1, kLongestNamePart - zeros)});
}

Text NameOfPart(int32_t filesWritten, int32_t programNumber, int32_t numberLength, const Text& firstName) {
  return filesWritten == 0 ? firstName : PartName(programNumber, numberLength);
}

int32_t SeparateProgramsLineByLine(const TStringList& input, TStringList& partList, const Text& firstName,
                                   int32_t numberLength, const SavePart& savePart) {
  int32_t filesWritten = 0;
  int32_t programNumber = 1;
  for (int32_t lineIndex = 0; lineIndex < input.Count(); ++lineIndex) {
    const Text line = input.Get(lineIndex);
    if (TrimBlanks(line).empty()) continue;
    partList.Append(line);
    // Read before the end test, so a line that does both names its own program.
    if (NumbersProgram(TextView(line))) programNumber = ProgramNumber(line, numberLength, filesWritten);
    if (!EndsProgram(TextView(line))) continue;
    if (HoldsAProgram(partList)) {
      savePart(partList, NameOfPart(filesWritten, programNumber, numberLength, firstName));
      ++filesWritten;
    }
    // Also runs when nothing was saved, so a lone end line is not carried into the next program.
    StartPart(partList);
  }
  return filesWritten;
}
