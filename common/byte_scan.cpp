/*
 * Computes the byte scans with simple loops; BreakMaskPlain and ByteMasksPlain also serve the fast
 * forms, which call them for every count other than 64.
 */
#include "byte_scan.h"

// The plain twins: what each fast kernel in byte_scan.h computes, one byte
// (or bit) at a time.

namespace byte_scan {

size_t FindByteBreakPlain(const unsigned char* data, size_t from, size_t end) {
  for (size_t i = from; i < end; ++i) {
    if (data[i] == '\n' || data[i] == '\r') return i;
  }
  return end;
}

uint64_t BreakMaskPlain(const unsigned char* data, size_t at, size_t count) {
  uint64_t mask = 0;
  for (size_t k = 0; k < count; ++k) {
    // The shifted one is 64 bits wide because k can reach 63, too far for an int.
    if (data[at + k] == '\n' || data[at + k] == '\r') mask |= uint64_t{1} << k;
  }
  return mask;
}

void ByteMasksPlain(const unsigned char* at, size_t count, uint64_t& cr, uint64_t& lf) {
  cr = 0;
  lf = 0;
  for (size_t k = 0; k < count; ++k) {
    if (at[k] == '\r') cr |= uint64_t{1} << k;
    if (at[k] == '\n') lf |= uint64_t{1} << k;
  }
}

size_t CountBitsPlain(uint64_t v) {
  size_t count = 0;
  for (; v != 0; v >>= 1) count += v & 1;
  return count;
}

bool AsciiOnlyPlain(std::string_view bytes) {
  for (const char byte : bytes) {
    // Where char is signed, 0x80 is -128 and would pass as ASCII without the cast.
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  }
  return true;
}

size_t WidenAsciiRunPlain(const unsigned char* in, size_t size, char16_t* out) {
  size_t run = 0;
  while (run < size && in[run] < 0x80) ++run;
  // A run of 10 becomes 10 - 2 = 8; a run of 7 becomes 0 and writes nothing.
  run -= run % 8;
  for (size_t i = 0; i < run; ++i) out[i] = in[i];
  return run;
}

}  // namespace byte_scan
