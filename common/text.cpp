/*
 * Trims, searches, cuts and joins UTF-16 text and converts it to and from numbers and UTF-8.
 * Positions arrive counted from 1 and become offsets from 0 just before the standard string calls;
 * the range checks run in 64 bits, so extreme 32-bit arguments cannot overflow them. Out-of-range
 * positions and counts end in an empty, zero or unchanged result. The two UTF-8 conversions depend
 * on each other: Utf8FromText turns back the escape units that TextFromUtf8 stores for bytes it
 * cannot decode.
 */
#include "text.h"

#include "byte_scan.h"

int32_t TextLength(TextView text) { return static_cast<int32_t>(text.size()); }

TextView TrimmedView(TextView text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  // In an all-blank text first has reached last, so the second loop does not run and the view is
  // empty.
  return text.substr(first, last - first);
}

Text TrimBlanks(TextView text) { return Text(TrimmedView(text)); }

bool IsAsciiOnly(std::string_view bytes) { return byte_scan::AsciiOnly(bytes); }

Text UpperAscii(TextView text) {
  Text result(text);
  for (char16_t& unit : result) {
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - 0x20);
  }
  return result;
}

int32_t TextPos(TextView pattern, TextView text, int32_t start) {
  if (pattern.empty() || text.empty() || start < 1) return 0;
  const int64_t length = static_cast<int64_t>(text.size());
  const int64_t patternLength = static_cast<int64_t>(pattern.size());
  // The last unit needed is at start + patternLength - 1: ‹ab› from 4 needs position 5, which
  // ‹abab› lacks.
  if (length < patternLength - 1 + start) return 0;
  const size_t found = text.find(pattern, static_cast<size_t>(start - 1));
  return found == TextView::npos ? 0 : static_cast<int32_t>(found + 1);
}

Text CopyRun(TextView text, int32_t start, int32_t count) {
  const int64_t first = start < 1 ? 1 : start;
  const int64_t length = static_cast<int64_t>(text.size());
  if (first > length || count <= 0) return Text();
  // Comparing count with what is left avoids adding start and count: ‹abcde› from 2 leaves 4, so a
  // count of 6 takes 4.
  const int64_t available = length - first + 1;
  const int64_t taken = count < available ? count : available;
  return Text(text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(taken)));
}

void DeleteRun(Text& text, int32_t start, int32_t count) {
  const int64_t length = static_cast<int64_t>(text.size());
  if (start < 1 || start > length || count <= 0) return;
  const int64_t available = length - start + 1;
  const int64_t removed = count < available ? count : available;
  text.erase(static_cast<size_t>(start - 1), static_cast<size_t>(removed));
}

Text RepeatChar(char16_t unit, int32_t count) {
  if (count <= 0) return Text();
  return Text(static_cast<size_t>(count), unit);
}

