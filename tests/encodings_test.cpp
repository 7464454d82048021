#include "line_document/encodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "test_util.h"

namespace {

using line_document::Codec;
using line_document::CodecOf;
using line_document::CodecOfFile;
using line_document::Codecs;
using line_document::Encoding;
using line_document::LineSpan;

// One row per codec of the table, reached the way a document reaches it.
// A new encoding adds its row here; every test below runs on every row.
struct Row {
  const char* name;
  Encoding encoding;
  uint32_t ansiCodePage;  // what CodecOf is given
  uint32_t codePage;      // what the codec says
  std::string mark;       // what a save writes first (hex)
  bool markSelects;
  std::string lineBreak;  // CR LF (hex)
  unsigned unitBytes;
  bool asciiAsItIs;
  bool keepsBytes;
  bool everyByteOneUnit;  // a single-byte code page: all 256 bytes round trip
  bool shares;            // sees its characters, so shares runs
  Text sample;            // beyond ASCII, and its bytes
  std::string sampleBytes;
  std::vector<std::string> refused;  // content that does not load
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"UTF-8", Encoding::Utf8, 1252, 65001, "EF BB BF", true, "0D 0A", 1, true, true, false, true,
       u"A\u00E4\u20AC\U0001F600", "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", {"\x80", "\xC3\x41", "\xED\xA0\x80"}},
      {"UTF-16 LE", Encoding::Utf16Le, 1252, 1200, "FF FE", true, "0D 00 0A 00", 2, false, true, false, true,
       u"A\u00E4\u20AC\U0001F600", std::string("A\0\xE4\0\xAC\x20\x3D\xD8\x00\xDE", 10), {"A"}},
      {"UTF-16 BE", Encoding::Utf16Be, 1252, 1201, "FE FF", true, "00 0D 00 0A", 2, false, true, false, true,
       u"A\u00E4\u20AC\U0001F600", std::string("\0A\0\xE4\x20\xAC\xD8\x3D\xDE\x00", 10), {"A"}},
      {"Windows-1252", Encoding::Ansi, 1252, 1252, "", false, "0D 0A", 1, true, true, true, true,
       u"A\u00E4\u20AC\u0081", "A\xE4\x80\x81", {}},
      // The system's conversions; on POSIX the frame's own UTF-8 under 65001.
      {"ANSI code page", Encoding::Ansi, 65001, 65001, "EF BB BF", false, "0D 0A", 1, false, false, false, false,
       u"A\u00E4\u20AC", "A\xC3\xA4\xE2\x82\xAC", {}},
  };
  return rows;
}

Codec CodecOfRow(const Row& row) { return CodecOf(row.encoding, row.ansiCodePage); }

Text Decoded(const Codec& codec, const std::string& bytes) {
  Text text;
  codec.decode(codec, bytes.data(), bytes.size(), text);
  return text;
}

std::string Encoded(const Codec& codec, TextView text) {
  std::string bytes(text.size() * codec.mostBytesPerUnit, '\0');
  const char* end = codec.encode(codec, text.data(), text.size(), bytes.data());
  bytes.resize(static_cast<size_t>(end - bytes.data()));
  return bytes;
}

const unsigned char* Data(const std::string& bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

TEST(Codecs, EveryCodecOfTheTableHasARow) {
  for (const Codec& codec : Codecs()) {
    SCOPED_TRACE(codec.name);
    bool found = false;
    for (const Row& row : Rows()) found = found || std::string(row.name) == codec.name;
    EXPECT_TRUE(found);
  }
}

TEST(Codecs, ConstantsOfEachRow) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const Codec codec = CodecOfRow(row);
    EXPECT_STREQ(row.name, codec.name);
    EXPECT_EQ(row.encoding, codec.encoding);
    EXPECT_EQ(row.codePage, codec.codePage);
    EXPECT_EQ(row.mark, Hex(std::string(codec.mark)));
    EXPECT_EQ(row.markSelects, codec.markSelects);
    EXPECT_EQ(row.lineBreak, Hex(std::string(codec.lineBreak)));
    EXPECT_EQ(row.unitBytes, codec.unitBytes);
    EXPECT_EQ(row.asciiAsItIs, codec.asciiAsItIs);
    EXPECT_EQ(row.keepsBytes, codec.keepsBytes);
    EXPECT_LE(codec.mostBytesPerUnit, 4u);
  }
}

// A mark counts only whole; without one the file is in the ANSI code page.
TEST(Codecs, TheMarkSelectsTheCodec) {
  const Codec ansi = CodecOf(Encoding::Ansi, platform::AnsiCodePage());
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const Codec codec = CodecOfRow(row);
    const std::string mark(codec.mark);
    for (const std::string& bytes : {mark, mark + "x\r\n"}) {
      size_t markSize = 99;
      const Codec found = CodecOfFile(Data(bytes), bytes.size(), platform::AnsiCodePage(), markSize);
      if (row.markSelects) {
        EXPECT_TRUE(line_document::SameCodec(codec, found));
        EXPECT_EQ(mark.size(), markSize);
      } else if (mark.empty()) {
        EXPECT_TRUE(line_document::SameCodec(ansi, found)) << found.name;
        EXPECT_EQ(0u, markSize);
      } else {
        // A mark it only writes: loading never takes it for this codec's.
        EXPECT_FALSE(line_document::SameCodec(codec, found)) << found.name;
      }
    }
    if (mark.empty()) continue;
    size_t markSize = 99;
    const Codec cut = CodecOfFile(Data(mark), mark.size() - 1, platform::AnsiCodePage(), markSize);
    EXPECT_TRUE(line_document::SameCodec(ansi, cut)) << cut.name;
    EXPECT_EQ(0u, markSize);
  }
}

