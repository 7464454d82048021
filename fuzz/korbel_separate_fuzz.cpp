// korbel's separation of a file read a piece at a time (SeparateStreamed),
// against the same rules read line by line beside it
// (SeparateProgramsLineByLine on the file loaded whole): the parts handed
// to the save (name and bytes), their number, and what a failing save or
// bytes that do not decode leave behind.
//
// Input: the first byte gives the number length (-2 to 13), the second the
// save that fails (0: none; its low three bits) and from how many bytes on
// a program goes to the parts in pieces (its high five: 0 to 15, or never),
// the third the size of a piece (1 to 64 bytes, or 1 MB), the rest are the
// file's bytes, a mark included.
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "failures.h"
#include "fuzz_util.h"
#include "separate.h"
#include "streamed_input.h"
#include "string_list.h"
#include "text.h"

namespace {

struct Part {
  Text name;
  std::string bytes;
  bool operator==(const Part&) const = default;
};

// What a separation handed over, and how it ended.
struct Outcome {
  std::vector<Part> parts;
  int32_t written = 0;
  bool failed = false;
  bool undecodable = false;
  bool operator==(const Outcome&) const = default;
};

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char byte : bytes) out.append({kDigits[byte >> 4], kDigits[byte & 15], ' '});
  return out;
}

std::string Show(const Outcome& want, const Outcome& got) {
  std::string out = "want " + std::to_string(want.written) + " written" + (want.failed ? ", failed" : "") +
                    (want.undecodable ? ", undecodable" : "") + "; got " + std::to_string(got.written) +
                    (got.failed ? ", failed" : "") + (got.undecodable ? ", undecodable" : "");
  for (size_t i = 0; i < want.parts.size() || i < got.parts.size(); ++i) {
    out += "\npart " + std::to_string(i) + ": ";
    if (i < want.parts.size() && i < got.parts.size()) {
      out += fuzz::Describe(want.parts[i].name, got.parts[i].name) + "\nbytes want " + Hex(want.parts[i].bytes) +
             "\n      got  " + Hex(got.parts[i].bytes);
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
  if (size < 3) return 0;
  const int32_t numberLength = static_cast<int32_t>(data[0] % 16) - 2;
  const int32_t failingSave = data[1] % 8;
  const size_t addFrom = data[1] / 8 < 16 ? data[1] / 8 : std::numeric_limits<size_t>::max();
  const size_t piece = data[2] % 65 == 0 ? StreamedInput::kPieceBytes : data[2] % 65;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);

  // One separation, with the save that fails when failingSave comes.
  auto separate = [&](auto run) {
    Outcome outcome;
    auto save = [&](std::string partBytes, const Text& name) {
      if (static_cast<int32_t>(outcome.parts.size()) + 1 == failingSave) throw EFCreateError(u"save failed");
      outcome.parts.push_back({name, std::move(partBytes)});
    };
    try {
      outcome.written = run(save);
    } catch (const EFCreateError&) {
      outcome.failed = true;
      outcome.written = static_cast<int32_t>(outcome.parts.size());
    } catch (const EEncodingError&) {
      outcome.undecodable = true;
    }
    return outcome;
  };
  // The parts as the sink gets them: the pieces added first, then the rest.
  struct Joined : PartSink {
    explicit Joined(const std::function<void(std::string, const Text&)>& save) : save_(save) {}
    void Save(PartPieces pieces, const Text& name) override {
      for (const std::string_view part : pieces) added_.append(part);
      std::string joined = std::move(added_);
      added_.clear();
      save_(std::move(joined), name);
    }
    bool Add(PartPieces pieces) override {
      for (const std::string_view part : pieces) added_.append(part);
      return true;
    }
    void Drop() override { added_.clear(); }
    const std::function<void(std::string, const Text&)>& save_;
    std::string added_;
  };
  Outcome got = separate([&](auto& save) {
    StreamedInput input(bytes, piece);
    const std::function<void(std::string, const Text&)> saveJoined = save;
    Joined sink(saveJoined);
    return SeparateStreamed(input, u"JOB12.NC", numberLength, sink, addFrom);
  });
  const Outcome want = separate([&](auto& save) {
    TStringList input;
    LoadFromBytes(input, bytes);
    TStringList partList;
    partList.Append(Text());
    return SeparateProgramsLineByLine(input, partList, u"JOB12.NC", numberLength,
                                      [&](const TStringList& part, const Text& name) { save(SavedBytes(part), name); });
  });
  // Bytes that do not decode fail the load before any part; the streamed
  // walk fails where it meets them, after the parts before, or meets a
  // failing save before them.
  if (want.undecodable) {
    FUZZ_CHECK(got.undecodable || got.failed, Show(want, got));
    return 0;
  }
  FUZZ_CHECK(got == want, Show(want, got));
  return 0;
}
