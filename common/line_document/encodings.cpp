// The codec table. Each codec is a small type: its constants, how its bytes
// decode and encode, its units (line_breaks.h), and for one whose
// characters the line document can see, how to step over one character
// (Next, Previous). MakeCodec turns a type into a row; the functions that
// are the same for every codec (breaks, shared runs) are written once as
// templates and instantiated per row.
#include "line_document/encodings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "code_pages.h"
#include "line_document/line_breaks.h"
#include "platform.h"

namespace line_document {

namespace {

// ---------------------------------------------------------------------------
// What every codec does the same way

// sharedHead (kTail false) and sharedTail (true) over a codec's
// characters: C::Next(data, at, units, count) gives the character at `at`
// as count code units and returns where the next one starts;
// C::Previous(data, begin, at, units, count) the one that ends at `at`, and
// where it starts. The two ends mirror each other, so one loop walks both.
template <typename C, bool kTail>
size_t SharedRunOf(const unsigned char* data, size_t offset, size_t end, TextView text, size_t& stop) {
  const size_t n = text.size();
  size_t k = 0;
  size_t at = kTail ? end : offset;
  while ((kTail ? at > offset : at < end) && k < n) {
    char16_t units[2];
    size_t count = 0;
    const size_t next = kTail ? C::Previous(data, offset, at, units, count) : C::Next(data, at, units, count);
    if (k + count > n) break;
    const char16_t* wanted = kTail ? text.data() + (n - k - count) : text.data() + k;
    if (!std::equal(units, units + count, wanted)) break;
    k += count;
    at = next;
  }
  stop = at;
  return k;
}

// A codec whose characters the line document cannot see shares nothing.
template <bool kTail>
size_t ShareNothing(const unsigned char*, size_t offset, size_t end, TextView, size_t& stop) {
  stop = kTail ? end : offset;
  return 0;
}

bool EveryByteDecodes(const char*, size_t size, size_t& contentSize) {
  contentSize = size;
  return true;
}

// Appends through a pointer decoder that writes at most `most` units.
template <typename Decoder>
void AppendDecoded(Text& out, size_t most, Decoder decode) {
  const size_t old = out.size();
  out.resize(old + most);
  char16_t* last = decode(out.data() + old);
  out.resize(static_cast<size_t>(last - out.data()));
}

// Narrow units widened a piece at a time, then encoded as text.
char* EncodeNarrowAsText(const Codec& codec, const unsigned char* units, size_t size, char* out) {
  char16_t wide[64];
  for (size_t start = 0; start < size; start += 64) {
    const size_t take = std::min<size_t>(64, size - start);
    std::copy(units + start, units + start + take, wide);
    out = codec.encode(codec, wide, take, out);
  }
  return out;
}

// ---------------------------------------------------------------------------
// The codecs

struct Utf8 {
  static constexpr const char* kName = "UTF-8";
  static constexpr Encoding kEncoding = Encoding::Utf8;
  static constexpr uint32_t kCodePage = code_pages::kUtf8;
  static constexpr std::string_view kMark{"\xEF\xBB\xBF", 3};
  static constexpr std::string_view kLineBreak{"\r\n", 2};
  static constexpr bool kAsciiAsItIs = true;
  static constexpr bool kKeepsBytes = true;
  static constexpr unsigned kMostBytesPerUnit = 3;
  using Units = ByteUnits;

