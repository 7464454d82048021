// The line document against its plain twin, step by step.
//
// The input is a file's bytes, then a sequence of steps. Two documents of
// each class (TStringList, PlainStringList) take the same steps: loads of
// the file (and of a missing one), edits, copies between the two documents
// and within one, scans, saves, and saves beside a few edits (the save's
// thread writing the lines settled meanwhile). After every step both classes must show
// the same failure (kind and message, or none), the same lines, the same
// ASCII views (runs beyond ASCII may differ in bytes, see GetAscii), and at
// a save the same bytes.
//
// A load is also held against a reference of the file rules written here
// from scratch: the encoding by the mark, whether the load must fail (UTF-8
// that is not well formed, one byte after a UTF-16 mark), the decoding
// (Windows-1252 without a mark), the lines cut at CR LF, LF and CR, and the
// save right after it (mark, then each line's own code units and CR LF).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "failures.h"
#include "fuzz_util.h"
#include "plain_string_list.h"
#include "tuning.h"
#include "string_list.h"
#include "text.h"

namespace {

// ---------------------------------------------------------------------------
// The file rules, from scratch

enum class Coding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };

struct Expected {
  bool loads = true;
  Coding coding = Coding::kAnsi;
  std::string mark;
  // The body in code units of the file: bytes, or pairs of bytes for UTF-16
  // (an odd last byte dropped).
  std::vector<uint16_t> units;
  std::vector<Text> lines;
};

// Windows-1252, 0x80 to 0x9F; every other byte is its own code unit. The five
// holes (81, 8D, 8F, 90, 9D) decode to the C1 controls, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Well-formed UTF-8 (the Unicode standard's table of well-formed byte
// sequences) decoded to UTF-16; false on the first ill-formed sequence.
bool DecodeStrictUtf8(const std::string& bytes, size_t from, Text& out) {
  const size_t n = bytes.size();
  auto b = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
  auto in = [&](size_t i, unsigned lo, unsigned hi) { return i < n && b(i) >= lo && b(i) <= hi; };
  size_t i = from;
  while (i < n) {
    const unsigned lead = b(i);
    uint32_t point;
    size_t used;
    if (lead <= 0x7F) {
      point = lead;
      used = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      if (!in(i + 1, 0x80, 0xBF)) return false;
      point = ((lead & 0x1Fu) << 6) | (b(i + 1) & 0x3Fu);
      used = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80;
      const unsigned hi = lead == 0xED ? 0x9F : 0xBF;
      if (!in(i + 1, lo, hi) || !in(i + 2, 0x80, 0xBF)) return false;
      point = ((lead & 0x0Fu) << 12) | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
      used = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      const unsigned lo = lead == 0xF0 ? 0x90 : 0x80;
      const unsigned hi = lead == 0xF4 ? 0x8F : 0xBF;
      if (!in(i + 1, lo, hi) || !in(i + 2, 0x80, 0xBF) || !in(i + 3, 0x80, 0xBF)) return false;
      point = ((lead & 0x07u) << 18) | ((b(i + 1) & 0x3Fu) << 12) | ((b(i + 2) & 0x3Fu) << 6) |
              (b(i + 3) & 0x3Fu);
      used = 4;
    } else {
      return false;
    }
    if (point >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(point));
    }
    i += used;
  }
  return true;
}

// Cuts a text into lines: CR LF, LF and CR each end one line; a break at the
// very end starts no further line.
template <typename Unit>
std::vector<std::basic_string<Unit>> SplitLines(const std::basic_string<Unit>& text) {
  std::vector<std::basic_string<Unit>> lines;
  size_t p = 0;
  while (p < text.size()) {
    size_t end = p;
    while (end < text.size() && text[end] != 13 && text[end] != 10) ++end;
    lines.push_back(text.substr(p, end - p));
    p = end;
    if (p < text.size() && text[p] == 13) ++p;
    if (p < text.size() && text[p] == 10) ++p;
  }
  return lines;
}

