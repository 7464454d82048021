#include "line_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tuning.h"
#include "test_util.h"

namespace {

using line_document::LineRecords;
using line_document::Tuning;

// A record's own units as text.
Text OwnText(const LineRecords::Record& record) {
  if (record.wide) return Text(reinterpret_cast<const char16_t*>(record.data), record.length);
  Text text;
  for (size_t i = 0; i < record.length; ++i) text += static_cast<char16_t>(static_cast<unsigned char>(record.data[i]));
  return text;
}

class LineRecordsTest : public ::testing::Test {
 protected:
  const Tuning small_ = Tuning::Small();  // chunks of 8 to 64 words, a dedupe table of 4
};

TEST_F(LineRecordsTest, EachKindReadsBackAsWritten) {
  struct Case {
    const char* what;
    Text own;
    bool hasRun;
    bool runFirst;
    uint32_t runStart, runSize;
    bool wide;
  };
  const Case cases[] = {
      {"empty", u"", false, false, 0, 0, false},
      {"ASCII", u"M30", false, false, 0, 0, false},
      {"below U+0100 is narrow", u"Maß", false, false, 0, 0, false},
      {"above is wide", u"€ 5", false, false, 0, 0, true},
      {"run after the own text", u"    ", true, false, 40, 12, false},
      {"run first", u">", true, true, 7, 30, false},
      {"wide with a run", u"→", true, true, 1, 2, true},
  };
  LineRecords records(small_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t index = c.hasRun ? records.AddWithRun(c.own, c.runFirst, c.runStart, c.runSize) : records.Add(c.own);
    const LineRecords::Record record = records.Get(index);
    EXPECT_EQ(Units(c.own), Units(OwnText(record)));
    EXPECT_EQ(c.wide, record.wide);
    EXPECT_EQ(c.hasRun, record.hasRun);
    if (c.hasRun) {
      EXPECT_EQ(c.runFirst, record.runFirst);
      EXPECT_EQ(c.runStart, record.runStart);
      EXPECT_EQ(c.runSize, record.runSize);
    }
  }
}

TEST_F(LineRecordsTest, IndentedRunsShortAndLong) {
  struct Case {
    const char* what;
    uint32_t spaces, runStart, runSize;
  };
  const Case cases[] = {
      {"no indent", 0, 5, 20},
      {"most indent", LineRecords::kMostIndent, 0, 1},
      {"run of a megabyte and more", 3, 100, 0x100000},
      {"longest run", 2, 0, 0x7FFFFFFF},
  };
  LineRecords records(small_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LineRecords::Record record = records.Get(records.AddIndented(c.spaces, c.runStart, c.runSize));
    EXPECT_EQ(Units(Text(c.spaces, u' ')), Units(OwnText(record)));
    EXPECT_TRUE(record.hasRun);
    EXPECT_FALSE(record.runFirst);
    EXPECT_EQ(c.runStart, record.runStart);
    EXPECT_EQ(c.runSize, record.runSize);
  }
}

// A short text stored again, whether it is one of the last few or only in
// the table, gets its record; a longer text and a text with a run never
// share one.
TEST_F(LineRecordsTest, ShortTextsShareARecord) {
  LineRecords records(small_);
  const uint32_t closing = records.Add(u"</a>");
  EXPECT_EQ(closing, records.Add(u"</a>"));
  for (int i = 0; i < 10; ++i) records.Add(u"x" + IntToDecimal(i));  // pushes it out of the last few
  const uint32_t again = records.Add(u"</a>");
  EXPECT_EQ(u"</a>", OwnText(records.Get(again)));
  const Text longer = u"a text longer than the dedupe looks at";
  EXPECT_NE(records.Add(longer), records.Add(longer));
  EXPECT_NE(records.AddWithRun(u"ab", false, 0, 3), records.Add(u"ab"));
  EXPECT_EQ(u"ab", OwnText(records.Get(records.Add(u"ab"))));
}

// Many records over many chunks and slots, a record larger than the
// largest chunk among them, and all of it again after Clear in the memory
// kept.
TEST_F(LineRecordsTest, ManyChunksThenClearAndRefill) {
  LineRecords records(small_);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::pair<uint32_t, Text>> stored;
    for (int i = 0; i < 500; ++i) {
      Text text = u"line " + IntToDecimal(i) + (i % 7 == 0 ? u" €" : u"");
      if (i == 250) text = Text(1000, u'x');
      stored.emplace_back(records.Add(text), text);
    }
    for (const auto& [index, text] : stored) ASSERT_EQ(Units(text), Units(OwnText(records.Get(index))));
    records.Clear();
  }
}

}  // namespace