  static bool Content(const char* bytes, size_t size, size_t& contentSize) {
    contentSize = size;
    return code_pages::IsWellFormedUtf8(bytes, size);
  }
  static void Decode(const Codec&, const char* bytes, size_t size, Text& out) {
    AppendDecoded(out, size, [&](char16_t* at) { return code_pages::DecodeWellFormedUtf8(bytes, size, at); });
  }
  static char* Encode(const Codec&, const char16_t* text, size_t size, char* out) {
    return code_pages::EncodeUtf8(text, size, out);
  }
  static char* EncodeNarrow(const Codec&, const unsigned char* units, size_t size, char* out) {
    for (size_t i = 0; i < size; ++i) {
      const unsigned char unit = units[i];
      if (unit < 0x80) {
        *out++ = static_cast<char>(unit);
      } else {
        *out++ = static_cast<char>(0xC0 | (unit >> 6));
        *out++ = static_cast<char>(0x80 | (unit & 0x3F));
      }
    }
    return out;
  }
  // A character is a lead byte and its trail bytes (well formed: checked at
  // loading).
  static size_t Next(const unsigned char* data, size_t at, char16_t* units, size_t& count) {
    const unsigned char lead = data[at];
    if (lead < 0x80) {
      units[0] = lead;
      count = 1;
      return at + 1;
    }
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    count = CharUnits(data + at, length, units);
    return at + length;
  }
  static size_t Previous(const unsigned char* data, size_t begin, size_t at, char16_t* units, size_t& count) {
    size_t start = at - 1;
    while (start > begin && (data[start] & 0xC0) == 0x80) --start;
    count = CharUnits(data + start, at - start, units);
    return start;
  }
  static size_t CharUnits(const unsigned char* bytes, size_t length, char16_t* units) {
    const char* from = reinterpret_cast<const char*>(bytes);
    return static_cast<size_t>(code_pages::DecodeWellFormedUtf8(from, length, units) - units);
  }
};

template <bool kBigEndian>
struct Utf16 {
  static constexpr const char* kName = kBigEndian ? "UTF-16 BE" : "UTF-16 LE";
  static constexpr Encoding kEncoding = kBigEndian ? Encoding::Utf16Be : Encoding::Utf16Le;
  static constexpr uint32_t kCodePage = kBigEndian ? code_pages::kUtf16Be : code_pages::kUtf16Le;
  static constexpr std::string_view kMark = kBigEndian ? std::string_view{"\xFE\xFF", 2} : std::string_view{"\xFF\xFE", 2};
  static constexpr std::string_view kLineBreak =
      kBigEndian ? std::string_view{"\0\r\0\n", 4} : std::string_view{"\r\0\n\0", 4};
  static constexpr bool kAsciiAsItIs = false;
  static constexpr bool kKeepsBytes = true;
  static constexpr unsigned kMostBytesPerUnit = 2;
  using Units = Utf16Units<kBigEndian>;

  // An odd last byte does not decode; a lone byte is no content at all.
  static bool Content(const char*, size_t size, size_t& contentSize) {
    contentSize = size & ~size_t{1};
    return size != 1;
  }
  static void Decode(const Codec&, const char* bytes, size_t size, Text& out) {
    AppendDecoded(out, size / 2, [&](char16_t* at) { return code_pages::DecodeUtf16(bytes, size, kBigEndian, at); });
  }
  static char* Encode(const Codec&, const char16_t* text, size_t size, char* out) {
    return code_pages::EncodeUtf16(text, size, kBigEndian, out);
  }
  static char* EncodeNarrow(const Codec&, const unsigned char* units, size_t size, char* out) {
    for (size_t i = 0; i < size; ++i) {
      out[2 * i + (kBigEndian ? 1 : 0)] = static_cast<char>(units[i]);
      out[2 * i + (kBigEndian ? 0 : 1)] = 0;
    }
    return out + 2 * size;
  }
  // A character here is one code unit: halves of a pair compare one by one.
  static size_t Next(const unsigned char* data, size_t at, char16_t* units, size_t& count) {
    units[0] = Units::At(data, at);
    count = 1;
    return at + 2;
  }
  static size_t Previous(const unsigned char* data, size_t, size_t at, char16_t* units, size_t& count) {
    units[0] = Units::At(data, at - 2);
    count = 1;
    return at - 2;
  }
};

// The ANSI code page when it is 1252: the frame's own table, which decodes
// every byte to one unit and encodes it back to the same byte.
struct Windows1252 {
  static constexpr const char* kName = "Windows-1252";
  static constexpr Encoding kEncoding = Encoding::Ansi;
  static constexpr uint32_t kCodePage = code_pages::kWindows1252;
  static constexpr std::string_view kMark{};
  static constexpr std::string_view kLineBreak{"\r\n", 2};
  static constexpr bool kAsciiAsItIs = true;
  static constexpr bool kKeepsBytes = true;
  static constexpr unsigned kMostBytesPerUnit = 1;
  using Units = ByteUnits;

