// The line document's load and save against a reference of the file rules.
//
// The input bytes are a file. The reference picks the encoding by its mark,
// decides whether the load must fail (UTF-8 that is not well formed, one
// byte after a UTF-16 mark), decodes (Windows-1252 for a file without a
// mark) and cuts the lines at CR LF, LF and CR. Then:
//   - the loaded lines equal the reference's;
//   - the saved file is the mark and the same code units, every line ended
//     by CR LF, byte for byte;
//   - ScanAscii hands every loaded line once, as GetAscii gives it;
//   - loading the saved file gives the same lines, and saving that again
//     gives the same bytes;
//   - the folder holds nothing but the two files: no temporary file stays.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "failures.h"
#include "fuzz_util.h"
#include "string_list.h"
#include "text.h"

namespace {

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

// The file a save must write: the mark, then every line of the body's own
// code units followed by CR LF.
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

std::vector<Text> LinesOf(const TStringList& document) {
  std::vector<Text> lines;
  for (int32_t i = 0; i < document.Count(); ++i) lines.push_back(document.Get(i));
  return lines;
}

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::HideDisplay();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = fuzz::ScratchFolder("line_document");
  const std::string inPath = folder + "/in.nc";
  const std::string outPath = folder + "/out.nc";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFileBytes(inPath, bytes);
  const Expected want = Reference(bytes);

  TStringList document;
  document.Append(u"kept");
  try {
    document.LoadFromFile(TextFromUtf8(inPath));
  } catch (const EEncodingError&) {
    FUZZ_CHECK(!want.loads, "the load failed on a file that decodes: " + Hex(bytes));
    FUZZ_CHECK(LinesOf(document) == std::vector<Text>{u"kept"}, "a failed load changed the lines");
    return 0;
  }
  FUZZ_CHECK(want.loads, "the load passed a file that does not decode: " + Hex(bytes));
  FUZZ_CHECK(LinesOf(document) == want.lines, want.lines, LinesOf(document));

  std::vector<std::string> scanned(static_cast<size_t>(document.Count()));
  std::vector<int> handed(scanned.size());
  document.ScanAscii(0, document.Count(), [&](int32_t index, const std::string_view* lines, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
      scanned[static_cast<size_t>(index + k)] = std::string(lines[k]);
      ++handed[static_cast<size_t>(index + k)];
    }
  });
  std::string scratch;
  for (int32_t i = 0; i < document.Count(); ++i) {
    FUZZ_CHECK(handed[static_cast<size_t>(i)] == 1, "ScanAscii handed a line other than once: " + Hex(bytes));
    FUZZ_CHECK(scanned[static_cast<size_t>(i)] == document.GetAscii(i, scratch),
               "ScanAscii and GetAscii differ: " + Hex(bytes));
  }

  document.SaveToFile(TextFromUtf8(outPath));
  const std::string saved = fuzz::ReadFileBytes(outPath);
  const std::string wantSaved = ExpectedSave(want);
  FUZZ_CHECK(saved == wantSaved, "input " + Hex(bytes) + "\nwant " + Hex(wantSaved) + "\n got " + Hex(saved));

  TStringList again;
  again.LoadFromFile(TextFromUtf8(outPath));
  FUZZ_CHECK(LinesOf(again) == want.lines, want.lines, LinesOf(again));
  again.SaveToFile(TextFromUtf8(outPath));
  FUZZ_CHECK(fuzz::ReadFileBytes(outPath) == saved, "a second round trip changed the file");

  const std::vector<std::string> names = fuzz::FolderNames(folder);
  FUZZ_CHECK(names == (std::vector<std::string>{"in.nc", "out.nc"}), "a save left another file in the folder");
  return 0;
}
