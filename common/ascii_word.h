// AsciiWord: a word of ASCII that a tool's rule looks for or writes, held
// once and read two ways: as bytes, to compare with a line's ASCII bytes
// (TStringList::GetAscii), and as text, to compare with or put into a line's
// text (TStringList::Get, Put). Both forms are made from one literal when the
// program is compiled, so a rule's fast pass over bytes and its plain twin
// over text always look for the same word.
//
//   constexpr AsciiWord kEnd("M30");
//   kEnd.Bytes()  ->  "M30"     (std::string_view)
//   kEnd.Units()  ->  u"M30"    (TextView)
//   kEnd.Size()   ->  3
//   kEnd.As<char16_t>()  ->  u"M30"   (a rule written once for both forms)
//   AsciiWord("Maß")  ->  does not compile: not ASCII
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

#include "text.h"

template <size_t N>
class AsciiWord {
 public:
  // Not explicit: a rule's words are written as constants of literals.
  consteval AsciiWord(const char (&word)[N]) {
    for (size_t k = 0; k + 1 < N; ++k) {
      // A byte above 0x7F is part of a longer character in UTF-8 and a
      // character of its own in Windows-1252: no single form for both.
      if (static_cast<unsigned char>(word[k]) > 0x7F) throw "an AsciiWord holds ASCII only";
      bytes_[k] = word[k];
      units_[k] = static_cast<char16_t>(word[k]);
    }
  }

  constexpr std::string_view Bytes() const { return {bytes_, N - 1}; }
  constexpr TextView Units() const { return {units_, N - 1}; }
  constexpr size_t Size() const { return N - 1; }
  // Bytes() for char, Units() for char16_t.
  template <typename Unit>
  constexpr std::basic_string_view<Unit> As() const {
    if constexpr (std::is_same_v<Unit, char>) {
      return Bytes();
    } else {
      return Units();
    }
  }

 private:
  char bytes_[N] = {};
  char16_t units_[N] = {};
};
