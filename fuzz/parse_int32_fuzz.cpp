// ParseInt32 against two slow references of its rules:
//
//  - StepReference walks the text the way the rules read, but counts how many
//    digits are taken from the whole digit run (hexadecimal: the leading
//    zeros and at most 8 more; decimal: until the exact value passes
//    214748364) and does its arithmetic in 64 bits, wrapping by hand;
//  - GrammarReference knows only what is accepted: leading spaces, one sign,
//    decimal digits in the 32-bit range or a hexadecimal prefix with at most
//    8 significant digits, up to the end (U+0000 ends the text), and then
//    the exact value.
#include <cstdint>
#include <string>

#include "fuzz_util.h"
#include "text.h"

namespace {

constexpr char16_t kEnd = 0;

struct Reader {
  TextView text;
  // s(p), counted from 1; past the end and at U+0000 the end mark.
  char16_t At(int64_t p) const {
    return p >= 1 && p <= static_cast<int64_t>(text.size()) ? text[static_cast<size_t>(p - 1)] : kEnd;
  }
};

bool IsDecimal(char16_t unit) { return unit >= u'0' && unit <= u'9'; }
bool IsHex(char16_t unit) {
  return IsDecimal(unit) || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
}
int64_t DigitValue(char16_t unit) {
  if (IsDecimal(unit)) return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  return unit - u'A' + 10;
}
int32_t Wrap32(int64_t value) {
  const uint64_t low = static_cast<uint64_t>(value) & 0xFFFFFFFFull;
  return low >= 0x80000000ull ? static_cast<int32_t>(static_cast<int64_t>(low) - 0x100000000ll)
                              : static_cast<int32_t>(low);
}

ParsedInt32 StepReference(TextView text) {
  if (text.empty()) return {0, 1};
  const Reader s{text};
  const int64_t length = static_cast<int64_t>(text.size());
  int64_t p = 1;
  while (s.At(p) == u' ') ++p;
  bool negative = false;
  if (s.At(p) == u'-') {
    negative = true;
    ++p;
  } else if (s.At(p) == u'+') {
    ++p;
  }
  const char16_t c = s.At(p);
  const bool hex = c == u'$' || c == u'x' || c == u'X' ||
                   (c == u'0' && p < length && (s.At(p + 1) == u'x' || s.At(p + 1) == u'X'));
  int64_t taken = 0;
  int32_t value = 0;
  if (hex) {
    p += c == u'0' ? 2 : 1;
    int64_t run = 0;
    while (IsHex(s.At(p + run))) ++run;
    int64_t zeros = 0;
    while (zeros < run && s.At(p + zeros) == u'0') ++zeros;
    taken = run < zeros + 8 ? run : zeros + 8;
    int64_t magnitude = 0;
    for (int64_t k = 0; k < taken; ++k) magnitude = magnitude * 16 + DigitValue(s.At(p + k));
    value = Wrap32(negative ? -magnitude : magnitude);
    p += taken;
  } else {
    int64_t run = 0;
    while (IsDecimal(s.At(p + run))) ++run;
    int64_t exact = 0;
    while (taken < run) {
      exact = exact * 10 + DigitValue(s.At(p + taken));
      ++taken;
      if (exact > 214748364) break;
    }
    value = Wrap32(exact);
    if (negative) value = Wrap32(-static_cast<int64_t>(value));
    p += taken;
    if (value != 0 && (value < 0) != negative) --p;
  }
  const bool error = taken == 0 || s.At(p) != kEnd;
  return {value, error ? static_cast<int32_t>(p) : 0};
}

// Accepted texts and their values; nothing about error positions.
struct Accepted {
  bool ok = false;
  int32_t value = 0;
};

Accepted GrammarReference(TextView text) {
  const size_t nul = text.find(kEnd);
  const TextView t = nul == TextView::npos ? text : text.substr(0, nul);
  size_t i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  const TextView rest = t.substr(i);
  if (rest.empty()) return {};
  size_t prefix = 0;
  if (rest[0] == u'$' || rest[0] == u'x' || rest[0] == u'X') {
    prefix = 1;
  } else if (rest.size() >= 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')) {
    prefix = 2;
  }
  const TextView digits = rest.substr(prefix);
  if (digits.empty()) return {};
  if (prefix > 0) {
    for (char16_t unit : digits) {
      if (!IsHex(unit)) return {};
    }
    size_t first = 0;
    while (first < digits.size() && digits[first] == u'0') ++first;
    if (digits.size() - first > 8) return {};
    int64_t magnitude = 0;
    for (char16_t unit : digits) magnitude = magnitude * 16 + DigitValue(unit);
    return {true, Wrap32(negative ? -magnitude : magnitude)};
  }
  for (char16_t unit : digits) {
    if (!IsDecimal(unit)) return {};
  }
  size_t first = 0;
  while (first < digits.size() && digits[first] == u'0') ++first;
  if (digits.size() - first > 10) return {};
  int64_t magnitude = 0;
  for (char16_t unit : digits) magnitude = magnitude * 10 + DigitValue(unit);
  const int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return {};
  return {true, static_cast<int32_t>(value)};
}

std::string Show(TextView text, ParsedInt32 want, ParsedInt32 got) {
  return fuzz::Describe(Text(text)) + "\nwant value " + std::to_string(want.value) + " errorPos " +
         std::to_string(want.errorPos) + "\n got value " + std::to_string(got.value) + " errorPos " +
         std::to_string(got.errorPos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text text = fuzz::TextFromInput(data, size);
  const ParsedInt32 got = ParseInt32(text);
  const ParsedInt32 want = StepReference(text);
  FUZZ_CHECK(got.value == want.value && got.errorPos == want.errorPos, Show(text, want, got));

  const Accepted accepted = GrammarReference(text);
  FUZZ_CHECK(accepted.ok == (got.errorPos == 0), Show(text, {accepted.value, accepted.ok ? 0 : -1}, got));
  if (accepted.ok) FUZZ_CHECK(accepted.value == got.value, Show(text, {accepted.value, 0}, got));
  return 0;
}
