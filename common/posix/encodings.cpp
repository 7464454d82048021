// The POSIX half of platform.h, code pages: Windows-1252 as the ANSI code
// page, and the conversions MultiByteToWideChar and WideCharToMultiByte make,
// from the frame's own tables (code_pages.h).

#include <cstdint>
#include <string>

#include "code_pages.h"
#include "platform.h"

namespace platform {

uint32_t AnsiCodePage() { return code_pages::kWindows1252; }

bool DecodeBytes(uint32_t codePage, const char* bytes, size_t size, bool strict, Text& out) {
  switch (codePage) {
    case code_pages::kUtf8:
      if (strict) return code_pages::AppendDecodedUtf8Strict(bytes, size, out);
      code_pages::AppendDecodedUtf8Lenient(bytes, size, out);
      return true;
    case code_pages::kUtf16Le:
    case code_pages::kUtf16Be:
      code_pages::AppendDecodedUtf16(bytes, size, codePage == code_pages::kUtf16Be, out);
      return true;
    default:
      // Every byte of Windows-1252 decodes, so strict changes nothing here.
      code_pages::AppendDecodedWindows1252(bytes, size, out);
      return true;
  }
}

void EncodeText(uint32_t codePage, const char16_t* text, size_t size, std::string& out) {
  switch (codePage) {
    case code_pages::kUtf8:
      code_pages::AppendEncodedUtf8(text, size, out);
      break;
    case code_pages::kUtf16Le:
    case code_pages::kUtf16Be:
      code_pages::AppendEncodedUtf16(text, size, codePage == code_pages::kUtf16Be, out);
      break;
    default:
      code_pages::AppendEncodedWindows1252(text, size, out);
      break;
  }
}

}  // namespace platform
