// korbel's separation loop on a document in memory (SeparatePrograms), against
// the same rules read line by line beside it (SeparateProgramsLineByLine): the
// parts handed to the save (name and lines), their number, and what a failing
// save leaves behind.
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

  // One separation, with the save that fails when failingSave comes.
  auto separate = [&](auto run) {
    Outcome outcome;
    const SavePart save = [&](const TStringList& part, const Text& name) {
      if (static_cast<int32_t>(outcome.parts.size()) + 1 == failingSave) throw EFCreateError(u"save failed");
      Part saved{name, {}};
      for (int32_t i = 0; i < part.Count(); ++i) saved.lines.push_back(part.Get(i));
      outcome.parts.push_back(saved);
    };
    TStringList partList;
    partList.Append(Text());
    try {
      outcome.written = run(partList, save);
    } catch (const EFCreateError&) {
      outcome.failed = true;
      outcome.written = static_cast<int32_t>(outcome.parts.size());
    }
    return outcome;
  };
  // Windows of a few lines, so that longer inputs cross several.
  const int32_t window = static_cast<int32_t>(1 + size % 4);
  const Outcome got = separate([&](TStringList& partList, const SavePart& save) {
    return SeparatePrograms(input, partList, u"JOB12.NC", numberLength, save, window);
  });
  const Outcome want = separate([&](TStringList& partList, const SavePart& save) {
    return SeparateProgramsLineByLine(input, partList, u"JOB12.NC", numberLength, save);
  });
  FUZZ_CHECK(got == want, Show(want, got));
  FUZZ_CHECK(input.Count() == static_cast<int32_t>(lines.size()), "the input document changed");
  return 0;
}
