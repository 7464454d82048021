/*
 * Maps between encodings and the bytes that stand for them: loading recognizes a mark at the start
 * of the data, saving writes a mark and CR LF for the chosen encoding. The functions keep no
 * state, and the writing ones return how many bytes they put into the caller's buffer.
 */
#include "line_document/encodings.h"

#include <algorithm>
#include <initializer_list>

#include "code_pages.h"

namespace line_document {

Encoding EncodingOfMark(const unsigned char* data, size_t size, size_t& markSize) {
  auto startsWith = [&](std::initializer_list<unsigned char> mark) {
    // The size test comes first, so data shorter than a mark is not read past its end: the two
    // bytes EF BB alone fall through to Ansi.
    return size >= mark.size() && std::equal(mark.begin(), mark.end(), data);
  };
  if (startsWith({0xEF, 0xBB, 0xBF})) {
    markSize = 3;
    return Encoding::Utf8;
  }
  if (startsWith({0xFF, 0xFE})) {
    markSize = 2;
    return Encoding::Utf16Le;
  }
  if (startsWith({0xFE, 0xFF})) {
    markSize = 2;
    return Encoding::Utf16Be;
  }
  markSize = 0;
  return Encoding::Ansi;
}

bool AsciiAsItIs(Encoding encoding, uint32_t ansiCodePage) {
  return encoding == Encoding::Utf8 || (encoding == Encoding::Ansi && ansiCodePage == code_pages::kWindows1252);
}

size_t MarkBytes(Encoding encoding, uint32_t ansiCodePage, char* out) {
  auto put = [&](std::initializer_list<unsigned char> bytes) {
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<unsigned char*>(out));
    return bytes.size();
  };
  switch (encoding) {
    case Encoding::Utf8:
      return put({0xEF, 0xBB, 0xBF});
    case Encoding::Utf16Le:
      return put({0xFF, 0xFE});
    case Encoding::Utf16Be:
      return put({0xFE, 0xFF});
    case Encoding::Ansi:
      break;
  }
  return ansiCodePage == code_pages::kUtf8 ? put({0xEF, 0xBB, 0xBF}) : 0;
}

size_t LineBreakBytes(Encoding encoding, char* out) {
  const char16_t crLf[2] = {u'\r', u'\n'};
  switch (encoding) {
    case Encoding::Utf8:
      return static_cast<size_t>(code_pages::EncodeUtf8(crLf, 2, out) - out);
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
      // Little-endian gives 0D 00 0A 00 and big-endian 00 0D 00 0A, four bytes either way.
      return static_cast<size_t>(code_pages::EncodeUtf16(crLf, 2, encoding == Encoding::Utf16Be, out) - out);
    case Encoding::Ansi:
      break;
  }
  out[0] = '\r';
  out[1] = '\n';
  return 2;
}

}  // namespace line_document