Expected Reference(const std::string& bytes) {
  Expected e;
  auto startsWith = [&](const char* mark, size_t length) {
    return bytes.size() >= length && bytes.compare(0, length, mark, length) == 0;
  };
  size_t body = 0;
  if (startsWith("\xEF\xBB\xBF", 3)) {
    e.coding = Coding::kUtf8;
    body = 3;
  } else if (startsWith("\xFF\xFE", 2)) {
    e.coding = Coding::kUtf16Le;
    body = 2;
  } else if (startsWith("\xFE\xFF", 2)) {
    e.coding = Coding::kUtf16Be;
    body = 2;
  }
  e.mark = bytes.substr(0, body);
  const size_t rest = bytes.size() - body;

  if (e.coding == Coding::kUtf16Le || e.coding == Coding::kUtf16Be) {
    if (rest == 1) {
      e.loads = false;
      return e;
    }
    const bool little = e.coding == Coding::kUtf16Le;
    Text text;
    for (size_t i = body; i + 1 < bytes.size(); i += 2) {
      const unsigned first = static_cast<unsigned char>(bytes[i]);
      const unsigned second = static_cast<unsigned char>(bytes[i + 1]);
      const char16_t unit = static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
      text.push_back(unit);
      e.units.push_back(unit);
    }
    e.lines = SplitLines(text);
    return e;
  }

  for (size_t i = body; i < bytes.size(); ++i) e.units.push_back(static_cast<unsigned char>(bytes[i]));
  Text text;
  if (e.coding == Coding::kUtf8) {
    if (!DecodeStrictUtf8(bytes, body, text)) {
      e.loads = false;
      return e;
    }
  } else {
    for (uint16_t byte : e.units) text.push_back(byte >= 0x80 && byte <= 0x9F ? kCp1252High[byte - 0x80] : byte);
  }
  e.lines = SplitLines(text);
  return e;
}

// The file a save right after the load must write: the mark, then every
// line of the body's own code units followed by CR LF.
std::string ExpectedSave(const Expected& e) {
  std::basic_string<uint16_t> units(e.units.begin(), e.units.end());
  std::string out = e.mark;
  const bool wide = e.coding == Coding::kUtf16Le || e.coding == Coding::kUtf16Be;
  auto put = [&](uint16_t unit) {
    if (!wide) {
      out.push_back(static_cast<char>(unit));
    } else if (e.coding == Coding::kUtf16Le) {
      out.push_back(static_cast<char>(unit & 0xFF));
      out.push_back(static_cast<char>(unit >> 8));
    } else {
      out.push_back(static_cast<char>(unit >> 8));
      out.push_back(static_cast<char>(unit & 0xFF));
    }
  };
  for (const auto& line : SplitLines(units)) {
    for (uint16_t unit : line) put(unit);
    put(13);
    put(10);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Files: where each class meets its bytes

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < 200; ++i) {
    out.push_back(digits[static_cast<unsigned char>(bytes[i]) >> 4]);
    out.push_back(digits[static_cast<unsigned char>(bytes[i]) & 15]);
    out.push_back(' ');
  }
  return out;
}

const std::string& Folder() { return fuzz::ScratchFolder("line_document_twins"); }
Text MissingPath() { return TextFromUtf8(Folder() + "/missing.nc"); }
Text NoFolderPath() { return TextFromUtf8(Folder() + "/no/out.nc"); }

// Both twins load and save without a file in the steps; only the failure
// steps (a missing file, a missing folder) name paths.
void LoadBytes(PlainStringList& document, const std::string& bytes) { LoadFromBytes(document, bytes); }
std::string SaveBytes(const PlainStringList& document) { return SavedBytes(document); }
// Every other file's lines are found only when the steps first ask for them.
void LoadBytes(TStringList& document, const std::string& bytes) {
  if (bytes.size() % 2 == 0) {
    LoadFromBytes(document, bytes);
  } else {
    LoadFromBytesWhenAsked(document, bytes);
  }
}
std::string SaveBytes(const TStringList& document) { return SavedBytes(document); }

// The steps that name paths only fail, so the folder stays empty: no failed
// save left a temporary file behind.
void ExpectOnlyTheFilesMade() {
  FUZZ_CHECK(fuzz::FolderNames(Folder()).empty(), "a save left a file in the folder");
}

// ---------------------------------------------------------------------------
// Comparing the twins

// What a step raised: "" for nothing, else the kind and the message.
template <typename Step>
std::string FailureOf(Step step) {
  try {
    step();
  } catch (const Exception& failure) {
    return std::string(failure.ClassName()) + ": " + Utf8FromText(failure.Message());
  } catch (const std::runtime_error& failure) {
    return std::string("runtime_error: ") + failure.what();
  }
  return "";
}

template <typename Doc>
std::vector<Text> LinesOf(const Doc& document) {
  std::vector<Text> lines;
  for (int32_t i = 0; i < document.Count(); ++i) lines.push_back(document.Get(i));
  return lines;
}