TEST(Codecs, TheBreakIsCrLfEncoded) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const Codec codec = CodecOfRow(row);
    EXPECT_EQ(std::string(codec.lineBreak), Encoded(codec, u"\r\n"));
    EXPECT_EQ(u"\r\n", Decoded(codec, std::string(codec.lineBreak)));
  }
}

// Lines come out of findLines a batch at a time, the same whatever the room.
TEST(Codecs, LinesEndAtEveryKindOfBreak) {
  const Text text = u"A\r\nB\nC\rD\n\rE\r\r\n\u00E4";
  const std::vector<Text> want = {u"A", u"B", u"C", u"D", u"", u"E", u"", u"\u00E4"};
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const Codec codec = CodecOfRow(row);
    const std::string bytes = Encoded(codec, text);
    for (size_t room : {size_t{64}, size_t{256}}) {
      std::vector<Text> lines;
      LineSpan spans[256];
      for (size_t at = 0; at < bytes.size();) {
        const size_t count = codec.findLines(Data(bytes), at, bytes.size(), spans, room);
        ASSERT_NE(0u, count);
        for (size_t i = 0; i < count; ++i) {
          EXPECT_EQ(spans[i].end, codec.lineEnd(Data(bytes), spans[i].start, bytes.size()));
          lines.push_back(Decoded(codec, bytes.substr(spans[i].start, spans[i].end - spans[i].start)));
        }
      }
      EXPECT_EQ(LinesOf(want), LinesOf(lines));
    }
    // After the CR LF of "A", the next line starts at "B".
    const size_t aEnd = codec.lineEnd(Data(bytes), 0, bytes.size());
    EXPECT_EQ(3 * codec.unitBytes, codec.afterBreak(Data(bytes), aEnd, bytes.size()));
    EXPECT_EQ(bytes.size(), codec.afterBreak(Data(bytes), bytes.size(), bytes.size()));
  }
}

// Bytes 0D and 0A inside a wider unit are no break.
TEST(Codecs, OnlyWholeUnitsBreak) {
  for (const Row& row : Rows()) {
    if (row.unitBytes == 1) continue;
    SCOPED_TRACE(row.name);
    const Codec codec = CodecOfRow(row);
    const std::string bytes = Encoded(codec, u"\u0D0A\u0A0D\u0D00");
    EXPECT_EQ(bytes.size(), codec.lineEnd(Data(bytes), 0, bytes.size()));
    EXPECT_TRUE(codec.crLfLines(Data(bytes), 0, bytes.size(), 0));
  }
}

TEST(Codecs, CrLfLinesOnlyWhereEveryBreakIsCrLf) {
  struct Case { const char* what; Text text; size_t lines; bool want; };
  const Case cases[] = {
      {"two CR LF lines",     u"A\r\nB\r\n",  2, true},
      {"a line more",         u"A\r\nB\r\n",  1, false},
      {"an LF alone",         u"A\r\nB\n",    2, false},
      {"a CR alone",          u"A\rB\r\n",    2, false},
      {"a CR at the end",     u"A\r\nB\r",    2, false},
      {"none",                u"",            0, true},
      {"long lines",          Text(100, u'x') + u"\r\n" + Text(70, u'y') + u"\r\n", 2, true},
  };
  for (const Row& row : Rows()) {
    const Codec codec = CodecOfRow(row);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(row.name) + ", " + c.what);
      const std::string bytes = Encoded(codec, c.text);
      EXPECT_EQ(c.want, codec.crLfLines(Data(bytes), 0, bytes.size(), c.lines));
    }
  }
}

TEST(Codecs, SampleDecodesAndEncodes) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const Codec codec = CodecOfRow(row);
    size_t contentSize = 0;
    ASSERT_TRUE(codec.content(row.sampleBytes.data(), row.sampleBytes.size(), contentSize));
    EXPECT_EQ(row.sampleBytes.size(), contentSize);
    EXPECT_EQ(Units(row.sample), Units(Decoded(codec, row.sampleBytes)));
    EXPECT_EQ(Hex(row.sampleBytes), Hex(Encoded(codec, row.sample)));
    for (const std::string& bytes : row.refused) {
      SCOPED_TRACE(Hex(bytes));
      EXPECT_FALSE(codec.content(bytes.data(), bytes.size(), contentSize));
    }
  }
}

