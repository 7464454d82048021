#include "separate.h"

Text PartNumberText(int32_t programNumber, int32_t numberLength) {
  const Text digits = IntToDecimal(programNumber);
  const int32_t length = TextLength(digits);
  if (length < numberLength) return RepeatChar(u'0', numberLength - length) + digits;
  if (length > numberLength) return CopyRun(digits, 1, numberLength);
  return digits;
}

int32_t SeparatePrograms(const TStringList& input, TStringList& partList, const Text& firstName,
                         int32_t numberLength, const SavePart& savePart) {
  int32_t filesWritten = 0;
  int32_t programNumber = 1;
  // The count is taken once: the input is never changed while it is walked.
  const int32_t lineCount = input.Count();
  // The rules below look for ASCII only, so most lines are looked at as
  // the input's own bytes and copied to the part as a reference to them;
  // only a line that starts a program number is read as text.
  std::string scratch;
  for (int32_t lineIndex = 0; lineIndex < lineCount; ++lineIndex) {
    const std::string_view bytes = input.GetAscii(lineIndex, scratch);
    if (TrimmedAscii(bytes).empty()) continue;
    const bool hasM30 = bytes.find("M30") != std::string_view::npos;
    partList.AppendLineOf(input, lineIndex);

    // Only the very first character counts: a P after blanks starts no number.
    if (bytes[0] == 'P' || bytes[0] == 'p') {
      const Text line = input.Get(lineIndex);
      const ParsedInt32 parsed = ParseInt32(CopyRun(line, 2, numberLength));
      programNumber = parsed.errorPos == 0 ? parsed.value : filesWritten;
    }

    if (hasM30) {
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
  return filesWritten;
}
