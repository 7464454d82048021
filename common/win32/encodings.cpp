// The Win32 half of platform.h, code pages: GetACP, MultiByteToWideChar and
// WideCharToMultiByte.

#include <climits>
#include <string>

#include "internal.h"

namespace platform {

uint32_t AnsiCodePage() { return GetACP(); }

bool DecodeBytes(uint32_t codePage, const char* bytes, size_t size, bool strict, Text& out) {
  if (size == 0) return true;
  if (size > INT_MAX) return false;  // the file size limit keeps every input below this
  // No code page gives more UTF-16 code units than it has bytes, so one pass
  // into room for size units does.
  const size_t start = out.size();
  out.resize(start + size);
  const int length = MultiByteToWideChar(codePage, strict ? MB_ERR_INVALID_CHARS : 0, bytes, static_cast<int>(size),
                                         reinterpret_cast<wchar_t*>(out.data() + start), static_cast<int>(size));
  out.resize(start + static_cast<size_t>(length > 0 ? length : 0));
  return length > 0;
}

void EncodeText(uint32_t codePage, const char16_t* text, size_t size, std::string& out) {
  // Pieces of at most 1M code units keep the worst case (four bytes a unit)
  // small; a piece never ends between the halves of a surrogate pair.
  constexpr size_t kPiece = size_t{1} << 20;
  while (size > 0) {
    size_t count = size < kPiece ? size : kPiece;
    if (count < size && text[count - 1] >= 0xD800 && text[count - 1] <= 0xDBFF) --count;
    const wchar_t* wide = reinterpret_cast<const wchar_t*>(text);
    const int needed =
        WideCharToMultiByte(codePage, 0, wide, static_cast<int>(count), nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
      const size_t start = out.size();
      out.resize(start + static_cast<size_t>(needed));
      const int length = WideCharToMultiByte(codePage, 0, wide, static_cast<int>(count), out.data() + start, needed,
                                             nullptr, nullptr);
      out.resize(start + static_cast<size_t>(length > 0 ? length : 0));
    }
    text += count;
    size -= count;
  }
}

}  // namespace platform
