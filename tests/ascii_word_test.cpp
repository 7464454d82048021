/*
 * Checks that one AsciiWord built from a plain literal reads back as the same word in bytes and in
 * UTF-16 units, its size without the closing zero; the static_assert needs both forms at compile
 * time.
 */
#include "ascii_word.h"

#include <gtest/gtest.h>

#include <string_view>

#include "text.h"

namespace {

constexpr AsciiWord kEnd("M30");
constexpr AsciiWord kTag("<POSITION ");
constexpr AsciiWord kEmpty("");

TEST(AsciiWord, BytesAndTextFromOneLiteral) {
  EXPECT_EQ(std::string_view("M30"), kEnd.Bytes());
  EXPECT_EQ(TextView(u"M30"), kEnd.Units());
  EXPECT_EQ(3u, kEnd.Size());
  EXPECT_EQ(std::string_view("<POSITION "), kTag.As<char>());
  EXPECT_EQ(TextView(u"<POSITION "), kTag.As<char16_t>());
  EXPECT_EQ(0u, kEmpty.Size());
  EXPECT_TRUE(kEmpty.Units().empty());
  static_assert(kEnd.Bytes()[2] == '0' && kEnd.Units()[0] == u'M');
}

}  // namespace