  static constexpr auto Content = EveryByteDecodes;
  static void Decode(const Codec&, const char* bytes, size_t size, Text& out) {
    AppendDecoded(out, size, [&](char16_t* at) { return code_pages::DecodeWindows1252(bytes, size, at); });
  }
  static char* Encode(const Codec&, const char16_t* text, size_t size, char* out) {
    return code_pages::EncodeWindows1252(text, size, out);
  }
  // Up to U+007F and from U+00A0 the unit is the byte; ASCII goes eight at
  // a time.
  static char* EncodeNarrow(const Codec&, const unsigned char* units, size_t size, char* out) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t word;
      std::memcpy(&word, units + i, 8);
      if ((word & 0x8080808080808080ull) != 0) break;
      std::memcpy(out + i, &word, 8);
    }
    for (; i < size; ++i) {
      const unsigned char unit = units[i];
      out[i] = (unit >= 0x80 && unit < 0xA0) ? code_pages::Windows1252Byte(unit) : static_cast<char>(unit);
    }
    return out + size;
  }
  static size_t Next(const unsigned char* data, size_t at, char16_t* units, size_t& count) {
    units[0] = code_pages::Windows1252Unit(data[at]);
    count = 1;
    return at + 1;
  }
  static size_t Previous(const unsigned char* data, size_t, size_t at, char16_t* units, size_t& count) {
    units[0] = code_pages::Windows1252Unit(data[at - 1]);
    count = 1;
    return at - 1;
  }
};

// Any other ANSI code page: the system's conversions, without checks. Its
// bytes may not come back as they were, and a character's end is the
// system's business, so nothing is kept or shared.
struct SystemCodePage {
  static constexpr const char* kName = "ANSI code page";
  static constexpr Encoding kEncoding = Encoding::Ansi;
  static constexpr uint32_t kCodePage = 0;  // CodecOf fills it in
  static constexpr std::string_view kMark{};
  static constexpr std::string_view kLineBreak{"\r\n", 2};
  static constexpr bool kAsciiAsItIs = false;
  static constexpr bool kKeepsBytes = false;
  // An ANSI code page writes at most four bytes for a code unit (GB18030's
  // longest).
  static constexpr unsigned kMostBytesPerUnit = 4;
  using Units = ByteUnits;

  static constexpr auto Content = EveryByteDecodes;
  static void Decode(const Codec& codec, const char* bytes, size_t size, Text& out) {
    platform::DecodeBytes(codec.codePage, bytes, size, false, out);
  }
  // The system appends to a string; the copy is held to the room all the
  // same.
  static char* Encode(const Codec& codec, const char16_t* text, size_t size, char* out) {
    std::string bytes;
    platform::EncodeText(codec.codePage, text, size, bytes);
    const size_t length = std::min(bytes.size(), size * kMostBytesPerUnit);
    std::memcpy(out, bytes.data(), length);
    return out + length;
  }
  static constexpr auto EncodeNarrow = EncodeNarrowAsText;
};