Text IntToDecimal(int32_t value) {
  // Work on the magnitude in 64 bits so that -2147483648 needs no special case.
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  char16_t digits[12];
  int used = 0;
  // The body runs before the test, so 0 still yields one digit. Digits come out lowest first and
  // are read back in reverse below.
  do {
    digits[used++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  Text result;
  result.reserve(static_cast<size_t>(used) + 1);
  if (value < 0) result.push_back(u'-');
  while (used > 0) result.push_back(digits[--used]);
  return result;
}

namespace {

int HexDigitValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  // The end mark 0 lands here too, which stops the digit loop in ParseInt32 at the end of the
  // text.
  return -1;
}

}  // namespace

ParsedInt32 ParseInt32(TextView text) {
  if (text.empty()) return {0, 1};
  const int64_t length = static_cast<int64_t>(text.size());
  // s(p) for p counted from 1; past the end, and at U+0000, the end mark 0.
  auto at = [&](int64_t p) -> char16_t { return p <= length ? text[static_cast<size_t>(p - 1)] : 0; };

  int64_t p = 1;
  while (at(p) == u' ') ++p;
  bool negative = false;
  if (at(p) == u'-') {
    negative = true;
    ++p;
  } else if (at(p) == u'+') {
    ++p;
  }

  bool anyDigit = false;
  int32_t value = 0;
  const char16_t first = at(p);
  const bool hex = first == u'$' || first == u'x' || first == u'X' ||
                   (first == u'0' && p < length && (at(p + 1) == u'x' || at(p + 1) == u'X'));
  if (hex) {
    p += first == u'0' ? 2 : 1;
    uint32_t bits = 0;
    for (int digit; (digit = HexDigitValue(at(p))) >= 0; ++p) {
      // Another digit would push the top four bits out. ‹$100000000› stops here with 0x10000000
      // after eight digits, at position 10.
      if (bits > 0x0FFFFFFFu) break;
      bits = bits * 16u + static_cast<uint32_t>(digit);
      anyDigit = true;
    }
    if (negative) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
  } else {
    // 32-bit two's complement arithmetic, done on unsigned values to stay defined.
    uint32_t bits = 0;
    for (char16_t unit; (unit = at(p)) >= u'0' && unit <= u'9'; ++p) {
      const int32_t current = static_cast<int32_t>(bits);
      // 214748364 is the largest value that can take another digit within 32 unsigned bits: at
      // most 2147483649 results. That reads as negative here, so an eleventh digit is refused.
      if (current < 0 || current > 214748364) break;
      bits = bits * 10u + static_cast<uint32_t>(unit - u'0');
      anyDigit = true;
    }
    if (negative) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    // A sign that contradicts the input means the last digit overflowed, so the error position
    // steps back onto it: ‹2147483648› ends at 11 and reports 10. ‹-2147483648› keeps its sign and
    // passes; zero has no sign to compare.
    if (value != 0 && (value < 0) != negative) --p;
  }
  const bool atEnd = at(p) == 0;
  // Reaching the end is not enough without a digit: ‹-› reports position 2.
  return {value, (!anyDigit || !atEnd) ? static_cast<int32_t>(p) : 0};
}

Text JoinTexts(std::initializer_list<TextView> parts) {
  size_t total = 0;
  for (TextView part : parts) total += part.size();
  Text result;
  result.reserve(total);
  for (TextView part : parts) result.append(part);
  return result;
}

Text TextFromAscii(std::string_view ascii) {
  Text result;
  result.reserve(ascii.size());
  // Through unsigned char, a byte from 0x80 up widens to 0x0080 to 0x00FF instead of being
  // sign-extended where char is signed.
  for (char c : ascii) result.push_back(static_cast<unsigned char>(c));
  return result;
}

Text TextFromUtf8(std::string_view bytes) {
  Text result;
  // Enough for any input, since no sequence yields more units than it has bytes.
  result.reserve(bytes.size());
  const size_t n = bytes.size();
  auto byteAt = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // The bounds test comes first, so a sequence cut off at the end fails here and is never read
  // past.
  auto isTrail = [&](size_t i) { return i < n && (byteAt(i) & 0xC0) == 0x80; };
  size_t i = 0;
  while (i < n) {
    const unsigned char lead = byteAt(i);
    uint32_t point = 0;
    size_t used = 0;
    if (lead < 0x80) {
      point = lead;
      used = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF && isTrail(i + 1)) {
      // Leads C0 and C1 are left out because they could only spell ASCII in two bytes. C3 A9 gives
      // U+00E9.
      point = ((lead & 0x1Fu) << 6) | (byteAt(i + 1) & 0x3Fu);
      used = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && isTrail(i + 1) && isTrail(i + 2)) {
      point = ((lead & 0x0Fu) << 12) | ((byteAt(i + 1) & 0x3Fu) << 6) | (byteAt(i + 2) & 0x3Fu);
      // A surrogate spelled in UTF-8 is kept as escaped bytes: read as a code
      // unit it could pose as an escape or pair up with its neighbour.
      used = (point >= 0x800 && (point < 0xD800 || point > 0xDFFF)) ? 3 : 0;
    } else if (lead >= 0xF0 && lead <= 0xF4 && isTrail(i + 1) && isTrail(i + 2) && isTrail(i + 3)) {
      point = ((lead & 0x07u) << 18) | ((byteAt(i + 1) & 0x3Fu) << 12) |
              ((byteAt(i + 2) & 0x3Fu) << 6) | (byteAt(i + 3) & 0x3Fu);
      // Refuses four-byte spellings of smaller values and anything above U+10FFFF.
      used = (point >= 0x10000 && point <= 0x10FFFF) ? 4 : 0;
    }
    if (used == 0) {
      // ASCII was accepted above, so lead is at least 0x80 and the unit lies in DC80 to DCFF. Only
      // this byte is consumed; the next one is tried as a lead again.
      result.push_back(static_cast<char16_t>(0xDC00 + lead));
      ++i;
      continue;
    }
    if (point >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper and lower ten bits give D83D and DE00.
      point -= 0x10000;
      result.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
      result.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
    } else {
      result.push_back(static_cast<char16_t>(point));
    }
    i += used;
  }
  return result;
}

std::string Utf8FromText(TextView text) {
  std::string result;
  result.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t point = text[i];
    // The low half of a pair does not reach this test, because the pair branch below skips it.
    if (point >= 0xDC80 && point <= 0xDCFF) {
      result.push_back(static_cast<char>(point - 0xDC00));  // a byte kept from TextFromUtf8
      continue;
    }
    if (point >= 0xD800 && point <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      point = 0x10000 + ((point - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    }
    if (point < 0x80) {
      result.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
      result.push_back(static_cast<char>(0xC0 | (point >> 6)));
      result.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
      result.push_back(static_cast<char>(0xE0 | (point >> 12)));
      result.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      result.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
      result.push_back(static_cast<char>(0xF0 | (point >> 18)));
      result.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
      result.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      result.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
  }
  return result;
}
