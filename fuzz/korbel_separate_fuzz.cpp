// korbel's separation loop on a document in memory, against the rule read
// step by step: the parts handed to the save (name and lines), their number,
// and what a failing save leaves behind.
//
// Input: the first byte gives the number length (-2 to 13), the second the
// save that fails (0: none), the rest are the input's lines. The loop reads
// the lines' marks a window of 1 to 4 lines ahead, by the input's size.
#include <optional>
#include <string>
#include <vector>

#include "failures.h"
#include "fuzz_util.h"
#include "separate.h"
#include "string_list.h"
#include "text.h"

namespace {

struct Part {
  Text name;
  std::vector<Text> lines;
  bool operator==(const Part&) const = default;
};

struct Outcome {
  std::vector<Part> parts;
  int32_t written = 0;
  bool failed = false;
  bool operator==(const Outcome&) const = default;
};

Text NumberText(int32_t number, int32_t length) {
  Text digits = IntToDecimal(number);
  if (length <= 0) return Text();
  while (static_cast<int32_t>(digits.size()) < length) digits.insert(digits.begin(), u'0');
  return digits.substr(0, static_cast<size_t>(length));
}

Outcome LiteralSeparation(const std::vector<Text>& input, int32_t numberLength, int32_t failingSave) {
  Outcome outcome;
  std::vector<Text> partList{Text()};
  int32_t programNumber = 1;
  for (const Text& line : input) {
    if (TrimBlanks(line).empty()) continue;
    partList.push_back(line);
    if (!line.empty() && (line[0] == u'P' || line[0] == u'p')) {
      const ParsedInt32 parsed = ParseInt32(CopyRun(line, 2, numberLength));
      programNumber = parsed.errorPos == 0 ? parsed.value : outcome.written;
    }
    if (line.find(u"M30") != Text::npos) {
      if (partList.size() > 2) {
        const Text name = outcome.written == 0 ? Text(u"JOB12.NC") : u"P" + NumberText(programNumber, numberLength);
        if (static_cast<int32_t>(outcome.parts.size()) + 1 == failingSave) {
          outcome.failed = true;
          return outcome;
        }
        outcome.parts.push_back({name, partList});
        ++outcome.written;
      }
      partList.assign(1, Text());
    }
  }
  return outcome;
}

std::string Show(const Outcome& want, const Outcome& got) {
  std::string out = "want " + std::to_string(want.written) + " written" + (want.failed ? ", failed" : "") +
                    "; got " + std::to_string(got.written) + (got.failed ? ", failed" : "");
  for (size_t i = 0; i < want.parts.size() || i < got.parts.size(); ++i) {
    out += "\npart " + std::to_string(i) + ": ";
    if (i < want.parts.size() && i < got.parts.size()) {
      out += fuzz::Describe(want.parts[i].name, got.parts[i].name) + "\n" +
             fuzz::Describe(want.parts[i].lines, got.parts[i].lines);
    } else {
      out += i < want.parts.size() ? "only wanted " + fuzz::Describe(want.parts[i].name)
                                   : "only got " + fuzz::Describe(got.parts[i].name);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::HideDisplay();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t numberLength = static_cast<int32_t>(data[0] % 16) - 2;
  const int32_t failingSave = data[1] % 8;
  const std::vector<Text> lines = fuzz::LinesFromInput(data + 2, size - 2);

  TStringList input;
  for (const Text& line : lines) input.Append(line);
  TStringList partList;
  partList.Append(Text());

  Outcome got;
  const SavePart save = [&](const TStringList& part, const Text& name) {
    if (static_cast<int32_t>(got.parts.size()) + 1 == failingSave) throw EFCreateError(u"save failed");
    Part saved{name, {}};
    for (int32_t i = 0; i < part.Count(); ++i) saved.lines.push_back(part.Get(i));
    got.parts.push_back(saved);
  };
  try {
    // Windows of a few lines, so that longer inputs cross several.
    const int32_t window = static_cast<int32_t>(1 + size % 4);
    got.written = SeparatePrograms(input, partList, u"JOB12.NC", numberLength, save, window);
  } catch (const EFCreateError&) {
    got.failed = true;
    got.written = static_cast<int32_t>(got.parts.size());
  }
  const Outcome want = LiteralSeparation(lines, numberLength, failingSave);
  FUZZ_CHECK(got == want, Show(want, got));
  FUZZ_CHECK(input.Count() == static_cast<int32_t>(lines.size()), "the input document changed");
  return 0;
}