template <typename C>
constexpr Codec MakeCodec() {
  using Units = typename C::Units;
  static_assert(Units::kBytes >= 1 && Units::kBytes <= kMostUnitBytes,
                "a code unit this wide needs its Units type in line_breaks.h and kMostUnitBytes raised");
  static_assert(C::kLineBreak.size() == 2 * Units::kBytes, "CR LF is two code units of the codec");
  static_assert(C::kLineBreak.size() <= kMostLineBreakBytes, "the writer holds a break of kMostLineBreakBytes");
  static_assert(C::kMostBytesPerUnit >= 1 && C::kMostBytesPerUnit <= kMostBytesPerUnit,
                "the writer's slices leave room for kMostBytesPerUnit bytes a unit");
  Codec codec{};
  codec.name = C::kName;
  codec.encoding = C::kEncoding;
  codec.codePage = C::kCodePage;
  codec.mark = C::kMark;
  codec.markSelects = !C::kMark.empty();
  codec.lineBreak = C::kLineBreak;
  codec.unitBytes = Units::kBytes;
  codec.asciiAsItIs = C::kAsciiAsItIs;
  codec.keepsBytes = C::kKeepsBytes;
  codec.mostBytesPerUnit = C::kMostBytesPerUnit;
  codec.content = C::Content;
  codec.decode = C::Decode;
  codec.encode = C::Encode;
  codec.encodeNarrow = C::EncodeNarrow;
  codec.lineEnd = LineEndAt<Units>;
  codec.afterBreak = AfterBreakAt<Units>;
  codec.findLines = FindLines<Units>;
  codec.crLfLines = CrLfLines<Units>;
  if constexpr (requires { &C::Next; }) {
    codec.sharedHead = SharedRunOf<C, false>;
    codec.sharedTail = SharedRunOf<C, true>;
  } else {
    codec.sharedHead = ShareNothing<false>;
    codec.sharedTail = ShareNothing<true>;
  }
  return codec;
}

// Marks are tested in this order, so a mark that begins with another goes
// first (MarksInOrder checks it). An ANSI code page with a table of its own
// has its row; the system's conversions, for any other, stay last.
constexpr std::array<Codec, 5> kCodecs = {
    MakeCodec<Utf8>(), MakeCodec<Utf16<false>>(), MakeCodec<Utf16<true>>(), MakeCodec<Windows1252>(),
    MakeCodec<SystemCodePage>(),
};
static_assert(kCodecs.back().codePage == SystemCodePage::kCodePage);

// Whether every mark that selects its row comes before any row whose mark
// begins with it (UTF-32 LE's FF FE 00 00 before UTF-16 LE's FF FE).
constexpr bool MarksInOrder() {
  for (size_t later = 0; later < kCodecs.size(); ++later) {
    for (size_t earlier = 0; earlier < later; ++earlier) {
      const Codec& first = kCodecs[earlier];
      if (first.markSelects && kCodecs[later].markSelects && kCodecs[later].mark.starts_with(first.mark)) return false;
    }
  }
  return true;
}
static_assert(MarksInOrder(), "a mark that begins with another row's mark goes before that row");

}  // namespace

std::span<const Codec> Codecs() { return kCodecs; }

Codec CodecOf(Encoding encoding, uint32_t ansiCodePage) {
  for (const Codec& codec : std::span(kCodecs).first(kCodecs.size() - 1)) {
    if (codec.encoding == encoding && (encoding != Encoding::Ansi || codec.codePage == ansiCodePage)) return codec;
  }
  Codec codec = kCodecs.back();
  codec.codePage = ansiCodePage;
  // The system writes the UTF-8 mark under the UTF-8 code page.
  if (ansiCodePage == code_pages::kUtf8) codec.mark = Utf8::kMark;
  return codec;
}

Codec CodecOfFile(const unsigned char* data, size_t size, uint32_t ansiCodePage, size_t& markSize) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const Codec& codec : kCodecs) {
    if (codec.markSelects && bytes.starts_with(codec.mark)) {
      markSize = codec.mark.size();
      return codec;
    }
  }
  markSize = 0;
  return CodecOf(Encoding::Ansi, ansiCodePage);
}

}  // namespace line_document
