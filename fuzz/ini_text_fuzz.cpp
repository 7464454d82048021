// The INI reader and writer on any file bytes.
//
// With the raw names and values from the input, a read and a write must
// simply not fail (sanitizers watch). With names and a value of the kind the
// programs use (printable ASCII; a section without ']', a key without '='
// that starts with neither ';' nor '['; no blanks or quotes at their ends):
//   - reading back what was written gives the value, cut to 2047 units;
//   - another key reads as before, unless it names the key written;
//   - writing the same value again changes no byte;
//   - a read never returns more than 2047 units.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz_util.h"
#include "ini_text.h"
#include "text.h"

namespace {

Text Widen(const std::string& bytes) {
  Text text;
  for (unsigned char byte : bytes) text.push_back(byte);
  return text;
}

bool SameName(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// A name or value the programs could use, made from any bytes: printable
// ASCII, without the characters that would change the line's meaning, and
// with no blank or quote at either end. Never empty.
Text Tame(const std::string& bytes, const char* forbidden, char16_t fallback) {
  Text text;
  for (unsigned char byte : bytes) {
    char16_t unit = byte >= 0x20 && byte < 0x7F ? byte : u'_';
    if (std::string(forbidden).find(static_cast<char>(unit)) != std::string::npos) unit = u'_';
    text.push_back(unit);
  }
  auto edge = [](char16_t unit) { return unit == u' ' || unit == u'"' || unit == u'\''; };
  while (!text.empty() && edge(text.back())) text.pop_back();
  while (!text.empty() && edge(text.front())) text.erase(text.begin());
  if (text.empty()) text.push_back(fallback);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(64);
  const std::string key = input.ConsumeRandomLengthString(64);
  const std::string value = input.ConsumeRandomLengthString(3000);
  const std::string otherKey = input.ConsumeRandomLengthString(64);
  const std::string file = input.ConsumeRemainingBytesAsString();

  // Anything at all.
  const Text raw = IniReadValue(file, Widen(section), Widen(key), Widen(value));
  FUZZ_CHECK(raw.size() <= static_cast<size_t>(kIniValueLimit));
  const std::string rawWritten = IniWriteValue(file, Widen(section), Widen(key), Widen(value));
  (void)IniReadValue(rawWritten, Widen(section), Widen(otherKey), u"");

  // The programs' kind of names and values.
  Text tameSection = Tame(section, "]", u's');
  Text tameKey = Tame(key, "=", u'k');
  if (tameKey[0] == u';' || tameKey[0] == u'[') tameKey[0] = u'k';
  const Text tameValue = Tame(value, "", u'v');
  Text tameOther = Tame(otherKey, "=", u'o');
  if (tameOther[0] == u';' || tameOther[0] == u'[') tameOther[0] = u'o';

  const Text otherBefore = IniReadValue(file, tameSection, tameOther, u"(none)");
  const std::string written = IniWriteValue(file, tameSection, tameKey, tameValue);
  const Text wantValue = tameValue.substr(0, static_cast<size_t>(kIniValueLimit));
  FUZZ_CHECK(IniReadValue(written, tameSection, tameKey, u"(none)") == wantValue, wantValue,
             IniReadValue(written, tameSection, tameKey, u"(none)"));
  if (!SameName(tameOther, tameKey)) {
    FUZZ_CHECK(IniReadValue(written, tameSection, tameOther, u"(none)") == otherBefore, otherBefore,
               IniReadValue(written, tameSection, tameOther, u"(none)"));
  }
  FUZZ_CHECK(IniWriteValue(written, tameSection, tameKey, tameValue) == written, "a second write changed the file");
  return 0;
}
