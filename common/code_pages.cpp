/*
 * Turns Windows-1252, UTF-8 and UTF-16 bytes into UTF-16 code units and back. The raw converters
 * write through a bare pointer, check no capacity and return the end of what they wrote. The
 * Append functions wrap them in AppendWith, which grows the string to an upper bound and trims it
 * afterwards. For UTF-8, SequenceLength holds the rules: the strict path checks the whole input
 * before decoding, the lenient path asks at each position and writes U+FFFD where it fails. No
 * state survives a call, so a sequence split over two calls is not joined.
 */
#include "code_pages.h"

#include <cstring>

#include "byte_scan.h"

namespace code_pages {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

inline bool IsTrail(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed sequence that starts at bytes[0], or 0 when
// none does. With cut = the number of leading bytes that were still possible
// (at least 1), which is the maximal ill-formed part to skip.
size_t SequenceLength(const unsigned char* bytes, size_t available, size_t& cut) {
  const unsigned char lead = bytes[0];
  cut = 1;
  size_t length;
  // Only the second byte's range depends on the lead. Narrowing it rejects overlong forms,
  // surrogates and too large values without decoding them: E0 9F fails because 9F is below A0, cut
  // stays 1, and 9F is then judged on its own.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // U+D800..U+DFFF
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // The length test must come first, or a lead byte at the very end would read past the input.
  if (available < 2 || bytes[1] < low || bytes[1] > high) return 0;
  cut = 2;
  // Each accepted trail byte moves cut along. F0 9F 98 41 returns 0 with cut 3, so the lenient
  // decoder writes one U+FFFD for three bytes and goes on at 41.
  for (size_t i = 2; i < length; ++i) {
    if (i >= available || !IsTrail(bytes[i])) return 0;
    cut = i + 1;
  }
  return length;
}

// Decodes one sequence of a known well-formed length.
inline uint32_t CodePoint(const unsigned char* bytes, size_t length) {
  switch (length) {
    case 1:
      return bytes[0];
    case 2:
      return ((bytes[0] & 0x1Fu) << 6) | (bytes[1] & 0x3Fu);
    case 3:
      return ((bytes[0] & 0x0Fu) << 12) | ((bytes[1] & 0x3Fu) << 6) | (bytes[2] & 0x3Fu);
    default:
      return ((bytes[0] & 0x07u) << 18) | ((bytes[1] & 0x3Fu) << 12) | ((bytes[2] & 0x3Fu) << 6) |
             (bytes[3] & 0x3Fu);
  }
}

inline char16_t* PutCodePoint(uint32_t point, char16_t* out) {
  if (point < 0x10000) {
    *out++ = static_cast<char16_t>(point);
  } else {
    // The 20 bits left are split ten and ten. U+1F600 leaves 0xF600: the upper ten bits are 0x3D,
    // giving D83D, the lower ten 0x200, giving DE00.
    point -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (point >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (point & 0x3FF));
  }
  return out;
}

// Appends to a std::basic_string through a pointer writer, given an upper
// bound of what it writes.
template <typename String, typename Writer>
void AppendWith(String& out, size_t maxSize, Writer write) {
  // maxSize must be a true bound, as write gets no end to stop at. The source must not lie inside
  // out, because this resize may move the buffer.
  const size_t old = out.size();
  out.resize(old + maxSize);
  auto* end = write(out.data() + old);
  out.resize(static_cast<size_t>(end - out.data()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Windows-1252

char Windows1252Byte(char16_t unit) {
  // Units 0x80 to 0x9F may not pass straight through: only the five that stand in the table at
  // their own place keep their value, and the search below finds those.
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  for (int i = 0; i < 32; ++i) {
    if (kWindows1252High[i] == unit) return static_cast<char>(0x80 + i);
  }
  return '?';
}

char16_t* DecodeWindows1252(const char* bytes, size_t size, char16_t* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  // ASCII, the common case, widens sixteen or eight bytes at a time without
  // the table.
  size_t i = byte_scan::WidenAsciiRun(in, size, out);
  // Once the leading ASCII run is over, later ASCII bytes go through this loop too; the wide step
  // is not tried again.
  for (; i < size; ++i) {
    const unsigned char byte = in[i];
    out[i] = (byte >= 0x80 && byte < 0xA0) ? kWindows1252High[byte - 0x80] : byte;
  }
  return out + size;
}

char* EncodeWindows1252(const char16_t* text, size_t size, char* out) {
  for (size_t i = 0; i < size; ++i) {
    const char16_t unit = text[i];
    out[i] = unit < 0x80 ? static_cast<char>(unit) : Windows1252Byte(unit);
  }
  return out + size;
}

void AppendDecodedWindows1252(const char* bytes, size_t size, Text& out) {
  // One byte gives exactly one unit, so the trim in AppendWith removes nothing.
  AppendWith(out, size, [&](char16_t* at) { return DecodeWindows1252(bytes, size, at); });
}

void AppendEncodedWindows1252(const char16_t* text, size_t size, std::string& out) {
  AppendWith(out, size, [&](char* at) { return EncodeWindows1252(text, size, at); });
}

// ---------------------------------------------------------------------------
// UTF-8

bool IsWellFormedUtf8(const char* bytes, size_t size) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < size) {
    // Runs of ASCII go eight bytes at a time.
    while (i + 8 <= size) {
      uint64_t word;
      // Copied rather than read through a cast pointer, since in + i need not be aligned.
      std::memcpy(&word, in + i, 8);
      // The mask tests the top bit of all eight bytes at once, so the host's byte order does not
      // matter.
      if ((word & 0x8080808080808080ull) != 0) break;
      i += 8;
    }
    if (i >= size) break;
    // Reached when fewer than eight bytes are left or the word holds a non-ASCII byte further on.
    // One step, then the wide test is tried again.
    if (in[i] < 0x80) {
      ++i;
      continue;
    }
    size_t cut;
    const size_t length = SequenceLength(in + i, size - i, cut);
    // The first failure settles the answer, so cut goes unused here.
    if (length == 0) return false;
    i += length;
  }
  return true;
}

char16_t* DecodeWellFormedUtf8(const char* bytes, size_t size, char16_t* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = in[i];
    if (lead < 0x80) {
      *out++ = lead;
      ++i;
      continue;
    }
    // The lead byte alone fixes the length; ranges and trail bytes are not looked at again, so the
    // caller must have checked them.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // Keeps CodePoint from reading beyond the input.
    if (i + length > size) {  // not reached for well-formed input
      *out++ = kReplacement;
      break;
    }
    out = PutCodePoint(CodePoint(in + i, length), out);
    i += length;
  }
  return out;
}

bool AppendDecodedUtf8Strict(const char* bytes, size_t size, Text& out) {
  if (!IsWellFormedUtf8(bytes, size)) return false;
  // size units are enough: sequences of one to three bytes give one unit, four bytes give two.
  AppendWith(out, size, [&](char16_t* at) { return DecodeWellFormedUtf8(bytes, size, at); });
  return true;
}

void AppendDecodedUtf8Lenient(const char* bytes, size_t size, Text& out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  // size is a bound here as well, because each U+FFFD stands for at least one byte.
  AppendWith(out, size, [&](char16_t* at) {
    size_t i = 0;
    while (i < size) {
      size_t cut;
      const size_t length = SequenceLength(in + i, size - i, cut);
      if (length == 0) {
        *at++ = kReplacement;
        // cut is at least 1, so the loop moves on even when nothing fits.
        i += cut;
      } else {
        at = PutCodePoint(CodePoint(in + i, length), at);
        i += length;
      }
    }
    return at;
  });
}

char* EncodeUtf8(const char16_t* text, size_t size, char* out) {
  for (size_t i = 0; i < size; ++i) {
    uint32_t point = text[i];
    if (point < 0x80) {
      *out++ = static_cast<char>(point);
      continue;
    }
    if (point >= 0xD800 && point <= 0xDFFF) {
      if (point <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        point = 0x10000 + ((point - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
        // Uses up the low half; otherwise the next turn would write it again as a lone surrogate.
        ++i;
      } else {
        point = kReplacement;  // as WideCharToMultiByte does with a lone surrogate
      }
    }
    if (point < 0x800) {
      *out++ = static_cast<char>(0xC0 | (point >> 6));
      *out++ = static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (point >> 12));
      *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (point & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (point >> 18));
      *out++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (point & 0x3F));
    }
  }
  return out;
}

void AppendEncodedUtf8(const char16_t* text, size_t size, std::string& out) {
  // A pair needs four bytes against the six reserved for its two units; AppendWith trims the rest.
  AppendWith(out, size * 3, [&](char* at) { return EncodeUtf8(text, size, at); });
}

// ---------------------------------------------------------------------------
// UTF-16

char16_t* DecodeUtf16(const char* bytes, size_t size, bool bigEndian, char16_t* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  const size_t units = size / 2;
  // Offset of the high byte within each pair; 1 - high is the low one's. Bytes 20 AC give 0x20AC
  // in big-endian order and 0xAC20 in little-endian. Working on single bytes keeps host order and
  // alignment out of it.
  const int high = bigEndian ? 0 : 1;
  for (size_t i = 0; i < units; ++i) {
    out[i] = static_cast<char16_t>((in[2 * i + high] << 8) | in[2 * i + 1 - high]);
  }
  return out + units;
}

char* EncodeUtf16(const char16_t* text, size_t size, bool bigEndian, char* out) {
  const int high = bigEndian ? 0 : 1;
  // Surrogates are not checked, so a lone one passes through and DecodeUtf16 gives it back.
  for (size_t i = 0; i < size; ++i) {
    out[2 * i + high] = static_cast<char>(text[i] >> 8);
    out[2 * i + 1 - high] = static_cast<char>(text[i] & 0xFF);
  }
  return out + 2 * size;
}

void AppendDecodedUtf16(const char* bytes, size_t size, bool bigEndian, Text& out) {
  AppendWith(out, size / 2, [&](char16_t* at) { return DecodeUtf16(bytes, size, bigEndian, at); });
}

void AppendEncodedUtf16(const char16_t* text, size_t size, bool bigEndian, std::string& out) {
  AppendWith(out, size * 2, [&](char* at) { return EncodeUtf16(text, size, bigEndian, at); });
}

}  // namespace code_pages
