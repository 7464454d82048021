#include "separate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "failures.h"
#include "streamed_input.h"
#include "string_list.h"
#include "test_util.h"
#include "text.h"
#include "word_scan.h"

namespace {

TEST(PartNumberText, PadsOrCutsToTheNumberLength) {
  struct Case { const char* what; int32_t number, length; Text want; };
  const Case cases[] = {
      {"padded",                12,          6,  u"000012"},
      {"exact",                 123456,      6,  u"123456"},
      {"cut to its first digits", 1048575,   6,  u"104857"},
      {"sign stays in front of the digits", -5, 6, u"0000-5"},
      {"sign counts when cut",  INT32_MIN,   6,  u"-21474"},
      {"zero",                  0,           3,  u"000"},
      {"length 0",              12,          0,  u""},
      {"negative length",       12,          -3, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, PartNumberText(c.number, c.length));
  }
}

// Up to the longest name part the whole name; beyond it only its first
// kLongestNamePart + 1 characters, however long the name would be.
TEST(PartName, WholeOrItsBeginningPastTheLongest) {
  const auto zeros = [](int32_t count) { return Text(static_cast<size_t>(count), u'0'); };
  struct Case { const char* what; int32_t number, length; Text want; };
  const Case cases[] = {
      {"padded",                12,        6,           u"P000012"},
      {"length 0",              12,        0,           u"P"},
      {"the longest name",      12,        254,         u"P" + zeros(252) + u"12"},
      {"one over: still whole", 12,        255,         u"P" + zeros(253) + u"12"},
      {"digits cut",            1234,      256,         u"P" + zeros(252) + u"123"},
      {"sign kept",             -5,        256,         u"P" + zeros(254) + u"-"},
      {"the largest length",    INT32_MAX, INT32_MAX,   u"P" + zeros(255)},
      {"the largest, negative", INT32_MIN, INT32_MAX,   u"P" + zeros(255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, PartName(c.number, c.length));
    // The same characters as the whole name, where that can be built.
    if (c.length < 1000) {
      EXPECT_EQ((u"P" + PartNumberText(c.number, c.length)).substr(0, 256), c.want);
    }
  }
}

// The rules of a line say the same of its text and of its ASCII bytes.
TEST(ProgramWords, SameOnTextAndOnBytes) {
  struct Case { const char* what; std::string line; bool ends, numbers; };
  const Case cases[] = {
      {"program end",            "M30",         true,  false},
      {"end inside a line",      "N10 M30 X",   true,  false},
      {"longer word",            "M300",        true,  false},
      {"in a comment",           "(M30)",       true,  false},
      {"lower case",             "m30",         false, false},
      {"split",                  "M3 0",        false, false},
      {"P line",                 "P12",         false, true},
      {"lower-case p",           "p7",          false, true},
      {"P alone",                "P",           false, true},
      {"P line ending a program", "P5 M30",     true,  true},
      {"blank in front",         " P12",        false, false},
      {"tab in front",           "	P12",       false, false},
      {"empty",                  "",            false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Text text = TextFromUtf8(c.line);
    EXPECT_EQ(c.ends, EndsProgram(TextView(text)));
    EXPECT_EQ(c.ends, EndsProgram(std::string_view(c.line)));
    EXPECT_EQ(c.numbers, NumbersProgram(TextView(text)));
    EXPECT_EQ(c.numbers, NumbersProgram(std::string_view(c.line)));
  }
}

// The word search against its plain twin: words at every place of a 16-byte
// block and across blocks, near misses (the M of M80, M3 0), words of one
// to five bytes, and stretches that end inside a word.
TEST(FindWord, SameAsThePlainSearch) {
  struct Case { const char* what; std::string bytes; std::string word; size_t want; };
  const Case cases[] = {
      {"in a line",        "N10 M30",  "M30", 4},
      {"after a near one", "M3 M30",   "M30", 3},
      {"none",             "M3",       "M30", 2},
      {"M80 is no M30",    "M80 M300", "M30", 4},
      {"one letter",       "abcP",     "P",   3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(c.want, word_scan::FindWord(data, 0, c.bytes.size(), c.word));
    EXPECT_EQ(c.want, word_scan::FindWordPlain(data, 0, c.bytes.size(), c.word));
  }
  const char* const words[] = {"M", "M3", "M30", "M30X", "M30XY"};
  std::mt19937 random(5);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(random() % 80, ' ');
    for (char& byte : bytes) byte = "M30X8 "[random() % 6];
    const std::string_view word = words[random() % std::size(words)];
    const size_t from = bytes.empty() ? 0 : random() % bytes.size();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    ASSERT_EQ(word_scan::FindWordPlain(data, from, bytes.size(), word),
              word_scan::FindWord(data, from, bytes.size(), word))
        << bytes << " from " << from << " for " << word;
  }
}

// The skip over plain lines against its plain twin: each reason a line
// stops it, then random lines of plain and other bytes across several
// blocks of 64, with stretches that end inside a line or inside a CR LF.
TEST(SkipPlainLines, SameAsThePlainSkip) {
  struct Case { const char* what; std::string bytes; size_t wantAt, wantLines; };
  const std::string plain64 = std::string(62, 'X') + "\r\n";
  const Case cases[] = {
      {"all plain",           "G0\r\nX1\r\n",          8, 2},
      {"a number line",       "G0\r\nP1\r\n",          4, 1},
      {"its lower case",      "G0\r\np1\r\n",          4, 1},
      {"an empty line",       "G0\r\n\r\nX",          4, 1},
      {"a blank first",       "G0\r\n\tX\r\n",        4, 1},
      {"an LF alone",         "G0\nX1\r\n",           0, 0},
      {"a CR alone",          "G0\rX1\r\n",           0, 0},
      {"a CR before a CR LF", "G0\r\r\nX\r\n",        0, 0},
      {"no LF before end",    "G0\r\nX1\r",           4, 1},
      {"no break at all",     "G0 X1",                0, 0},
      {"blocks, then a P",    plain64 + plain64 + "P7\r\n", 128, 2},
      {"a CR LF across blocks", std::string(63, 'X') + "\r\n" + plain64 + "\n", 129, 2},
      {"a CR alone at a block's end", std::string(63, 'X') + "\rX\r\n" + plain64, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
    size_t lines = 99;
    EXPECT_EQ(c.wantAt, word_scan::SkipPlainLines(data, 0, c.bytes.size(), 'P', lines));
    EXPECT_EQ(c.wantLines, lines);
    EXPECT_EQ(c.wantAt, word_scan::SkipPlainLinesPlain(data, 0, c.bytes.size(), 'P', lines));
    EXPECT_EQ(c.wantLines, lines);
  }
  const std::string pieces[] = {"G01 X1.5 Y2", "N10", "M30", std::string(70, 'Y'), "P1", "p", " X", "\t", ""};
  const char* const breaks[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\n", "\r", "\r\r\n"};
  std::mt19937 random(17);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    for (size_t n = random() % 40; n > 0; --n) {
      // Mostly plain lines, so that the skip runs over whole blocks.
      bytes += random() % 8 == 0 ? pieces[random() % std::size(pieces)] : pieces[random() % 4];
      bytes += random() % 10 == 0 ? breaks[random() % std::size(breaks)] : "\r\n";
    }
    const size_t end = bytes.empty() ? 0 : bytes.size() - random() % std::min<size_t>(bytes.size(), 5);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t wantLines = 0;
    size_t gotLines = 0;
    const size_t want = word_scan::SkipPlainLinesPlain(data, 0, end, 'P', wantLines);
    ASSERT_EQ(want, word_scan::SkipPlainLines(data, 0, end, 'P', gotLines)) << Hex(bytes.substr(0, end));
    ASSERT_EQ(wantLines, gotLines) << Hex(bytes.substr(0, end));
  }
}

TEST(ProgramNumber, TheDigitsAfterTheLetterOrTheFilesWritten) {
  struct Case { const char* what; Text line; int32_t numberLength, filesWritten, want; };
  const Case cases[] = {
      {"padded later",          u"P12",         6, 2, 12},
      {"cut to the length",     u"P1234567",    6, 2, 123456},
      {"spaces in front",       u"P  12",       6, 2, 12},
      {"hexadecimal",           u"P$FFFFF",     6, 2, 1048575},
      {"sign",                  u"P-5",         6, 2, -5},
      {"no number",             u"P12 (TOOL)",  6, 2, 2},
      {"length 0",              u"P12",         0, 3, 3},
      {"nothing after the P",   u"P",           6, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, ProgramNumber(c.line, c.numberLength, c.filesWritten));
  }
}

// One part handed over: its name and its file's bytes.
struct Saved {
  std::string name;
  std::string bytes;
  bool operator==(const Saved&) const = default;
};

void PrintTo(const Saved& saved, std::ostream* out) { *out << saved.name << " {" << Hex(saved.bytes) << "}"; }

// The size of the pieces the streamed walk reads; kLineByLine for the plain
// walk beside it.
constexpr size_t kLineByLine = 0;

// A sink that takes each program's bytes in pieces once it holds addFrom,
// as the output folder's saves do, and keeps every part as one.
class AddingSink : public PartSink {
 public:
  explicit AddingSink(std::vector<Saved>& saves) : saves_(saves) {}
  void Save(PartPieces pieces, const Text& name) override {
    Saved saved{Utf8FromText(name), std::move(added_)};
    for (const std::string_view part : pieces) saved.bytes.append(part);
    saves_.push_back(saved);
    Drop();
  }
  bool Add(PartPieces pieces) override {
    adding = true;
    for (const std::string_view part : pieces) added_.append(part);
    return true;
  }
  void Drop() override {
    added_.clear();
    adding = false;
  }
  bool adding = false;  // bytes taken for a part not saved or dropped yet

 private:
  std::vector<Saved>& saves_;
  std::string added_;
};

// The walk holds every program whole.
constexpr size_t kHoldAll = std::numeric_limits<size_t>::max();

// The parts of one separation of the file bytes, and how many it counted;
// from addFrom bytes on, a program goes to the parts in pieces.
std::vector<Saved> Separate(const std::string& bytes, int32_t numberLength, int32_t* filesWritten, size_t piece,
                            size_t addFrom = kHoldAll) {
  std::vector<Saved> saves;
  if (piece == kLineByLine) {
    TStringList input;
    LoadFromBytes(input, bytes);
    TStringList partList;
    partList.Append(Text());
    *filesWritten = SeparateProgramsLineByLine(input, partList, u"JOB.NC", numberLength,
                                               [&](const TStringList& part, const Text& name) {
                                                 saves.push_back({Utf8FromText(name), SavedBytes(part)});
                                               });
    return saves;
  }
  StreamedInput input(bytes, piece);
  if (addFrom != kHoldAll) {
    AddingSink sink(saves);
    *filesWritten = SeparateStreamed(input, u"JOB.NC", numberLength, sink, addFrom);
    EXPECT_FALSE(sink.adding) << "bytes added for a part that never came";
    return saves;
  }
  *filesWritten = SeparateStreamed(input, u"JOB.NC", numberLength, [&](PartPieces pieces, const Text& name) {
    Saved saved{Utf8FromText(name), {}};
    for (const std::string_view part : pieces) saved.bytes.append(part);
    saves.push_back(saved);
  });
  return saves;
}

// Lines joined by CR LF, and a part's lines as its file holds them.
std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

Saved Part(const std::string& name, const std::vector<std::string>& lines) { return {name, Lines(lines)}; }

// Pieces of a few bytes, so programs, lines and CR LF cross them.
const size_t kPieces[] = {StreamedInput::kPieceBytes, 1, 2, 3, 5, 7, 64};

// The order of the saves shows what the files on disk cannot: a part saved
// twice under one name, and which count the fallback number takes.
TEST(SeparateStreamed, SavesEachClosedProgramInOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> input;
    int32_t numberLength;
    std::vector<Saved> want;
  };
  const Case cases[] = {
      {"first under the input's name, later ones by number",
       {"P1", "G0", "M30", "P12", "G1", "M30", "p7", "M30 X"}, 6,
       {Part("JOB.NC", {"", "P1", "G0", "M30"}),
        Part("P000012", {"", "P12", "G1", "M30"}),
        Part("P000007", {"", "p7", "M30 X"})}},
      {"blank lines dropped, other lines kept untrimmed",
       {"", " \t ", "P1", std::string("\0", 1), " G0 ", "M30", "\r"}, 6,
       {Part("JOB.NC", {"", "P1", " G0 ", "M30"})}},
      {"no P line: the last number again, replacing the earlier part",
       {"P1", "M30", "P12", "G0", "M30", "G1", "M30"}, 6,
       {Part("JOB.NC", {"", "P1", "M30"}),
        Part("P000012", {"", "P12", "G0", "M30"}),
        Part("P000012", {"", "G1", "M30"})}},
      {"an M30 line alone is dropped and not counted by the fallback",
       {"M30", "P1", "G0", "M30", "G1", "M30", "P12 (TOOL)", "G2", "M30"}, 6,
       {Part("JOB.NC", {"", "P1", "G0", "M30"}),
        Part("P000001", {"", "G1", "M30"}),
        Part("P000002", {"", "P12 (TOOL)", "G2", "M30"})}},
      {"M300 and (M30) close, m30 does not",
       {"P1", "M300", "P2", "(M30)", "P3", "m30", "M30"}, 6,
       {Part("JOB.NC", {"", "P1", "M300"}),
        Part("P000002", {"", "P2", "(M30)"}),
        Part("P000003", {"", "P3", "m30", "M30"})}},
      {"a P line with M30 numbers its program, then closes it",
       {"P1", "M30", "G0", "P5 M30"}, 1,
       {Part("JOB.NC", {"", "P1", "M30"}), Part("P5", {"", "G0", "P5 M30"})}},
      {"a P after a blank starts no number",
       {"P7", "M30", " P12", "M30", "\tP13", "M30"}, 6,
       {Part("JOB.NC", {"", "P7", "M30"}),
        Part("P000007", {"", " P12", "M30"}),
        Part("P000007", {"", "\tP13", "M30"})}},
      {"number length 0: every later part is P alone",
       {"P1", "M30", "P2", "M30", "P3", "M30"}, 0,
       {Part("JOB.NC", {"", "P1", "M30"}), Part("P", {"", "P2", "M30"}), Part("P", {"", "P3", "M30"})}},
      {"lines after the last M30 are not saved",
       {"P1", "G0", "M30", "P2", "G1"}, 6,
       {Part("JOB.NC", {"", "P1", "G0", "M30"})}},
      {"no M30 at all", {"P1", "G0", "G1"}, 6, {}},
      {"empty input", {}, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Pieces of a few bytes give the same saves as one for the whole input,
    // and so does the line-by-line walk.
    std::vector<size_t> pieces(std::begin(kPieces), std::end(kPieces));
    pieces.push_back(kLineByLine);
    for (const size_t piece : pieces) {
      SCOPED_TRACE(piece);
      int32_t filesWritten = -1;
      EXPECT_EQ(c.want, Separate(Lines(c.input), c.numberLength, &filesWritten, piece));
      EXPECT_EQ(static_cast<int32_t>(c.want.size()), filesWritten);
    }
    // Programs handed over in pieces as they are read, from their first
    // byte or from a few on: the same parts.
    for (const size_t addFrom : {size_t{0}, size_t{6}}) {
      for (const size_t piece : {size_t{1}, size_t{5}}) {
        SCOPED_TRACE(testing::Message() << "piece " << piece << ", added from " << addFrom);
        int32_t filesWritten = -1;
        EXPECT_EQ(c.want, Separate(Lines(c.input), c.numberLength, &filesWritten, piece, addFrom));
        EXPECT_EQ(static_cast<int32_t>(c.want.size()), filesWritten);
      }
    }
  }
}

// The streamed walk against the line-by-line one on generated programs made
// mostly of the lines that matter, with every kind of break and pieces
// shorter than the input.
TEST(SeparateStreamed, SameAsLineByLineOnGeneratedPrograms) {
  const char* const pieces[] = {"P1", "P12", "p7", " P5", "P12 (X)", "P$1F", "P-3", "M30", "M30", "M300",
                                "(M30)", "m30", "P4 M30", "G0", "", " \t", "X1", "M3", "0M30M",
                                "N10 G01 X350.236 Y387.603 F1200 N20 G01 X294.229 Y68.046 F1200 (LONG)"};
  const char* const breaks[] = {"\r\n", "\r\n", "\n", "\r"};
  const int32_t numberLengths[] = {-1, 0, 1, 3, 6};
  std::mt19937 random(31);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    for (size_t n = random() % 20; n > 0; --n) {
      bytes += pieces[random() % std::size(pieces)];
      if (n > 1 || random() % 2) bytes += breaks[random() % std::size(breaks)];
    }
    const int32_t numberLength = numberLengths[random() % std::size(numberLengths)];
    int32_t wantWritten = 0;
    const std::vector<Saved> want = Separate(bytes, numberLength, &wantWritten, kLineByLine);
    for (const size_t piece : kPieces) {
      // Now and then the programs go over in pieces from a few bytes on.
      const size_t addFrom = round % 3 == 0 ? random() % 16 : kHoldAll;
      int32_t filesWritten = 0;
      const std::vector<Saved> got = Separate(bytes, numberLength, &filesWritten, piece, addFrom);
      if (got != want || filesWritten != wantWritten) {
        FAIL() << "piece " << piece << ", number length " << numberLength << ", added from " << addFrom
               << " differs on " << Hex(bytes);
      }
    }
  }
}

// Every codec: the parts in the ANSI code page as the plain walk saves
// them, a mark at the start and characters that cross pieces included.
TEST(SeparateStreamed, SameAsLineByLineInEveryEncoding) {
  const std::u16string text = u"P1\r\nG \u00E9-\u4E2D \U0001F600\r\n\r\n \t\r\nM30\nP2\rX\u00FC\r\nM30 (\u00E9)\r\nP3\r\n";
  struct Case { const char* what; std::string bytes; };
  const Case cases[] = {
      {"UTF-8 with mark", "\xEF\xBB\xBF" + Utf8FromText(text)},
      {"UTF-16 little-endian", Utf16(u"\uFEFF" + text, false)},
      {"UTF-16 big-endian", Utf16(u"\uFEFF" + text, true)},
      {"UTF-16 with an odd last byte", Utf16(u"\uFEFF" + text, false) + "M"},
      {"Windows-1252", "P1\r\nG \xE9\x81\r\nM30\r\n"},
      {"a mark cut short", "\xEF\xBBP1\r\nM30\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t wantWritten = 0;
    const std::vector<Saved> want = Separate(c.bytes, 6, &wantWritten, kLineByLine);
    EXPECT_LT(0, wantWritten);
    for (const size_t piece : kPieces) {
      SCOPED_TRACE(piece);
      int32_t filesWritten = 0;
      EXPECT_EQ(want, Separate(c.bytes, 6, &filesWritten, piece));
      EXPECT_EQ(wantWritten, filesWritten);
    }
  }
}

// Bytes that do not decode fail where the walk reads them, with the
// failure of a load; the parts before them were handed over.
TEST(SeparateStreamed, BytesThatDoNotDecodeFailWhereTheyAre) {
  const std::string bytes = "\xEF\xBB\xBFP1\r\nG0\r\nM30\r\nP2\r\nG \xC3(\r\nM30\r\n";
  for (const size_t piece : {size_t{1}, size_t{4}, size_t{5}, size_t{8}, size_t{13}}) {
    SCOPED_TRACE(piece);
    StreamedInput input(bytes, piece);
    std::vector<std::string> names;
    EXPECT_THROW(SeparateStreamed(input, u"JOB.NC", 6, [&](PartPieces, const Text& name) {
      names.push_back(Utf8FromText(name));
    }), EEncodingError);
    EXPECT_EQ(std::vector<std::string>{"JOB.NC"}, names);
  }
  // Within the first piece: before any part, as a load.
  EXPECT_THROW(StreamedInput(bytes, StreamedInput::kPieceBytes), EEncodingError);
}

// A file of over a million lines (many pieces) separates as the rules say
// line by line: programs whose lines all end in CR LF, some of them long
// stretches of lines that need no look, and others with an LF or a lone CR,
// blank lines and blanks in front of a P among them.
TEST(SeparateStreamed, FileSeparatesAsLineByLine) {
  const std::string folder = MakeScratchFolder("korbel_separate");
  const char* const words[] = {"G01 X1.5", "N10 G0", "M104", "", " \t", "P12", "p7", " P5", "PX1", "M3"};
  const char* const ends[] = {"M30", "M300", "(M30)", "P4 M30"};
  const char* const breaks[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\n", "\r"};
  std::mt19937 random(9);
  std::string bytes;
  for (int32_t line = 0; line < 1100000; ++line) {
    // Some programs keep CR LF throughout, others mix the breaks.
    const bool mixed = (line / 3000) % 3 == 0;
    const bool plain = (line / 3000) % 3 == 1;  // the first three words only
    bytes += random() % 1500 == 0 ? ends[random() % std::size(ends)]
                                  : words[random() % (plain ? 3 : std::size(words))];
    bytes += mixed ? breaks[random() % std::size(breaks)] : "\r\n";
  }
  WriteBytes(folder + "/JOB.NC", bytes);
  int32_t wantWritten = 0;
  const std::vector<Saved> want = Separate(bytes, 6, &wantWritten, kLineByLine);
  struct Walk { size_t piece, addFrom; };
  for (const Walk walk : {Walk{StreamedInput::kPieceBytes, kHoldAll}, Walk{4096, kHoldAll},
                          Walk{StreamedInput::kPieceBytes, 8192}}) {
    SCOPED_TRACE(testing::Message() << "piece " << walk.piece << ", added from " << walk.addFrom);
    StreamedInput input(TextFromUtf8(folder + "/JOB.NC"), walk.piece);
    std::vector<Saved> saves;
    AddingSink sink(saves);
    const int32_t filesWritten = SeparateStreamed(input, u"JOB.NC", 6, sink, walk.addFrom);
    EXPECT_FALSE(sink.adding);
    EXPECT_EQ(wantWritten, filesWritten);
    ASSERT_EQ(want.size(), saves.size());
    for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(want[k], saves[k]) << k;
  }
  RemoveScratchFolder(folder);
}

// A file that changes while it is walked: the read after the change fails
// as a load would, and only parts of bytes read before it were handed over.
TEST(SeparateStreamed, FileChangedWhileReadFailsAtTheNextPiece) {
  const std::string folder = MakeScratchFolder("korbel_changed");
  const std::string path = folder + "/JOB.NC";
  const std::string program = "P1\r\nG0\r\nM30\r\n";
  struct Case { const char* what; std::function<void()> change; };
  const Case cases[] = {
      {"grown", [&] { std::ofstream(path, std::ios::binary | std::ios::app) << "G1\r\n"; }},
      {"cut short", [&] { std::filesystem::resize_file(path, 20); }},
      {"written over", [&] {
         // Past the clock tick of the change time it was opened with.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << "X";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes;
    for (int i = 0; i < 20; ++i) bytes += program;
    WriteBytes(path, bytes);
    StreamedInput input(TextFromUtf8(path), 64);
    c.change();
    int32_t parts = 0;
    EXPECT_THROW(SeparateStreamed(input, u"JOB.NC", 6, [&](PartPieces, const Text&) { ++parts; }), EFOpenError);
    // The first piece was read before the change: its programs at most.
    EXPECT_LE(parts, 64 / static_cast<int32_t>(program.size()) + 1);
  }
  RemoveScratchFolder(folder);
}

}  // namespace