// An ASCII view with each run of bytes from 0x80 up as one 0x80: what every
// GetAscii must agree on, as a character beyond ASCII may come as one byte
// or several.
std::string Shape(std::string_view bytes) {
  std::string shape;
  for (char byte : bytes) {
    if (static_cast<unsigned char>(byte) < 0x80) {
      shape.push_back(byte);
    } else if (shape.empty() || shape.back() != '\x80') {
      shape.push_back('\x80');
    }
  }
  return shape;
}

// The same lines, and ASCII views of the same shape as the lines themselves
// (the plain twin's views are its lines narrowed). Buffers are kept from
// step to step, as most steps change little.
void ExpectSameDocument(const TStringList& fast, const PlainStringList& plain) {
  FUZZ_CHECK(fast.Count() == plain.Count(), LinesOf(plain), LinesOf(fast));
  static Text fastLine, plainLine;
  static std::string fastScratch, plainScratch;
  for (int32_t i = 0; i < fast.Count(); ++i) {
    fast.GetInto(i, fastLine);
    plain.GetInto(i, plainLine);
    FUZZ_CHECK(fastLine == plainLine, plainLine, fastLine);
    const std::string_view fastView = fast.GetAscii(i, fastScratch);
    const std::string_view plainView = plain.GetAscii(i, plainScratch);
    FUZZ_CHECK(fastView == plainView || Shape(fastView) == Shape(plainView),
               "GetAscii of TStringList " + Hex(std::string(fastView)) + ", of PlainStringList " +
                   Hex(std::string(plainView)));
  }
}

// ScanAscii(from, to) with a look that records each line it is handed and
// raises at line failAt: every line in the range once, in batches of
// consecutive lines, each as GetAscii gives it.
template <typename Doc>
std::string Scan(const Doc& document, int32_t from, int32_t to, int32_t failAt) {
  std::vector<int> handed(static_cast<size_t>(document.Count()));
  bool failed = false;
  std::string scratch;
  const std::string failure = FailureOf([&] {
    document.ScanAscii(from, to, [&](int32_t index, const std::string_view* lines, int32_t count) {
      FUZZ_CHECK(count > 0 && index >= from && index + count <= to, "a batch outside the range");
      for (int32_t k = 0; k < count; ++k) {
        FUZZ_CHECK(++handed[static_cast<size_t>(index + k)] == 1, "a line handed twice");
        FUZZ_CHECK(lines[k] == document.GetAscii(index + k, scratch), "ScanAscii and GetAscii differ");
      }
      if (failAt >= index && failAt < index + count) {
        failed = true;
        throw std::runtime_error("look");
      }
    });
  });
  if (failure.empty()) {
    for (int32_t i = std::max(from, 0); i < to; ++i) FUZZ_CHECK(handed[static_cast<size_t>(i)] == 1, "a line left out");
  }
  FUZZ_CHECK(failed == (failure == "runtime_error: look"), "look's failure did not come out");
  return failure;
}

// ---------------------------------------------------------------------------
// Steps

enum Step : uint8_t {
  kLoad, kLoadMissing, kSave, kSaveNoFolder, kGet, kScan, kPut, kPutDerived, kPutIndented, kPutDeleting,
  kDelete, kInsert, kAppend, kClear, kAppendLineOf, kAppendLinesOf, kShortMessage, kSaveAfterEdits, kStepCount
};

// Texts of the kinds the rules store: blanks, tags, characters beyond ASCII
// and beyond the BMP, halves of pairs, U+0000, breaks inside a text.
const Text kTexts[] = {
    u"", u"M30", u"  <stop/>", u"\u00E9t\u00E9", u"\u20AC", u"\U0001F600 wide", u"\xD800", u"\xDC00x",
    Text(u"a\0b", 3), u"a\rb\nc", u"   <position x=\"1.5\" y=\"2\"/>", u"\u0100<figure id=\"7\"/>", Text(20, u'\u00FF'),
};

