/*
 * Each function walks UTF-16 text once and builds a new string, leaving the caller's text alone.
 * Lowering maps unit by unit and keeps the length. DisplayUtf8 joins surrogate pairs first and
 * hands whole code points to AppendUtf8. The functions share no state.
 */
#include "display_text.h"

#include <cstdint>

namespace {

char16_t LowerUnit(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 0x20;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;  // not the multiplication sign
  // Must stand before the parity rule below, which would turn U+0130 into U+0131, the dotless i.
  if (c == 0x130) return u'i';
  if (c >= 0x100 && c <= 0x137) return (c & 1) == 0 ? c + 1 : c;
  // Capitals are odd here but even in the ranges on either side: U+0141 becomes U+0142, while
  // U+0100 becomes U+0101.
  if (c >= 0x139 && c <= 0x148) return (c & 1) == 1 ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return (c & 1) == 0 ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c & 1) == 1 ? c + 1 : c;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x391 && c <= 0x3AB) return c == 0x3A2 ? c : c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  return c;
}

void AppendUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

Text SimpleLowerCase(TextView text) {
  Text lowered(text);
  for (char16_t& unit : lowered) unit = LowerUnit(unit);
  return lowered;
}

std::string DisplayUtf8(TextView text) {
  std::string out;
  for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    AppendUtf8(code, out);
  }
  return out;
}

Text LineFeedsOnly(TextView text) {
  Text lineFeeds;
  lineFeeds.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the CR is skipped; the next turn copies the LF. In CR CR LF the first CR stays, as
    // another CR follows it.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    lineFeeds.push_back(text[i]);
  }
  return lineFeeds;
}