// An odd last byte of UTF-16 is not content; one byte alone is refused above.
TEST(Codecs, ContentIsWholeUnits) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const Codec codec = CodecOfRow(row);
    const std::string bytes = row.sampleBytes + "x";
    size_t contentSize = 0;
    ASSERT_TRUE(codec.content(bytes.data(), bytes.size(), contentSize));
    EXPECT_EQ(bytes.size() / codec.unitBytes * codec.unitBytes, contentSize);
  }
}

// Every byte value of a single-byte code page is one unit and comes back;
// where ASCII is as it is, a byte below 0x80 is that character and no other
// byte decodes below 0x80.
TEST(Codecs, EveryByteValue) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const Codec codec = CodecOfRow(row);
    for (int value = 0; value < 256; ++value) {
      SCOPED_TRACE(value);
      const std::string byte(1, static_cast<char>(value));
      size_t contentSize = 0;
      const bool loads = codec.content(byte.data(), 1, contentSize) && contentSize == 1;
      if (row.everyByteOneUnit) {
        ASSERT_TRUE(loads);
        const Text unit = Decoded(codec, byte);
        ASSERT_EQ(1u, unit.size());
        EXPECT_EQ(Hex(byte), Hex(Encoded(codec, unit)));
        if (row.asciiAsItIs) {
          EXPECT_EQ(value < 0x80, unit[0] < 0x80);
        }
      }
      if (row.asciiAsItIs && value < 0x80) {
        ASSERT_TRUE(loads);
        EXPECT_EQ(Units(Text(1, static_cast<char16_t>(value))), Units(Decoded(codec, byte)));
      }
    }
  }
}

// Where ASCII is as it is, a character beyond it is bytes of 0x80 and up.
TEST(Codecs, EveryCodeUnitEncodesWithinItsBound) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const Codec codec = CodecOfRow(row);
    for (int value = 0; value < 0x10000; ++value) {
      if (value >= 0xD800 && value <= 0xDFFF) continue;
      const Text unit(1, static_cast<char16_t>(value));
      const std::string bytes = Encoded(codec, unit);
      ASSERT_LE(bytes.size(), codec.mostBytesPerUnit) << value;
      if (row.keepsBytes && !row.everyByteOneUnit) {
        ASSERT_EQ(Units(unit), Units(Decoded(codec, bytes))) << value;
      }
      if (row.asciiAsItIs && value >= 0x80 && Decoded(codec, bytes) == unit) {
        for (char b : bytes) ASSERT_GE(static_cast<unsigned char>(b), 0x80) << value;
      }
    }
  }
}

TEST(Codecs, NarrowUnitsEncodeAsTheirText) {
  std::string narrow;
  for (int value = 0; value < 256; ++value) narrow.push_back(static_cast<char>(value));
  narrow += narrow;  // longer than a piece of the plain path
  Text wide;
  for (char byte : narrow) wide.push_back(static_cast<unsigned char>(byte));
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const Codec codec = CodecOfRow(row);
    std::string bytes(narrow.size() * codec.mostBytesPerUnit, '\0');
    const char* end = codec.encodeNarrow(codec, Data(narrow), narrow.size(), bytes.data());
    bytes.resize(static_cast<size_t>(end - bytes.data()));
    EXPECT_EQ(Hex(Encoded(codec, wide)), Hex(bytes));
  }
}

// What a line and a text share, at either end, in whole characters of the
// file: the shared bytes decode to the shared units.
TEST(Codecs, SharedRunsAreWholeCharacters) {
  struct Case { const char* what; Text line, text; size_t head, tail; };
  const Case cases[] = {
      {"deeper indent",  u"  <a>\u00E4</a>",  u"    <a>\u00E4</a>", 2, 10},
      {"closed element", u"<b id=\u20AC/>",   u"<b id=\u20AC>",      7, 1},
      {"nothing shared", u"abc",              u"xyz",               0, 0},
      {"all of it",      u"\u00E4x\u00E4",    u"\u00E4x\u00E4",     3, 3},
      {"empty text",     u"abc",              u"",                  0, 0},
      {"a pair",         u"\U0001F600z",      u"\U0001F600y",       2, 0},
  };
  for (const Row& row : Rows()) {
    const Codec codec = CodecOfRow(row);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(row.name) + ", " + c.what);
      if (Decoded(codec, Encoded(codec, c.line)) != c.line) continue;  // a character the codec lacks
      const std::string bytes = "<<" + Encoded(codec, c.line) + ">>";  // the line at 2 .. size-2
      const size_t end = bytes.size() - 2;
      size_t headEnd = 0;
      size_t tailStart = 0;
      const size_t head = codec.sharedHead(Data(bytes), 2, end, c.text, headEnd);
      const size_t tail = codec.sharedTail(Data(bytes), 2, end, c.text, tailStart);
      EXPECT_EQ(row.shares ? c.head : 0, head);
      EXPECT_EQ(row.shares ? c.tail : 0, tail);
      EXPECT_EQ(Units(c.text.substr(0, head)), Units(Decoded(codec, bytes.substr(2, headEnd - 2))));
      EXPECT_EQ(Units(c.text.substr(c.text.size() - tail)),
                Units(Decoded(codec, bytes.substr(tailStart, end - tailStart))));
    }
  }
}

}  // namespace