// A text from the input: one of the kinds above, raw input units, or a line
// of the document changed at its start or end, so it shares the rest with
// the line as the file holds it.
Text TextFrom(FuzzedDataProvider& input, const PlainStringList& document) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return kTexts[input.ConsumeIntegralInRange<size_t>(0, std::size(kTexts) - 1)];
    case 1: {
      const std::string bytes = input.ConsumeRandomLengthString(40);
      return fuzz::TextFromInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    default: {
      if (document.Count() == 0) return u"  x";
      Text line = document.Get(input.ConsumeIntegralInRange<int32_t>(0, document.Count() - 1));
      const Text other = kTexts[input.ConsumeIntegralInRange<size_t>(0, std::size(kTexts) - 1)];
      const size_t cut = input.ConsumeIntegralInRange<size_t>(0, line.size());
      switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return other + line.substr(cut);
        case 1: return line.substr(0, cut) + other;
        case 2: return RepeatChar(u' ', input.ConsumeIntegralInRange<int32_t>(0, 20)) + line.substr(cut);
        default: return line + other;
      }
    }
  }
}

// Every path of the line document on a few hundred bytes: index blocks,
// record chunks, scan batches and writer slices turn over often.
struct Twins {
  TStringList fast[2] = {TStringList(line_document::Tuning::Small()), TStringList(line_document::Tuning::Small())};
  PlainStringList plain[2];
};

// Applies one step to document d of both classes; the failures must agree.
void TakeStep(FuzzedDataProvider& input, Twins& twins, const std::string& fileBytes, const Expected& file) {
  const int d = input.ConsumeIntegralInRange<int>(0, 1);
  TStringList& fast = twins.fast[d];
  PlainStringList& plain = twins.plain[d];
  const int32_t count = plain.Count();
  auto index = [&] { return input.ConsumeIntegralInRange<int32_t>(-1, count + 1); };
  const auto step = static_cast<Step>(input.ConsumeIntegralInRange<int>(0, kStepCount - 1));

  // Both classes take the same step; op(document) does it on one.
  std::string fastFailure, plainFailure;
  auto both = [&](auto op) {
    fastFailure = FailureOf([&] { op(fast); });
    plainFailure = FailureOf([&] { op(plain); });
  };
  switch (step) {
    case kLoad:
      both([&](auto& document) { LoadBytes(document, fileBytes); });
      FUZZ_CHECK(plainFailure.empty() == file.loads, "the load and the file rules differ: " + Hex(fileBytes));
      if (file.loads) {
        FUZZ_CHECK(LinesOf(plain) == file.lines, file.lines, LinesOf(plain));
        const std::string saved = SaveBytes(plain);
        FUZZ_CHECK(saved == ExpectedSave(file), "input " + Hex(fileBytes) + "\nwant " + Hex(ExpectedSave(file)) +
                                                    "\n got " + Hex(saved));
        // Loading what was saved gives the same lines, and saves the same.
        PlainStringList again;
        LoadBytes(again, saved);
        FUZZ_CHECK(LinesOf(again) == file.lines, file.lines, LinesOf(again));
        FUZZ_CHECK(SaveBytes(again) == saved, "a second round trip changed the bytes");
      }
      break;
    case kLoadMissing:
      both([&](auto& document) { document.LoadFromFile(MissingPath()); });
      break;
    case kSave: {
      std::string fastBytes, plainBytes;
      fastFailure = FailureOf([&] { fastBytes = SaveBytes(fast); });
      plainFailure = FailureOf([&] { plainBytes = SaveBytes(plain); });
      FUZZ_CHECK(fastBytes == plainBytes, "saved\nplain " + Hex(plainBytes) + "\n fast " + Hex(fastBytes));
      break;
    }
    case kSaveNoFolder:
      both([&](auto& document) { document.SaveToFile(NoFolderPath()); });
      break;
    case kGet: {
      const int32_t at = index();
      Text fastText = u"kept", plainText = u"kept";
      fastFailure = FailureOf([&] { fast.GetInto(at, fastText); });
      plainFailure = FailureOf([&] { plainText = plain.Get(at); });
      FUZZ_CHECK(fastText == plainText, plainText, fastText);
      std::string scratch;
      FUZZ_CHECK(FailureOf([&] { fast.GetAscii(at, scratch); }) == plainFailure, "GetAscii failed otherwise");
      break;
    }
    case kScan: {
      const int32_t from = index();
      const int32_t to = input.ConsumeIntegralInRange<int32_t>(from - 1, count + 1);
      const int32_t failAt = input.ConsumeBool() ? index() : -2;
      fastFailure = Scan(fast, from, to, failAt);
      plainFailure = Scan(plain, from, to, failAt);
      break;
    }
    case kPut:
    case kPutDerived:
    case kInsert:
    case kAppend: {
      const int32_t at = index();
      const Text text = step == kPut ? kTexts[input.ConsumeIntegralInRange<size_t>(0, std::size(kTexts) - 1)]
                                     : TextFrom(input, plain);
      if (step == kInsert) {
        both([&](auto& document) { document.Insert(at, text); });
      } else if (step == kAppend) {
        both([&](auto& document) { document.Append(text); });
      } else {
        both([&](auto& document) { document.Put(at, text); });
      }
      break;
    }
    case kPutIndented: {
      const int32_t at = index();
      const int32_t spaces = input.ConsumeIntegralInRange<int32_t>(-1, 300);
      both([&](auto& document) { document.PutIndented(at, spaces); });
      break;
    }
    case kPutDeleting: {
      const int32_t at = index();
      const int32_t start = input.ConsumeIntegralInRange<int32_t>(-1, 60);
      const int32_t gone = input.ConsumeIntegralInRange<int32_t>(-1, 8);
      both([&](auto& document) { document.PutDeleting(at, start, gone); });
      break;
    }
    case kDelete: {
      const int32_t at = index();
      both([&](auto& document) { document.Delete(at); });
      break;
    }
    case kClear:
      both([&](auto& document) { document.Clear(); });
      break;
    case kAppendLineOf:
    case kAppendLinesOf: {
      // From the other document of its class, or from itself.
      const int s = input.ConsumeIntegralInRange<int>(0, 1);
      const int32_t sourceCount = twins.plain[s].Count();
      if (count + sourceCount > 400) break;  // copies of copies grow fast
      const int32_t from = input.ConsumeIntegralInRange<int32_t>(-1, sourceCount + 1);
      const int32_t to = input.ConsumeIntegralInRange<int32_t>(from - 1, sourceCount + 1);
      if (step == kAppendLineOf) {
        fastFailure = FailureOf([&] { fast.AppendLineOf(twins.fast[s], from); });
        plainFailure = FailureOf([&] { plain.AppendLineOf(twins.plain[s], from); });
      } else {
        fastFailure = FailureOf([&] { fast.AppendLinesOf(twins.fast[s], from, to); });
        plainFailure = FailureOf([&] { plain.AppendLinesOf(twins.plain[s], from, to); });
      }
      break;
    }
    case kSaveAfterEdits: {
      // A few edits with lines settled before each, beside a save: the
      // settled lines go to the save's thread while the edits go on, and an
      // edit among them ends that save. An edit that fails saves nothing.
      struct Edit {
        int kind;
        int32_t settle, at;
        Text text;
      };
      std::vector<Edit> edits(input.ConsumeIntegralInRange<size_t>(0, 6));
      for (Edit& edit : edits) edit = {input.ConsumeIntegralInRange<int>(0, 3), index(), index(), TextFrom(input, plain)};
      auto saveAfter = [&](auto& document) {
        return SavedBytesAfter(document, [&] {
          for (const Edit& edit : edits) {
            document.Settle(edit.settle);
            switch (edit.kind) {
              case 0: document.Put(edit.at, edit.text); break;
              case 1: document.Insert(edit.at, edit.text); break;
              case 2: document.Delete(edit.at); break;
              default: document.PutIndented(edit.at, 4); break;
            }
          }
        });
      };
      std::string fastBytes, plainBytes;
      fastFailure = FailureOf([&] { fastBytes = saveAfter(fast); });
      plainFailure = FailureOf([&] { plainBytes = saveAfter(plain); });
      FUZZ_CHECK(fastBytes == plainBytes, "saved after edits\nplain " + Hex(plainBytes) + "\n fast " + Hex(fastBytes));
      break;
    }
    case kShortMessage: {
      const bool shortForm = input.ConsumeBool();
      both([&](auto& document) { document.UseShortIndexMessage(shortForm); });
      break;
    }
    case kStepCount:
      break;
  }
  FUZZ_CHECK(fastFailure == plainFailure, "step " + std::to_string(step) + " failed otherwise\nplain: " +
                                              plainFailure + "\n fast: " + fastFailure);
  for (int k = 0; k < 2; ++k) ExpectSameDocument(twins.fast[k], twins.plain[k]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::HideDisplay();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string fileBytes = input.ConsumeRandomLengthString(2000);
  const Expected file = Reference(fileBytes);
  Twins twins;
  for (int steps = 0; steps < 32 && input.remaining_bytes() > 0; ++steps) TakeStep(input, twins, fileBytes, file);
  ExpectOnlyTheFilesMade();
  return 0;
}
