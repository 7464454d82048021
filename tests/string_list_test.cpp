#include "string_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "code_pages.h"
#include "plain_string_list.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;


Text T(const std::string& path) { return TextFromUtf8(path); }

// The contract runs on the line document and on its plain twin alike.
template <typename Doc>
class StringListFileTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("string_list"); }
  void TearDown() override { RemoveScratchFolder(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // Names in the folder, so a test can see that no temporary file stayed.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Loads in.xml into two documents and, where stored is a line, stores it
  // anew in both first. Then op(document, i) on every line of one and
  // Put(i, expected(Get(i), i)) on the other must give the same lines and
  // the same saved bytes.
  void ExpectLikePut(int32_t stored, const std::function<void(Doc&, int32_t)>& op,
                     const std::function<Text(const Text&, int32_t)>& expected) {
    Doc done;
    Doc put;
    done.LoadFromFile(TextFromUtf8(Path("in.xml")));
    put.LoadFromFile(TextFromUtf8(Path("in.xml")));
    if (stored >= 0) {
      done.Put(stored, done.Get(0) + u" ");
      put.Put(stored, put.Get(0) + u" ");
    }
    for (int32_t i = 0; i < done.Count(); ++i) {
      op(done, i);
      put.Put(i, expected(put.Get(i), i));
    }
    ASSERT_EQ(LinesOf(put), LinesOf(done));
    put.SaveToFile(TextFromUtf8(Path("put.xml")));
    done.SaveToFile(TextFromUtf8(Path("done.xml")));
    ASSERT_EQ(Hex(ReadBytes(Path("put.xml"))), Hex(ReadBytes(Path("done.xml"))));
  }

  std::string folder_;
};

using Documents = ::testing::Types<TStringList, PlainStringList>;
struct DocumentName {
  template <typename Doc>
  static std::string GetName(int) {
    return std::is_same_v<Doc, TStringList> ? "TStringList" : "PlainStringList";
  }
};
TYPED_TEST_SUITE(StringListFileTest, Documents, DocumentName);

TYPED_TEST(StringListFileTest, LoadAndSaveTable) {
  using Doc = TypeParam;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Text> lines;
    std::string saved;
  };
  const std::string le = "\xFF\xFE";
  const std::string be = "\xFE\xFF";
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<Case> cases = {
      {"empty file", "", {}, ""},
      {"only the UTF-8 mark", bom, {}, bom},
      {"only CR LF", "\r\n", {u""}, "\r\n"},
      {"LF", "a\nb", {u"a", u"b"}, "a\r\nb\r\n"},
      {"CR", "a\rb", {u"a", u"b"}, "a\r\nb\r\n"},
      {"no final break", "a", {u"a"}, "a\r\n"},
      {"empty last line", "a\r\n\r\n", {u"a", u""}, "a\r\n\r\n"},
      {"LF CR", "a\n\rb", {u"a", u"", u"b"}, "a\r\n\r\nb\r\n"},
      {"CR CR LF", "\r\r\n", {u"", u""}, "\r\n\r\n"},
      {"two LF", "\n\n", {u"", u""}, "\r\n\r\n"},
      {"LF CR at the end", "a\n\r", {u"a", u""}, "a\r\n\r\n"},
      {"blanks, tabs, U+0000 kept", std::string("a \t\0b\t \r\n", 9), {Text(u"a \t\0b\t ", 7)},
       std::string("a \t\0b\t \r\n", 9)},
      {"EF BB alone is ANSI", "\xEF\xBB", {u"\u00EF\u00BB"}, "\xEF\xBB\r\n"},
      {"C3 41 without mark is ANSI", "\xC3\x41", {u"\u00C3A"}, "\xC3\x41\r\n"},
      {"UTF-8 with mark", bom + "M\xC3\xA4\n\xE2\x82\xAC\xF0\x9F\x98\x80", {u"M\u00E4", u"\u20AC\U0001F600"},
       bom + "M\xC3\xA4\r\n\xE2\x82\xAC\xF0\x9F\x98\x80\r\n"},
      {"UTF-8 CR only", bom + "a\rb\r", {u"a", u"b"}, bom + "a\r\nb\r\n"},
      {"UTF-16 LE", le + std::string("a\0\r\0\n\0b\0", 8), {u"a", u"b"},
       le + std::string("a\0\r\0\n\0b\0\r\0\n\0", 12)},
      {"UTF-16 BE", be + std::string("\0a\0\n\0b", 6), {u"a", u"b"},
       be + std::string("\0a\0\r\0\n\0b\0\r\0\n", 12)},
      {"only the LE mark", le, {}, le},
      {"LE mark and three bytes", le + std::string("A\0B", 3), {u"A"}, le + std::string("A\0\r\0\n\0", 6)},
      {"LE unit 0A00 is no break", le + std::string("\0\x0A" "A\0", 4), {u"\u0A00A"},
       le + std::string("\0\x0A" "A\0\r\0\n\0", 8)},
      {"BE unit 0D0A is no break", be + std::string("\x0D\x0A", 2), {u"\u0D0A"},
       be + std::string("\x0D\x0A\0\r\0\n", 6)},
      {"UTF-16 lone surrogate kept", le + std::string("\x00\xD8", 2), {u"\xD800"},
       le + std::string("\x00\xD8\r\0\n\0", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(this->Path("in.txt"), c.bytes);
    Doc list;
    list.LoadFromFile(T(this->Path("in.txt")));
    EXPECT_EQ(LinesOf(c.lines), LinesOf(list));
    list.SaveToFile(T(this->Path("out.txt")));
    EXPECT_EQ(Hex(c.saved), Hex(ReadBytes(this->Path("out.txt"))));
    // The same without a file, as tests and fuzz targets load and save.
    Doc inMemory;
    LoadFromBytes(inMemory, c.bytes);
    EXPECT_EQ(LinesOf(c.lines), LinesOf(inMemory));
    EXPECT_EQ(Hex(c.saved), Hex(SavedBytes(inMemory)));
  }
}

TYPED_TEST(StringListFileTest, EveryAnsiByteComesBack) {
  using Doc = TypeParam;
  std::string bytes;
  for (int value = 0; value < 256; ++value) {
    if (value == '\r' || value == '\n') continue;
    bytes.push_back(static_cast<char>(value));
    if (bytes.size() % 19 == 18) bytes += "\r\n";
  }
  bytes += "\r\n";
  WriteBytes(this->Path("all.nc"), bytes);
  Doc list;
  list.LoadFromFile(T(this->Path("all.nc")));
  const Text first = list.Get(0);
  EXPECT_EQ(u'\0', first[0]);
  // Windows-1252: 0x80 is the euro sign, 0x81 stands for itself.
  const Text high = list.Get(0x80 / 18);
  EXPECT_NE(Text::npos, high.find(u'\u20AC'));
  EXPECT_NE(Text::npos, high.find(u'\u0081'));
  list.SaveToFile(T(this->Path("all.nc")));
  EXPECT_EQ(Hex(bytes), Hex(ReadBytes(this->Path("all.nc"))));
}

// The lines a byte-by-byte reading finds: a CR, an LF or a CR LF ends one.
std::vector<std::string> LinesByteByByte(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = at;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    lines.push_back(bytes.substr(at, end - at));
    at = end;
    if (at < bytes.size() && bytes[at] == '\r') ++at;
    if (at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return lines;
}

// Lines of ANSI bytes as LinesOf shows a document's lines.
std::vector<std::string> AnsiLines(const std::vector<std::string>& byteLines) {
  std::vector<std::string> lines;
  for (const std::string& line : byteLines) {
    Text text;
    code_pages::AppendDecodedWindows1252(line.data(), line.size(), text);
    lines.push_back(Units(text));
  }
  return lines;
}

// Line breaks are found many bytes at a time; breaks at every place around
// those steps (a CR LF split across two of them, runs of CR, a break on the
// last byte) must give the lines a byte-by-byte reading gives.
TYPED_TEST(StringListFileTest, BreaksAnywhereSplitAsOneByteAtATime) {
  using Doc = TypeParam;
  std::mt19937 random(12);
  const char alphabet[] = {'a', 'M', ' ', '\r', '\n', '\xE9'};
  for (int round = 0; round < 400; ++round) {
    std::string bytes(random() % 300, 'a');
    // All six bytes; only breaks and a high byte; long lines with few breaks.
    for (char& byte : bytes) {
      const unsigned pick = random();
      byte = round % 3 == 0 ? alphabet[pick % 6] : round % 3 == 1 ? alphabet[3 + pick % 3]
                                                                  : (pick % 20 == 0 ? alphabet[3 + pick % 2] : 'a');
    }
    const std::vector<std::string> expected = LinesByteByByte(bytes);
    SCOPED_TRACE(Hex(bytes));
    WriteBytes(this->Path("breaks.nc"), bytes);
    Doc list;
    list.LoadFromFile(T(this->Path("breaks.nc")));
    ASSERT_EQ(AnsiLines(expected), LinesOf(list));
    std::string saved;
    for (const std::string& line : expected) saved += line + "\r\n";
    list.SaveToFile(T(this->Path("breaks.nc")));
    ASSERT_EQ(Hex(saved), Hex(ReadBytes(this->Path("breaks.nc"))));
  }
}

// A large file is split as two halves that meet at the first line start
// after its middle byte: whatever lies there, the lines are those of one
// reading from the start.
TYPED_TEST(StringListFileTest, LargeFileSplitsAsOneReadingWhateverLiesAtItsMiddle) {
  using Doc = TypeParam;
  const size_t size = (size_t{4} << 20) + 1000;
  std::string body;
  while (body.size() < size) body += "N" + std::to_string(body.size()) + " G01 X1.5\r\n";
  body.resize(size);
  const size_t middle = size / 2;
  struct Case {
    const char* what;
    size_t at;          // where the bytes go, from the middle
    std::string bytes;  // put over the body there
  };
  const Case cases[] = {
      {"CR LF across the middle", middle - 1, "\r\n"},
      {"CR LF on the middle", middle, "\r\n"},
      {"lone CR on the middle", middle, "\rx"},
      {"LF just before the middle", middle - 1, "\nx"},
      {"CR CR LF around the middle", middle - 1, "\r\r\n"},
      {"no break from before the middle to the end", middle - 5, std::string(size - (middle - 5), 'x')},
      {"one break at the very end", middle - 5, std::string(size - (middle - 5) - 1, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = body;
    bytes.replace(c.at, c.bytes.size(), c.bytes);
    WriteBytes(this->Path("large.nc"), bytes);
    Doc list;
    list.LoadFromFile(T(this->Path("large.nc")));
    const std::vector<std::string> expected = LinesByteByByte(bytes);
    ASSERT_EQ(expected.size(), static_cast<size_t>(list.Count()));
    ASSERT_EQ(AnsiLines(expected), LinesOf(list));
  }

  // More lines than sampled, where the count was not sampled: a few in the
  // first half or the second (they still fit the one block), or stretches
  // of empty lines in one half or both (they do not).
  const size_t megabyte = size_t{1} << 20;
  struct Denser {
    const char* what;
    std::vector<std::pair<size_t, size_t>> spacesToBreaks;
    std::vector<std::pair<size_t, size_t>> emptyLines;
  };
  const std::pair<size_t, size_t> fewFirst = {megabyte * 3 / 10, megabyte * 35 / 100};
  const std::pair<size_t, size_t> fewSecond = {middle + megabyte / 20, middle + megabyte / 20 + 70000};
  const std::pair<size_t, size_t> manyFirst = {megabyte / 5, megabyte / 2};
  const std::pair<size_t, size_t> manySecond = {middle + megabyte / 3, middle + megabyte * 2 / 3};
  const Denser denser[] = {
      {"a few more in the first half", {fewFirst}, {}},
      {"a few more in the second half", {fewSecond}, {}},
      {"many more in the first half", {}, {manyFirst}},
      {"many more in the second half", {}, {manySecond}},
      {"many more in both", {}, {manyFirst, manySecond}},
  };
  for (const Denser& d : denser) {
    SCOPED_TRACE(d.what);
    std::string bytes = body;
    for (const auto& [from, to] : d.spacesToBreaks) std::replace(bytes.begin() + from, bytes.begin() + to, ' ', '\n');
    for (const auto& [from, to] : d.emptyLines) bytes.replace(from, to - from, to - from, '\n');
    WriteBytes(this->Path("large.nc"), bytes);
    Doc list;
    list.LoadFromFile(T(this->Path("large.nc")));
    ASSERT_EQ(AnsiLines(LinesByteByByte(bytes)), LinesOf(list));
  }

  // The same in UTF-16, where the halves meet at a whole unit.
  std::string ascii = body;
  ascii.replace(middle - 1, 2, "\r\n");
  std::string wide = "\xFF\xFE";
  for (char byte : ascii) wide += std::string{byte, '\0'};
  WriteBytes(this->Path("wide.txt"), wide);
  Doc list;
  list.LoadFromFile(T(this->Path("wide.txt")));
  ASSERT_EQ(AnsiLines(LinesByteByByte(ascii)), LinesOf(list));

  // Saved over itself, megabytes at a time: the same lines, each with CR LF.
  std::string saved = "\xFF\xFE";
  for (const std::string& line : LinesByteByByte(ascii)) {
    for (char byte : line + "\r\n") saved += std::string{byte, '\0'};
  }
  list.SaveToFile(T(this->Path("wide.txt")));
  ASSERT_TRUE(saved == ReadBytes(this->Path("wide.txt")));
}

TYPED_TEST(StringListFileTest, DecodingFailures) {
  using Doc = TypeParam;
  struct Case { const char* what; std::string bytes; };
  const Case cases[] = {
      {"LE mark and one byte", std::string("\xFF\xFE" "A", 3)},
      {"BE mark and one byte", std::string("\xFE\xFF" "A", 3)},
      {"C3 then a byte below 80", "\xEF\xBB\xBF" "ok\r\n\xC3\x41"},
      {"surrogate in UTF-8", "\xEF\xBB\xBF\xED\xA0\x80"},
      {"cut at the end", "\xEF\xBB\xBF" "a\xE2\x82"},
  };
  WriteBytes(this->Path("good.txt"), "one\r\ntwo\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc list;
    list.LoadFromFile(T(this->Path("good.txt")));
    WriteBytes(this->Path("bad.txt"), c.bytes);
    EXPECT_EQ("Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden",
              MessageOf<EEncodingError>([&] { list.LoadFromFile(T(this->Path("bad.txt"))); }));
    // The failed load left the document as it was, encoding included.
    EXPECT_EQ(LinesOf({u"one", u"two"}), LinesOf(list));
    list.SaveToFile(T(this->Path("out.txt")));
    EXPECT_EQ("one\r\ntwo\r\n", ReadBytes(this->Path("out.txt")));
  }
}

TYPED_TEST(StringListFileTest, OpenFailures) {
  using Doc = TypeParam;
  fs::create_directory(this->Path("folder"));
  for (const std::string name : {"missing.txt", "folder"}) {
    SCOPED_TRACE(name);
    Doc list;
    list.Append(u"kept");
    const std::string message = MessageOf<EFOpenError>([&] { list.LoadFromFile(T(this->Path(name))); });
    const std::string head = "Datei " + this->Path(name) + " kann nicht geöffnet werden. ";
    ASSERT_EQ(head, message.substr(0, head.size()));
    const std::string reason = message.substr(head.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_NE('.', reason.back());
    EXPECT_GT(static_cast<unsigned char>(reason.back()), 0x20);
    EXPECT_EQ(LinesOf({u"kept"}), LinesOf(list));
  }
}

TYPED_TEST(StringListFileTest, CreateFailureOnMissingFolderNamesTheFullPath) {
  using Doc = TypeParam;
  Doc list;
  list.Append(u"x");
  const std::string name = this->Path("no/such/folder/../out.txt");
  const std::string message = MessageOf<EFCreateError>([&] { list.SaveToFile(T(name)); });
  const std::string head = "Datei \"" + this->Path("no/such/out.txt") + "\" kann nicht erstellt werden. ";
  ASSERT_EQ(head, message.substr(0, head.size()));
  EXPECT_GT(message.size(), head.size());
  EXPECT_NE('.', message.back());
  EXPECT_EQ(std::vector<std::string>{}, this->Entries());
}

TYPED_TEST(StringListFileTest, CreateFailureOnFolderOfThatName) {
  using Doc = TypeParam;
  fs::create_directory(this->Path("out.txt"));
  Doc list;
  list.Append(u"x");
  EXPECT_NE("", MessageOf<EFCreateError>([&] { list.SaveToFile(T(this->Path("out.txt"))); }));
  EXPECT_TRUE(fs::is_directory(this->Path("out.txt")));
  EXPECT_EQ(std::vector<std::string>{"out.txt"}, this->Entries());
}

TYPED_TEST(StringListFileTest, CreateFailureOnReadOnlyFileLeavesIt) {
  using Doc = TypeParam;
  WriteBytes(this->Path("ro.txt"), "old\r\n");
  fs::permissions(this->Path("ro.txt"), fs::perms::owner_read | fs::perms::group_read);
  Doc list;
  list.Append(u"new");
  const std::string message = MessageOf<EFCreateError>([&] { list.SaveToFile(T(this->Path("ro.txt"))); });
  EXPECT_EQ(0u, message.find("Datei \"" + this->Path("ro.txt") + "\" kann nicht erstellt werden. "));
  EXPECT_EQ("old\r\n", ReadBytes(this->Path("ro.txt")));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::group_read, fs::status(this->Path("ro.txt")).permissions());
  EXPECT_EQ(std::vector<std::string>{"ro.txt"}, this->Entries());
}

TYPED_TEST(StringListFileTest, NeverLoadedSavesAnsiWithoutMark) {
  using Doc = TypeParam;
  Doc list;
  list.Append(u"");
  list.SaveToFile(T(this->Path("a.txt")));
  EXPECT_EQ("\r\n", ReadBytes(this->Path("a.txt")));
  list.Clear();
  EXPECT_EQ(0, list.Count());
  list.Append(u"");
  list.SaveToFile(T(this->Path("a.txt")));
  EXPECT_EQ("\r\n", ReadBytes(this->Path("a.txt")));
  list.Clear();
  list.Append(u"M\u00E4 \u20AC \u0100 \U0001F600 \u0081\u0080");
  list.SaveToFile(T(this->Path("a.txt")));
  EXPECT_EQ(Hex("M\xE4 \x80 ? ?? \x81?\r\n"), Hex(ReadBytes(this->Path("a.txt"))));
  list.Clear();
  list.SaveToFile(T(this->Path("a.txt")));
  EXPECT_EQ("", ReadBytes(this->Path("a.txt")));
}

TYPED_TEST(StringListFileTest, ClearKeepsTheEncoding) {
  using Doc = TypeParam;
  WriteBytes(this->Path("u.txt"), std::string("\xFE\xFF\0a", 4));
  Doc list;
  list.LoadFromFile(T(this->Path("u.txt")));
  list.Clear();
  list.Append(u"\u00E4");
  list.SaveToFile(T(this->Path("u.txt")));
  EXPECT_EQ(Hex(std::string("\xFE\xFF\0\xE4\0\r\0\n", 8)), Hex(ReadBytes(this->Path("u.txt"))));
}

TYPED_TEST(StringListFileTest, LoadReplacesEveryLine) {
  using Doc = TypeParam;
  WriteBytes(this->Path("a.txt"), "1\r\n2\r\n3\r\n");
  WriteBytes(this->Path("b.txt"), "\xEF\xBB\xBFx");
  Doc list;
  list.LoadFromFile(T(this->Path("a.txt")));
  list.Put(0, u"stored");
  list.Append(u"appended");
  list.LoadFromFile(T(this->Path("b.txt")));
  EXPECT_EQ(LinesOf({u"x"}), LinesOf(list));
  list.SaveToFile(T(this->Path("a.txt")));
  EXPECT_EQ("\xEF\xBB\xBFx\r\n", ReadBytes(this->Path("a.txt")));
}

TYPED_TEST(StringListFileTest, SavingOverALongerFileLeavesNothingOld) {
  using Doc = TypeParam;
  WriteBytes(this->Path("out.txt"), std::string(100000, 'z'));
  Doc list;
  list.Append(u"M30");
  list.SaveToFile(T(this->Path("out.txt")));
  EXPECT_EQ("M30\r\n", ReadBytes(this->Path("out.txt")));
  EXPECT_EQ(std::vector<std::string>{"out.txt"}, this->Entries());
}

// Unchanged lines go out as the file's bytes wherever those are just the
// lines, each with a CR LF: never over a line deleted in between or a break
// of another kind, even where the lines around them follow each other.
TYPED_TEST(StringListFileTest, UnchangedLinesGoOutWithCrLfWhateverLayBetweenThem) {
  using Doc = TypeParam;
  struct Case { const char* what; std::string bytes; int32_t deleted; std::string want; };
  const std::string longLine(62, 'x');  // its CR LF stands across 64 bytes
  const Case cases[] = {
      {"lone CR before the deleted line's end", "A\r\nB\rC\r\n", 1, "A\r\nC\r\n"},
      {"lone CR ending the deleted line", "A\r\nB\r\nC\rD\r\n", 2, "A\r\nB\r\nD\r\n"},
      {"lone LF ending the deleted line", "A\r\nB\nC\r\n", 1, "A\r\nC\r\n"},
      {"lone CR ending the first line", "A\rB\r\nC\r\n", 1, "A\r\nC\r\n"},
      {"deleted empty line", "A\r\n\r\nC\r\n", 1, "A\r\nC\r\n"},
      {"CR CR LF", "A\r\r\nC\r\nD\r\n", -1, "A\r\n\r\nC\r\nD\r\n"},
      {"CR LF across 64 bytes", longLine + "\r\nB\r\nC", -1, longLine + "\r\nB\r\nC\r\n"},
      {"CR LF across 64 bytes, line deleted", "A\r\n" + longLine + "\r\nB\rC\r\n", 2,
       "A\r\n" + longLine + "\r\nC\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(this->Path("in.txt"), c.bytes);
    Doc list;
    list.LoadFromFile(T(this->Path("in.txt")));
    if (c.deleted >= 0) list.Delete(c.deleted);
    list.SaveToFile(T(this->Path("out.txt")));
    EXPECT_EQ(Hex(c.want), Hex(ReadBytes(this->Path("out.txt"))));
  }
}

// Stored lines are encoded in the file's encoding; the lines around them go
// back as they were.
TYPED_TEST(StringListFileTest, StoredLinesTakeTheFileEncoding) {
  using Doc = TypeParam;
  struct Case { const char* what; std::string bytes; Text stored; std::string saved; };
  const std::string le = "\xFF\xFE";
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"ANSI euro and Latin-1", "a\nb\nc", u"\u20AC\u00E9\u0081", "a\r\n\x80\xE9\x81\r\nc\r\n"},
      {"ANSI unrepresentable", "a\nb\nc", u"\u0080\u0100\xD800", "a\r\n???\r\nc\r\n"},
      {"ANSI keeps other lines", "\x80\r\nb\r\n\xFF", u"", "\x80\r\n\r\n\xFF\r\n"},
      {"UTF-8 Latin-1 unit", bom + "a\nb\nc", u"\u00E9", bom + "a\r\n\xC3\xA9\r\nc\r\n"},
      {"UTF-8 wide", bom + "a\nb\nc", u"\u20AC\U0001F600", bom + "a\r\n\xE2\x82\xAC\xF0\x9F\x98\x80\r\nc\r\n"},
      {"UTF-8 lone surrogate", bom + "a\nb\nc", u"x\xDC00", bom + "a\r\nx\xEF\xBF\xBD\r\nc\r\n"},
      {"UTF-8 U+0000", bom + "a\nb\nc", Text(u"\0", 1), bom + std::string("a\r\n\0\r\nc\r\n", 9)},
      {"UTF-16 narrow", le + std::string("a\0\n\0b\0\n\0c\0", 10), u"\u00E9",
       le + std::string("a\0\r\0\n\0\xE9\0\r\0\n\0c\0\r\0\n\0", 18)},
      {"UTF-16 wide", le + std::string("a\0\n\0b\0\n\0c\0", 10), u"\u20AC",
       le + std::string("a\0\r\0\n\0\xAC\x20\r\0\n\0c\0\r\0\n\0", 18)},
      // A line given a new beginning keeps its end from the file.
      {"ANSI deeper indent", "a\n  <stop/> \x80\xE9 and more\nc", u"      <stop/> \u20AC\u00E9 and more",
       "a\r\n      <stop/> \x80\xE9 and more\r\nc\r\n"},
      {"ANSI shallower, new start", "a\n    <position x=\"1\"/>\nc", u"\u0100<position x=\"1\"/>",
       "a\r\n?<position x=\"1\"/>\r\nc\r\n"},
      {"UTF-8 deeper indent", bom + "a\n <position \xE2\x82\xAC\xF0\x9F\x98\x80 x=\"1\"/>\nc",
       u"   <position \u20AC\U0001F600 x=\"1\"/>",
       bom + "a\r\n   <position \xE2\x82\xAC\xF0\x9F\x98\x80 x=\"1\"/>\r\nc\r\n"},
      {"UTF-8 half a pair differs", bom + "a\nx\xF0\x9F\x98\x80 the same long end\nc", u"x\xDE00 the same long end",
       bom + "a\r\nx\xEF\xBF\xBD the same long end\r\nc\r\n"},
      {"UTF-8 all of the line", bom + "a\n\xC3\xA4 sixteen units or more\nc", u"> \u00E4 sixteen units or more",
       bom + "a\r\n> \xC3\xA4 sixteen units or more\r\nc\r\n"},
      {"UTF-16 deeper indent", le + std::string("a\0\n\0 \0<\0s\0t\0o\0p\0/\0>\0 \0\xAC\x20" "a\0b\0c\0d\0e\0f\0\n\0c\0", 40),
       u"  <stop/> \u20ACabcdef",
       le + std::string("a\0\r\0\n\0 \0 \0<\0s\0t\0o\0p\0/\0>\0 \0\xAC\x20" "a\0b\0c\0d\0e\0f\0\r\0\n\0c\0\r\0\n\0", 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(this->Path("in.txt"), c.bytes);
    Doc list;
    list.LoadFromFile(T(this->Path("in.txt")));
    ASSERT_EQ(3, list.Count());
    list.Put(1, c.stored);
    EXPECT_EQ(Units(c.stored), Units(list.Get(1)));
    list.SaveToFile(T(this->Path("in.txt")));
    EXPECT_EQ(Hex(c.saved), Hex(ReadBytes(this->Path("in.txt"))));
  }
}

TYPED_TEST(StringListFileTest, IndexFailures) {
  using Doc = TypeParam;
  using Op = std::function<void(Doc&)>;
  struct Case { const char* what; int32_t lines; Op op; const char* longForm; const char* shortForm; };
  const char* const head = "Listenindex außerhalb des gültigen Bereichs ";
  const Case cases[] = {
      {"Get at count", 5, [](Doc& l) { l.Get(5); }, "(5). TStringList Objektbereich ist 0..4", "(5)"},
      {"Get at -1", 5, [](Doc& l) { l.Get(-1); }, "(-1). TStringList Objektbereich ist 0..4", "(-1)"},
      {"Get on empty", 0, [](Doc& l) { l.Get(0); }, "(0). TStringList Objektbereich ist 0..-1", "(0)"},
      {"GetInto at count", 5, [](Doc& l) { Text out = u"kept"; try { l.GetInto(5, out); } catch (...) { EXPECT_EQ(u"kept", out); throw; } },
       "(5). TStringList Objektbereich ist 0..4", "(5)"},
      {"GetInto on empty", 0, [](Doc& l) { Text out; l.GetInto(0, out); }, "(0). TStringList Objektbereich ist 0..-1",
       "(0)"},
      {"GetAscii at count", 5, [](Doc& l) { std::string s; l.GetAscii(5, s); },
       "(5). TStringList Objektbereich ist 0..4", "(5)"},
      {"ScanAscii past count", 5, [](Doc& l) { l.ScanAscii(3, 6, [](int32_t, const std::string_view*, int32_t) {}); },
       "(5). TStringList Objektbereich ist 0..4", "(5)"},
      {"ScanAscii from past count", 5, [](Doc& l) { l.ScanAscii(7, 9, [](int32_t, const std::string_view*, int32_t) {}); },
       "(7). TStringList Objektbereich ist 0..4", "(7)"},
      {"ScanAscii from -1", 5, [](Doc& l) { l.ScanAscii(-1, 2, [](int32_t, const std::string_view*, int32_t) {}); },
       "(-1). TStringList Objektbereich ist 0..4", "(-1)"},
      {"AppendLineOf at count", 5, [](Doc& l) { Doc other; other.AppendLineOf(l, 5); },
       "(5). TStringList Objektbereich ist 0..4", "(5)"},
      {"Put at count", 5, [](Doc& l) { l.Put(5, u"x"); }, "(5). TStringList Objektbereich ist 0..4", "(5)"},
      {"PutIndented at count", 5, [](Doc& l) { l.PutIndented(5, 2); },
       "(5). TStringList Objektbereich ist 0..4", "(5)"},
      {"PutDeleting at -1", 5, [](Doc& l) { l.PutDeleting(-1, 1, 1); },
       "(-1). TStringList Objektbereich ist 0..4", "(-1)"},
      {"Delete at count", 5, [](Doc& l) { l.Delete(5); }, "(5). TStringList Objektbereich ist 0..4", "(5)"},
      {"Delete at minimum", 5, [](Doc& l) { l.Delete(INT32_MIN); },
       "(-2147483648). TStringList Objektbereich ist 0..4", "(-2147483648)"},
      {"Insert past count", 5, [](Doc& l) { l.Insert(7, u"x"); }, "(7). TStringList Objektbereich ist 0..5",
       "(7)"},
      {"Insert at -1", 5, [](Doc& l) { l.Insert(-1, u"x"); }, "(-1). TStringList Objektbereich ist 0..5",
       "(-1)"},
      {"Insert on empty", 0, [](Doc& l) { l.Insert(1, u"x"); }, "(1). TStringList Objektbereich ist 0..0",
       "(1)"},
  };
  WriteBytes(this->Path("five.txt"), "1\r\n2\r\n3\r\n4\r\n5\r\n");
  for (const bool shortForm : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (shortForm ? ", short" : ", long"));
      Doc list;
      list.UseShortIndexMessage(shortForm);
      if (c.lines != 0) list.LoadFromFile(T(this->Path("five.txt")));
      const std::vector<std::string> before = LinesOf(list);
      EXPECT_EQ(std::string(head) + (shortForm ? c.shortForm : c.longForm),
                MessageOf<EStringListError>([&] { c.op(list); }));
      EXPECT_EQ(before, LinesOf(list));
    }
  }
}

// A line with each run of characters from U+0080 up as one "#": what
// GetAscii must keep of what Get gives.
std::string AsciiShape(const std::string& bytes) {
  std::string shape;
  for (unsigned char byte : bytes) {
    if (byte < 0x80) {
      shape.push_back(static_cast<char>(byte));
    } else if (shape.empty() || shape.back() != '#') {
      shape.push_back('#');
    }
  }
  return shape;
}

std::string AsciiShape(const Text& text) {
  std::string narrow;
  for (char16_t unit : text) narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '\x80');
  return AsciiShape(narrow);
}

// GetInto gives what Get gives, whatever out held before, and GetAscii its
// ASCII with everything else as bytes from 0x80 up; AppendLineOf copies what
// Append(Get) copies. For file lines in every encoding, stored lines, lines
// that keep part of the file, and lines copied in from another document.
TYPED_TEST(StringListFileTest, GetIntoGivesWhatGetGives) {
  using Doc = TypeParam;
  struct Case { const char* what; std::string bytes; int32_t longLine; };
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"ANSI", "%\r\nM104\r\n  M80\t\r\n\x80\xE9 x\r\n\r\nN10 G01 X100.5 Y200.25 \xE9\r\nlast", 5},
      {"UTF-8", bom + "%\nM104\n\xE2\x82\xAC\xF0\x9F\x98\x80\n\nN10 G01 X100.5 Y200.25 \xC3\xA9\nM80", 4},
      {"UTF-16 LE", std::string("\xFF\xFE" "%\0\r\0\n\0M\0" "8\0" "0\0\xAC\x20\n\0\n\0x\0", 22), -1},
      {"UTF-16 BE", std::string("\xFE\xFF" "\0%\0\r\0\n\0M\0" "8\0" "0\x20\xAC\0\n\0\n\0x", 22), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(this->Path("in.txt"), c.bytes);
    Doc list;
    list.LoadFromFile(T(this->Path("in.txt")));
    list.Put(1, u"M104 M180");  // stored
    if (c.longLine >= 0) list.Put(c.longLine, u"    " + list.Get(c.longLine));  // keeps its end from the file
    list.Append(list.Get(list.Count() - 1) + u" appended");
    list.Insert(0, u"\u0100 wide stored line");
    Doc copy;
    for (int32_t i = 0; i < list.Count(); ++i) copy.Append(list.Get(i));  // pieces
    Doc byReference;
    for (int32_t i = 0; i < list.Count(); ++i) byReference.AppendLineOf(list, i);
    for (const Doc* document : {&list, &copy, &byReference}) {
      Text out = u"a longer text than any line of the document holds, to be replaced";
      std::string scratch = "old";
      for (int32_t i = 0; i < document->Count(); ++i) {
        SCOPED_TRACE(i);
        document->GetInto(i, out);
        EXPECT_EQ(Units(document->Get(i)), Units(out));
        EXPECT_EQ(AsciiShape(document->Get(i)), AsciiShape(std::string(document->GetAscii(i, scratch))));
      }
    }
    EXPECT_EQ(LinesOf(copy), LinesOf(byReference));
    copy.SaveToFile(T(this->Path("copy.txt")));
    byReference.SaveToFile(T(this->Path("reference.txt")));
    EXPECT_EQ(Hex(ReadBytes(this->Path("copy.txt"))), Hex(ReadBytes(this->Path("reference.txt"))));
  }
}

// AppendLinesOf appends what AppendLineOf appends line by line, for every
// range of a loaded file's lines: stretches that end in CR LF, an LF or a
// lone CR among them, the last line without a break, lines stored, deleted
// or inserted since the load, and a UTF-16 file. An end past the last line
// fails as the line by line appends do, after the same lines.
TYPED_TEST(StringListFileTest, AppendLinesOfAppendsWhatAppendLineOfAppends) {
  using Doc = TypeParam;
  struct Case { const char* what; std::string bytes; bool edit; };
  const std::string crLf = "%\r\nP1\r\nN10 G0\r\n\r\nM104\r\nM80\r\nM81\r\nM30\r\n";
  const Case cases[] = {
      {"CR LF", crLf, false},
      {"CR LF, edited", crLf + "P2\r\nM30\r\n", true},
      {"an LF and a lone CR among CR LF, no last break", "%\r\nP1\nN10\r\nG0\rM104\r\n\r\nM80\r\nM30\r\nX", false},
      {"the same, edited", "%\r\nP1\nN10\r\nG0\rM104\r\n\r\nM80\r\nM30\r\nX\r\nY\r\nZ\r\n", true},
      {"UTF-16 LE", "\xFF\xFE" + Utf16(u"%\r\nP1\r\nN10\r\nM104\r\nM80\r\nM30\r\n", false), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(this->Path("in.txt"), c.bytes);
    Doc source;
    source.LoadFromFile(T(this->Path("in.txt")));
    if (c.edit) {
      source.Put(2, u"N10 G1");
      source.Delete(5);
      source.Insert(7, u"inserted");
    }
    const int32_t count = source.Count();
    for (int32_t from = 0; from <= count; ++from) {
      for (int32_t to = from; to <= count + 1; ++to) {
        SCOPED_TRACE(testing::Message() << "from " << from << " to " << to);
        Doc bulk;
        Doc byLine;
        for (Doc* document : {&bulk, &byLine}) document->Append(Text());
        const std::string bulkFailure = MessageOf<EStringListError>([&] { bulk.AppendLinesOf(source, from, to); });
        const std::string byLineFailure = MessageOf<EStringListError>([&] {
          for (int32_t index = from; index < to; ++index) byLine.AppendLineOf(source, index);
        });
        EXPECT_EQ(byLineFailure, bulkFailure);
        ASSERT_EQ(LinesOf(byLine), LinesOf(bulk));
        bulk.SaveToFile(T(this->Path("bulk.txt")));
        byLine.SaveToFile(T(this->Path("by-line.txt")));
        ASSERT_EQ(Hex(ReadBytes(this->Path("by-line.txt"))), Hex(ReadBytes(this->Path("bulk.txt"))));
      }
    }
  }
}

// Lines copied into a document that keeps the encoding of a file it loaded
// (then cleared) go out in it, whole runs of CR LF lines and single lines
// alike, as their own file's save would write them.
TYPED_TEST(StringListFileTest, CopiedLinesSaveInTheEncodingTheTargetLoaded) {
  using Doc = TypeParam;
  struct Case { const char* what; std::string bytes; };
  const Text text = u"%\r\nP1\r\nN10 \u00E4\r\nM104\nM80\r\n\r\nM30\r\nX";
  const Case cases[] = {
      {"UTF-16 LE", "\xFF\xFE" + Utf16(text, false)},
      {"UTF-16 BE", "\xFE\xFF" + Utf16(text, true)},
      {"UTF-8", "\xEF\xBB\xBF%\r\nP1\r\nN10 \xC3\xA4\r\nM104\nM80\r\n\r\nM30\r\nX"},
      {"Windows-1252", "%\r\nP1\r\nN10 \xE4\r\nM104\nM80\r\n\r\nM30\r\nX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(this->Path("in.txt"), c.bytes);
    Doc source;
    source.LoadFromFile(T(this->Path("in.txt")));
    source.SaveToFile(T(this->Path("source.txt")));
    for (int32_t from = 0; from < source.Count(); ++from) {
      SCOPED_TRACE(from);
      Doc target;
      target.LoadFromFile(T(this->Path("in.txt")));
      target.Clear();
      target.AppendLinesOf(source, 0, from);
      target.AppendLineOf(source, from);
      target.AppendLinesOf(source, from + 1, source.Count());
      ASSERT_EQ(LinesOf(source), LinesOf(target));
      target.SaveToFile(T(this->Path("target.txt")));
      ASSERT_EQ(Hex(ReadBytes(this->Path("source.txt"))), Hex(ReadBytes(this->Path("target.txt"))));
    }
  }
}

// PutDeleting is Put of the line with a run deleted, in every encoding,
// wherever the run lies: in front of the first 16 units, past the end, over
// the end, behind or over a character beyond ASCII, in a stored line.
TYPED_TEST(StringListFileTest, PutDeletingIsPutOfTheLineWithARunDeleted) {
  using Doc = TypeParam;
  struct Case { const char* what; std::string bytes; };
  const std::string lines = "  <figureLayout id=\"1\" figure=\"F1\"/>\r\n<a/>\r\n\r\n";
  const Case cases[] = {
      {"ANSI", lines + "  <figure name=\"\xE9t\xE9\" id=\"20\"/>\r\n<figure id=\"20\" name=\"\xE9t\xE9\"/>"},
      {"UTF-8", "\xEF\xBB\xBF" + lines + "  <figure name=\"\xC3\xA9t\xE2\x82\xAC\" id=\"20\"/>\r\n<figure id=\"20\" name=\"\xC3\xA9\"/>"},
      {"UTF-16 BE", "\xFE\xFF" + Utf16(u"  <figureLayout id=\"1\" figure=\"F1\"/>\r\n<figure id=\"20\" name=\"\u00E9\"/>", true)},
  };
  const std::pair<int32_t, int32_t> runs[] = {{1, 1},  {16, 1}, {17, 1}, {17, 0}, {18, -2}, {20, 3},
                                              {25, 1}, {30, 2}, {35, 1}, {36, 5}, {37, 1}, {60, 1}};
  for (const Case& c : cases) {
    WriteBytes(this->Path("in.xml"), c.bytes);
    for (const std::pair<int32_t, int32_t>& run : runs) {
      const int32_t start = run.first;
      const int32_t count = run.second;
      SCOPED_TRACE(std::string(c.what) + " from " + std::to_string(start) + ", " + std::to_string(count));
      this->ExpectLikePut(
          1, [&](Doc& list, int32_t i) { list.PutDeleting(i, start, count); },
          [&](Text line, int32_t) {
            DeleteRun(line, start, count);
            return line;
          });
    }
  }
}

// Stored lines go out in pieces of every length: each length up to 40 in
// own text, blanks and a run of the file's bytes.
TYPED_TEST(StringListFileTest, StoredLinesOfEveryLengthSaveWhole) {
  using Doc = TypeParam;
  std::string bytes;
  for (int length = 0; length <= 40; ++length) bytes += std::string(static_cast<size_t>(length), 'a' + length % 26) + "\r\n";
  WriteBytes(this->Path("lengths.txt"), bytes);
  Doc list;
  list.LoadFromFile(T(this->Path("lengths.txt")));
  std::string put;
  for (int32_t i = 0; i < list.Count(); ++i) {
    list.Put(i, RepeatChar(u'A' + i % 26, i) + u"/");
    put += std::string(static_cast<size_t>(i), static_cast<char>('A' + i % 26)) + "/\r\n";
  }
  list.SaveToFile(T(this->Path("put.txt")));
  EXPECT_EQ(Hex(put), Hex(ReadBytes(this->Path("put.txt"))));

  list.LoadFromFile(T(this->Path("lengths.txt")));
  std::string indented;
  for (int32_t i = 0; i < list.Count(); ++i) {
    list.PutIndented(i, i % 19);
    indented += std::string(static_cast<size_t>(i % 19), ' ') + std::string(static_cast<size_t>(i), 'a' + i % 26) + "\r\n";
  }
  list.SaveToFile(T(this->Path("indented.txt")));
  EXPECT_EQ(Hex(indented), Hex(ReadBytes(this->Path("indented.txt"))));
}

// PutIndented is Put of the trimmed line behind new blanks, in every
// encoding, for long and short lines, blank lines, lines with blanks inside
// and at both ends, and lines already stored.
TYPED_TEST(StringListFileTest, PutIndentedIsPutOfTheTrimmedLine) {
  using Doc = TypeParam;
  struct Case { const char* what; std::string bytes; };
  const std::string bom = "\xEF\xBB\xBF";
  const std::string lines =
      "  <position x=\"1.5\" y=\"2\"/>\r\n\t<stop/>\r\n   \r\n<stop/> \t\r\n<stop/>\r\n<stOp/>\r\nx\r\n";
  const Case cases[] = {
      {"ANSI", lines + "\t<position x=\"\xE9\xE9\xE9\xE9\xE9\" y=\"2\"/>  "},
      {"UTF-8", bom + lines + "\t<position x=\"\xC3\xA9\xE2\x82\xAC\" y=\"2\"/>  "},
      {"UTF-16 LE", Utf16(u"  <position x=\"1.5\" y=\"2\"/>\r\n\t<stop/>\r\n\u20AC <after x=\"1\"> \u20AC", false)},
      // Trimmed lines of just under, at and over a megabyte: the longest
      // kept in the short form and the first two in the long one.
      {"lines of a megabyte", "x\r\n  " + std::string(0xFFFFE, 'a') + "\r\n  " + std::string(0xFFFFF, 'b') + " \r\n" +
                                  std::string(0x100000, 'c')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(this->Path("in.xml"), c.bytes);
    // Indents short and long, up to and past 255 blanks.
    auto spacesAt = [](int32_t i) { return i % 3 == 0 ? 0 : i % 3 == 1 ? 250 + i : 4 + i; };
    this->ExpectLikePut(
        0, [&](Doc& list, int32_t i) { list.PutIndented(i, spacesAt(i)); },
        [&](const Text& line, int32_t i) { return RepeatChar(u' ', spacesAt(i)) + TrimBlanks(line); });
    // Again from the file, one indent for all: equal short lines in a row.
    for (const int32_t spaces : {6, 200}) {
      this->ExpectLikePut(
          -1, [&](Doc& list, int32_t i) { list.PutIndented(i, spaces); },
          [&](const Text& line, int32_t) { return RepeatChar(u' ', spaces) + TrimBlanks(line); });
    }
  }
}

TYPED_TEST(StringListFileTest, InsertAtCountAppends) {
  using Doc = TypeParam;
  WriteBytes(this->Path("two.txt"), "a\r\nb");
  Doc list;
  list.LoadFromFile(T(this->Path("two.txt")));
  list.Insert(2, u"c");
  list.Insert(0, u"0");
  EXPECT_EQ(LinesOf({u"0", u"a", u"b", u"c"}), LinesOf(list));
  list.Delete(3);
  list.Delete(0);
  list.SaveToFile(T(this->Path("two.txt")));
  EXPECT_EQ("a\r\nb\r\n", ReadBytes(this->Path("two.txt")));
}

// The codings a file comes in, by its mark, and text as a file in one of
// them holds it (ANSI: the single-byte table, with '?' for the rest).
struct Coding { const char* what; std::string mark; bool utf16, bigEndian; };
const Coding kCodings[] = {
    {"ANSI", "", false, false},
    {"UTF-8", "\xEF\xBB\xBF", false, false},
    {"UTF-16 LE", "\xFF\xFE", true, false},
    {"UTF-16 BE", "\xFE\xFF", true, true},
};
std::string Encoded(const Coding& coding, const Text& text) {
  if (!coding.utf16 && !coding.mark.empty()) return Utf8FromText(text);
  std::string bytes;
  for (char16_t unit : text) {
    if (coding.utf16) {
      const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
      bytes += coding.bigEndian ? std::string{high, low} : std::string{low, high};
    } else {
      bytes += unit == u'\u20AC' ? '\x80' : unit > 0xFF ? '?' : static_cast<char>(unit);
    }
  }
  return bytes;
}

// The list against a plain vector of texts under random edits, on every
// encoding: the place of edits moves back and forth, stored records are
// replaced in place or anew, and the saved bytes must match the model.
TYPED_TEST(StringListFileTest, RandomEditsMatchAVectorModel) {
  using Doc = TypeParam;
  const std::vector<Text> pool = {
      u"", u"M30", u"N10 G01 X1", u"  \t ", u"\u00E9t\u00E9", u"\u20AC", u"long line " + Text(300, u'x'),
      u"\U0001F600 wide", Text(u"nul\0inside", 10), u"M104 M180", Text(40, u'\u00FF'),
  };
  for (const Coding& coding : kCodings) {
    SCOPED_TRACE(coding.what);
    std::mt19937 random(20240611);
    std::vector<Text> model;
    std::string fileText;
    for (int i = 0; i < 400; ++i) {
      Text line = u"L" + IntToDecimal(i) + (i % 3 == 0 ? u" \u00E4" : u"");
      if (i % 2 == 0) line += u" <position x=\"" + IntToDecimal(i * 7) + u"\" y=\"0\"/>";
      if (i % 7 == 0) line += u"\u20AC";
      if (i % 5 == 0 && !coding.mark.empty()) line += u" \U0001F600 tail";
      model.push_back(line);
    }
    // A text that shares the end of an existing line, as re-indenting makes.
    auto derived = [&](const Text& line) {
      Text end = CopyRun(line, 1 + static_cast<int32_t>(random() % 3), TextLength(line));
      if (!end.empty() && end[0] >= 0xDC00 && end[0] <= 0xDFFF) end.erase(0, 1);  // no half pairs
      Text text = RepeatChar(u' ', static_cast<int32_t>(random() % 5)) + end;
      if (random() % 4 == 0) text = u"\u20AC" + text;
      return text;
    };
    // The file: model lines with mixed breaks, in the coding.
    Text all;
    const Text breaks[] = {u"\r\n", u"\n", u"\r"};
    for (size_t i = 0; i < model.size(); ++i) all += model[i] + breaks[i % 3];
    const std::string bytes = coding.mark + Encoded(coding, all);
    WriteBytes(this->Path("model.txt"), bytes);
    Doc list;
    list.LoadFromFile(T(this->Path("model.txt")));
    ASSERT_EQ(LinesOf(model), LinesOf(list));

    size_t cursor = 0;  // edits cluster around a moving point, as the tools' walks do
    for (int step = 0; step < 6000; ++step) {
      const int action = static_cast<int>(random() % 10);
      if (random() % 8 == 0) cursor = model.empty() ? 0 : random() % (model.size() + 1);
      cursor = std::min(cursor, model.size());
      const Text text = random() % 2 == 0 && cursor < model.size() ? derived(model[cursor])
                                                                     : pool[random() % pool.size()];
      if (action < 3 || model.empty()) {
        list.Insert(static_cast<int32_t>(cursor), text);
        model.insert(model.begin() + static_cast<long>(cursor), text);
        ++cursor;
      } else if (action < 5 && cursor < model.size()) {
        list.Delete(static_cast<int32_t>(cursor));
        model.erase(model.begin() + static_cast<long>(cursor));
      } else if (action < 7 && cursor < model.size()) {
        list.Put(static_cast<int32_t>(cursor), text);
        model[cursor] = text;
      } else if (action == 7) {
        list.Append(text);
        model.push_back(text);
      } else if (cursor < model.size()) {
        ASSERT_EQ(Units(model[cursor]), Units(list.Get(static_cast<int32_t>(cursor)))) << step;
        ++cursor;
      }
      ASSERT_EQ(static_cast<int32_t>(model.size()), list.Count()) << step;
    }
    ASSERT_EQ(LinesOf(model), LinesOf(list));

    // Unrepresentable characters aside (there are none for the Unicode
    // codings), the saved file loads back as the model.
    list.SaveToFile(T(this->Path("saved.txt")));
    if (!coding.mark.empty()) {
      Doc back;
      back.LoadFromFile(T(this->Path("saved.txt")));
      EXPECT_EQ(LinesOf(model), LinesOf(back));
    } else {
      std::string want;
      for (const Text& line : model) want += Encoded(coding, line) + "\r\n";
      EXPECT_EQ(want, ReadBytes(this->Path("saved.txt")));
    }
  }
}

// Edits anywhere in a document large enough to load in two halves, against
// a vector model: the lines sit in blocks of 16-bit distances, and these
// lines lie wide enough apart in places (long lines among short ones) that
// some blocks need 32 bits, before any edit or when a stored line comes in.
// Edits jump about, so they land in blocks on both sides of earlier ones,
// and the last, short block is edited too.
TYPED_TEST(StringListFileTest, EditsAnywhereInALargeDocumentMatchAVectorModel) {
  using Doc = TypeParam;
  for (const Coding& coding : {kCodings[0], kCodings[2]}) {
    SCOPED_TRACE(coding.what);
    std::vector<Text> texts;  // every line ever made; the model holds indexes
    std::vector<uint32_t> model;
    std::string bytes = coding.mark;
    for (uint32_t i = 0; i < 40000; ++i) {
      const auto number = static_cast<int32_t>(i);
      Text line = u"N" + IntToDecimal(number) + u" G01 X" + IntToDecimal(number % 97);
      const bool crowded = i >= 10000 && i < 14000;
      if (i % 50 == 0 || (crowded && i % 8 == 0)) line += Text(3000 + i % 700, u'x');
      texts.push_back(line);
      model.push_back(i);
      bytes += Encoded(coding, line + (i % 3 == 0 ? u"\n" : u"\r\n"));
    }
    ASSERT_GE(bytes.size(), size_t{4} << 20);
    WriteBytes(this->Path("large.txt"), bytes);
    Doc list;
    list.LoadFromFile(T(this->Path("large.txt")));
    ASSERT_EQ(static_cast<int32_t>(model.size()), list.Count());

    std::mt19937 random(99);
    size_t cursor = model.size() - 3;  // in the last block first
    for (int step = 0; step < 20000; ++step) {
      if (random() % 6 == 0) cursor = random() % (model.size() + 1);
      cursor = std::min(cursor, model.size());
      const auto index = static_cast<int32_t>(cursor);
      const int action = static_cast<int>(random() % 9);
      const Text text = u"S" + IntToDecimal(step);
      if (action < 3) {
        list.Insert(index, text);
        texts.push_back(text);
        model.insert(model.begin() + static_cast<long>(cursor), static_cast<uint32_t>(texts.size() - 1));
      } else if (action < 6 && cursor < model.size()) {
        list.Delete(index);
        model.erase(model.begin() + static_cast<long>(cursor));
      } else if (action < 7 && cursor < model.size()) {
        list.Put(index, text);
        texts.push_back(text);
        model[cursor] = static_cast<uint32_t>(texts.size() - 1);
      } else if (cursor < model.size()) {
        ASSERT_EQ(Units(texts[model[cursor]]), Units(list.Get(index))) << step;
        ++cursor;
      }
      ASSERT_EQ(static_cast<int32_t>(model.size()), list.Count()) << step;
    }
    std::string want;
    for (const uint32_t line : model) want += Encoded(coding, texts[line] + u"\r\n");
    list.SaveToFile(T(this->Path("saved.txt")));
    EXPECT_TRUE(coding.mark + want == ReadBytes(this->Path("saved.txt")));
  }
}

// A long document in one of the codings: 300,000 file lines with mixed
// breaks, some empty, some beyond ASCII; written to path, its lines in model.
void WriteLongDocument(const Coding& coding, const std::string& path, std::vector<Text>& model) {
  const Text breaks[] = {u"\r\n", u"\n", u"\r", u"\r\n", u"\r\n"};
  model.clear();
  std::string bytes = coding.mark;
  for (int i = 0; i < 300000; ++i) {
    Text line = Text(i % 4 == 0 ? u"    " : u"  ") + (i % 2 == 0 ? u"<position x=\"" : u"<stop id=\"") +
                IntToDecimal(i) + u"\"/>";
    if (i % 11 == 0) line += u" \u00E4\u20AC";
    if (i % 13 == 0 && !coding.mark.empty()) line += u" \U0001F600";
    if (i % 17 == 0) line.clear();
    model.push_back(line);
    bytes += Encoded(coding, line + breaks[i % 5]);
  }
  WriteBytes(path, bytes);
}

// Edits at rising places all through list, as the tools' walks make them
// (re-indented, shortened, replaced, inserted and deleted lines), and the
// same on model. before(index) comes before each edit at index.
template <typename Doc>
void EditAtRisingPlaces(Doc& list, std::vector<Text>& model, const std::function<void(int32_t)>& before) {
  std::mt19937 random(7);
  std::vector<Text> edited;
  size_t unedited = 0;  // lines to pass before the next edit
  for (Text& line : model) {
    const auto index = static_cast<int32_t>(edited.size());
    if (unedited > 0) {
      --unedited;
      edited.push_back(line);
      continue;
    }
    unedited = random() % 40;
    before(index);
    switch (random() % 5) {
      case 0: {
        const auto spaces = static_cast<int32_t>(random() % 12);
        list.PutIndented(index, spaces);
        edited.push_back(RepeatChar(u' ', spaces) + TrimBlanks(line));
        break;
      }
      case 1: {
        // The last character: both units of a pair.
        const int32_t count = !line.empty() && line.back() >= 0xDC00 && line.back() <= 0xDFFF ? 2 : 1;
        list.PutDeleting(index, TextLength(line) - count + 1, count);
        DeleteRun(line, TextLength(line) - count + 1, count);
        edited.push_back(line);
        break;
      }
      case 2:
        list.Put(index, line + u" \u00FF");
        edited.push_back(line + u" \u00FF");
        break;
      case 3:
        list.Insert(index, u"  </after>");
        edited.push_back(u"  </after>");
        edited.push_back(line);
        break;
      default:
        list.Delete(index);
        break;
    }
  }
  model = std::move(edited);
}

// The long document written to path, loaded into list and edited at rising
// places; model holds its lines.
template <typename Doc>
void LoadEditedLongDocument(const Coding& coding, const std::string& path, Doc& list,
                            std::vector<Text>& model) {
  WriteLongDocument(coding, path, model);
  list.LoadFromFile(T(path));
  EditAtRisingPlaces(list, model, [](int32_t) {});
}

// The saved file holds the model's lines, each with CR LF; the first
// difference is shown with a little around it, as the files are long.
void ExpectSavedLines(const Coding& coding, const std::vector<Text>& model, const std::string& path) {
  std::string want = coding.mark;
  for (const Text& line : model) want += Encoded(coding, line + u"\r\n");
  const std::string saved = ReadBytes(path);
  const size_t at = static_cast<size_t>(
      std::mismatch(want.begin(), want.begin() + static_cast<long>(std::min(want.size(), saved.size())),
                    saved.begin()).first - want.begin());
  EXPECT_TRUE(want == saved) << want.size() << " bytes wanted, " << saved.size() << " saved; from byte " << at
                             << ": " << Hex(want.substr(at, 24)) << " wanted, " << Hex(saved.substr(at, 24));
}

// A long document saved again and again as lines go in: in every coding,
// with file lines (mixed breaks), stored lines, re-indented lines and lines
// that keep part of the file all through it, and with the open stretch of
// entries at the end, near the start and near the end, the file holds the
// lines one after another.
TYPED_TEST(StringListFileTest, LongDocumentSavesItsLinesInOrder) {
  using Doc = TypeParam;
  for (const Coding& coding : kCodings) {
    SCOPED_TRACE(coding.what);
    std::vector<Text> model;
    Doc list;
    LoadEditedLongDocument(coding, this->Path("long.txt"), list, model);
    ASSERT_EQ(static_cast<int32_t>(model.size()), list.Count());
    // Each line more moves the open stretch of entries: at the end, then
    // near the start, then near the end.
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(round);
      list.SaveToFile(T(this->Path("saved.txt")));
      ExpectSavedLines(coding, model, this->Path("saved.txt"));
      const Text more = round % 2 == 0 ? u"\u00E9" : u"";
      const size_t place = round % 2 == 0 ? model.size() / 8 : model.size() / 8 * 7;
      list.Insert(static_cast<int32_t>(place), more);
      model.insert(model.begin() + static_cast<long>(place), more);
    }
  }
}

// A save after an edit writes the lines the edit has settled while it goes
// on with later ones: the same file as a save after the edit, whether the
// edit settles at every line, now and then, or never.
TYPED_TEST(StringListFileTest, SaveAfterAnEditWritesTheSettledLinesMeanwhile) {
  using Doc = TypeParam;
  const int32_t settleEvery[] = {1, 3000, 70000, 0};
  for (size_t c = 0; c < std::size(kCodings); ++c) {
    const Coding& coding = kCodings[c];
    SCOPED_TRACE(coding.what);
    std::vector<Text> model;
    WriteLongDocument(coding, this->Path("long.txt"), model);
    Doc list;
    list.LoadFromFile(T(this->Path("long.txt")));
    const int32_t every = settleEvery[c % std::size(settleEvery)];
    list.SaveToFileAfter(T(this->Path("saved.txt")), [&] {
      EditAtRisingPlaces(list, model, [&](int32_t index) {
        if (every != 0 && index % every == 0) list.Settle(index);
      });
    });
    ExpectSavedLines(coding, model, this->Path("saved.txt"));
    EXPECT_EQ((std::vector<std::string>{"long.txt", "saved.txt"}), this->Entries());
  }
}

// A long program: 300,000 lines "N<i> G01", each ended by CR LF.
std::string LongProgram() {
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += "N" + std::to_string(i) + " G01\r\n";
  return bytes;
}

// The bytes of LongProgram after Put(249999, "changed"), Insert(100, "new")
// and Delete(0).
std::string LongProgramEdited(std::string bytes) {
  bytes.replace(bytes.find("N249999 G01"), 11, "changed");
  bytes.insert(bytes.find("N100 G01"), "new\r\n");
  bytes.erase(0, bytes.find("\r\n") + 2);
  return bytes;
}

// Whatever the edit does, the save after it is the save of what it left:
// a change among the settled lines, a cleared or reloaded document, a target
// that cannot be made. An edit that fails saves nothing.
TYPED_TEST(StringListFileTest, SaveAfterAnEditStaysTrueToWhatTheEditDid) {
  using Doc = TypeParam;
  const std::string bytes = LongProgram();
  WriteBytes(this->Path("long.nc"), bytes);
  const Text saved = T(this->Path("saved.nc"));

  {
    SCOPED_TRACE("a settled line changed, one inserted and one deleted");
    Doc list;
    list.LoadFromFile(T(this->Path("long.nc")));
    list.SaveToFileAfter(saved, [&] {
      list.Settle(250000);
      list.Put(249999, u"changed");
      list.Insert(100, u"new");
      list.Delete(0);
      list.Settle(280000);
    });
    EXPECT_TRUE(LongProgramEdited(bytes) == ReadBytes(this->Path("saved.nc")));
  }
  for (const bool reload : {false, true}) {
    SCOPED_TRACE(reload ? "reloaded" : "cleared");
    WriteBytes(this->Path("small.nc"), "M30\r\n");
    Doc list;
    list.LoadFromFile(T(this->Path("long.nc")));
    list.SaveToFileAfter(saved, [&] {
      list.Settle(290000);
      if (reload) {
        list.LoadFromFile(T(this->Path("small.nc")));
      } else {
        list.Clear();
        list.Append(u"M30");
      }
    });
    EXPECT_EQ("M30\r\n", ReadBytes(this->Path("saved.nc")));
  }
  {
    SCOPED_TRACE("the edit fails");
    WriteBytes(this->Path("saved.nc"), "old\r\n");
    Doc list;
    list.LoadFromFile(T(this->Path("long.nc")));
    const std::string message = MessageOf<EStringListError>([&] {
      list.SaveToFileAfter(saved, [&] {
        list.Settle(299000);
        list.Put(list.Count(), u"past the end");
      });
    });
    EXPECT_EQ("Listenindex außerhalb des gültigen Bereichs (300000). TStringList Objektbereich ist 0..299999",
              message);
    EXPECT_EQ("old\r\n", ReadBytes(this->Path("saved.nc")));
  }
  {
    SCOPED_TRACE("no folder for the target");
    Doc list;
    list.LoadFromFile(T(this->Path("long.nc")));
    bool edited = false;
    const std::string message = MessageOf<EFCreateError>([&] {
      list.SaveToFileAfter(T(this->Path("missing/saved.nc")), [&] {
        list.Settle(1000);
        edited = true;
      });
    });
    EXPECT_TRUE(edited);
    EXPECT_EQ(MessageOf<EFCreateError>([&] { list.SaveToFile(T(this->Path("missing/saved.nc"))); }), message);
  }
  EXPECT_EQ((std::vector<std::string>{"long.nc", "saved.nc", "small.nc"}), this->Entries());
}

// ScanAscii hands every line of its range once, as GetAscii gives it, in
// every coding and with stored, re-indented, inserted and deleted lines all
// through, also when the lines were copied in by reference: a long range and
// a short one in batches, an empty one not at all; a failure of look, early
// or late in the range, comes out.
TYPED_TEST(StringListFileTest, ScanAsciiGivesWhatGetAsciiGives) {
  using Doc = TypeParam;
  for (const Coding& coding : kCodings) {
    SCOPED_TRACE(coding.what);
    std::vector<Text> model;
    Doc list;
    LoadEditedLongDocument(coding, this->Path("long.txt"), list, model);
    // Also the file's lines copied by reference into another document, which
    // holds them as pieces until its first scan.
    Doc unedited;
    unedited.LoadFromFile(T(this->Path("long.txt")));
    Doc copied;
    for (int32_t i = 0; i < unedited.Count(); ++i) copied.AppendLineOf(unedited, i);
    for (const Doc* document : {&copied, &list}) {
      SCOPED_TRACE(document == &list ? "edited" : "copied");
      const int32_t count = document->Count();
      struct Scan {
        int32_t from, to;
        std::vector<std::string> got;
        std::vector<int> handed;
      };
      std::vector<Scan> scans;
      for (const auto& [from, to] :
           {std::pair{0, count}, std::pair{1000, 5100}, std::pair{count - 3, count}, std::pair{7, 7}}) {
        Scan& scan = scans.emplace_back(Scan{from, to, std::vector<std::string>(static_cast<size_t>(count)),
                                             std::vector<int>(static_cast<size_t>(count))});
        document->ScanAscii(from, to, [&](int32_t index, const std::string_view* lines, int32_t n) {
          for (int32_t k = 0; k < n; ++k) {
            scan.got[static_cast<size_t>(index + k)] = std::string(lines[k]);
            ++scan.handed[static_cast<size_t>(index + k)];
          }
        });
      }
      std::string scratch;
      for (const Scan& scan : scans) {
        SCOPED_TRACE(std::to_string(scan.from) + ".." + std::to_string(scan.to));
        for (int32_t i = 0; i < count; ++i) {
          const bool inRange = i >= scan.from && i < scan.to;
          ASSERT_EQ(inRange ? 1 : 0, scan.handed[static_cast<size_t>(i)]) << i;
          if (inRange) {
            ASSERT_EQ(document->GetAscii(i, scratch), scan.got[static_cast<size_t>(i)]) << i;
          }
        }
      }
    }

    const int32_t count = list.Count();
    for (const int32_t failAt : {10, count - 10}) {
      EXPECT_THROW(list.ScanAscii(0, count,
                                  [&](int32_t index, const std::string_view*, int32_t n) {
                                    if (failAt >= index && failAt < index + n) throw std::runtime_error("look");
                                  }),
                   std::runtime_error);
    }
  }
}

// Edits at rising places all through a long document, then a save: the
// file holds the edited lines in order, in every coding.
TYPED_TEST(StringListFileTest, EditsAtRisingPlacesSaveInOrder) {
  using Doc = TypeParam;
  for (const Coding& coding : kCodings) {
    SCOPED_TRACE(coding.what);
    std::vector<Text> model;
    WriteLongDocument(coding, this->Path("long.txt"), model);
    Doc list;
    list.LoadFromFile(T(this->Path("long.txt")));
    EditAtRisingPlaces(list, model, [](int32_t) {});
    list.SaveToFile(T(this->Path("saved.txt")));
    ExpectSavedLines(coding, model, this->Path("saved.txt"));
    EXPECT_EQ((std::vector<std::string>{"long.txt", "saved.txt"}), this->Entries());
  }
}

// A save of a long loaded document is the save of what the edits left: a
// changed line, a cleared or reloaded document. An edit that fails before
// the save leaves the old file.
TYPED_TEST(StringListFileTest, SaveOfALongDocumentIsTrueToItsEdits) {
  using Doc = TypeParam;
  const std::string bytes = LongProgram();
  WriteBytes(this->Path("long.nc"), bytes);
  const Text saved = T(this->Path("saved.nc"));

  {
    SCOPED_TRACE("a line changed, one inserted and one deleted");
    Doc list;
    list.LoadFromFile(T(this->Path("long.nc")));
    list.Put(249999, u"changed");
    list.Insert(100, u"new");
    list.Delete(0);
    list.SaveToFile(saved);
    EXPECT_TRUE(LongProgramEdited(bytes) == ReadBytes(this->Path("saved.nc")));
  }
  for (const bool reload : {false, true}) {
    SCOPED_TRACE(reload ? "reloaded" : "cleared");
    WriteBytes(this->Path("small.nc"), "M30\r\n");
    Doc list;
    list.LoadFromFile(T(this->Path("long.nc")));
    if (reload) {
      list.LoadFromFile(T(this->Path("small.nc")));
    } else {
      list.Clear();
      list.Append(u"M30");
    }
    list.SaveToFile(saved);
    EXPECT_EQ("M30\r\n", ReadBytes(this->Path("saved.nc")));
  }
  {
    SCOPED_TRACE("the edit fails");
    WriteBytes(this->Path("saved.nc"), "old\r\n");
    Doc list;
    list.LoadFromFile(T(this->Path("long.nc")));
    const std::string message = MessageOf<EStringListError>([&] { list.Put(list.Count(), u"past the end"); });
    EXPECT_EQ("Listenindex außerhalb des gültigen Bereichs (300000). TStringList Objektbereich ist 0..299999",
              message);
    EXPECT_EQ("old\r\n", ReadBytes(this->Path("saved.nc")));
  }
  EXPECT_EQ((std::vector<std::string>{"long.nc", "saved.nc", "small.nc"}), this->Entries());
}

TYPED_TEST(StringListFileTest, LongLinesGoThroughInPieces) {
  using Doc = TypeParam;
  // One file line of 3 MB, and a stored line of 3 million units whose
  // surrogate pairs straddle every piece boundary.
  const std::string longFileLine(3 << 20, 'n');
  WriteBytes(this->Path("long.txt"), "\xEF\xBB\xBF" + longFileLine + "\nshort");
  Doc list;
  list.LoadFromFile(T(this->Path("long.txt")));
  ASSERT_EQ(2, list.Count());
  EXPECT_EQ(longFileLine.size(), list.Get(0).size());
  Text stored = u"x";
  while (stored.size() < 3000000) stored += u"\U0001F600";
  list.Put(1, stored);
  list.Append(Text(3 << 20, u'\u00E9'));
  list.SaveToFile(T(this->Path("long.txt")));
  std::string want = "\xEF\xBB\xBF" + longFileLine + "\r\n" + Utf8FromText(stored) + "\r\n";
  for (int i = 0; i < (3 << 20); ++i) want += "\xC3\xA9";
  want += "\r\n";
  EXPECT_TRUE(want == ReadBytes(this->Path("long.txt")));
  Doc back;
  back.LoadFromFile(T(this->Path("long.txt")));
  EXPECT_TRUE(stored == back.Get(1));
}

TYPED_TEST(StringListFileTest, ClearedAndRefilledManyTimes) {
  using Doc = TypeParam;
  // The separator's pattern: one list filled, saved and cleared per part.
  Doc part;
  for (int round = 0; round < 4; ++round) {
    const int lines = round == 2 ? 200000 : 1000 + round;
    for (int i = 0; i < lines; ++i) part.Append(u"N" + IntToDecimal(i) + (round == 1 ? u" \u20AC" : u""));
    if (round == 3) part.Append(Text(5 << 20, u'\u2013'));  // larger than any piece of store
    ASSERT_EQ(lines + (round == 3 ? 1 : 0), part.Count());
    EXPECT_EQ(u"N" + IntToDecimal(lines - 1) + (round == 1 ? u" \u20AC" : u""), part.Get(lines - 1));
    part.SaveToFile(T(this->Path("part.nc")));
    const std::string saved = ReadBytes(this->Path("part.nc"));
    EXPECT_EQ(0u, saved.find(round == 1 ? "N0 \x80\r\nN1 \x80\r\n" : "N0\r\nN1\r\n"));
    part.Clear();
  }
}

// Stored lines fill one block of memory after another, and from the largest
// size on the next block is made ready beside while one fills. A line
// longer than such a block, and the blocks kept and filled again after
// Clear, still give back every line as stored.
TYPED_TEST(StringListFileTest, StoredLinesFillBlocksMadeReadyAhead) {
  using Doc = TypeParam;
  Doc list;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::string want;
    for (int i = 0; i < 400000; ++i) {
      const std::string line =
          "N" + std::to_string(i) + " G01 X" + std::string(30 + i % 7, static_cast<char>('0' + i % 10));
      list.Append(TextFromAscii(line));
      want += line + "\r\n";
      if (i == 300000 + round) {
        list.Append(Text(5 << 20, u'\u00E9'));
        want += std::string(5 << 20, '\xE9') + "\r\n";
      }
    }
    list.SaveToFile(T(this->Path("stored.nc")));
    EXPECT_TRUE(want == ReadBytes(this->Path("stored.nc")));
    list.Clear();
  }
}

// Lines copied from one document into another with Get and Append, as the
// separator does part by part, against a vector model: in every source
// encoding, with lines skipped, texts of the program's own in between, the
// source cleared or gone before the copy is saved, and the copy edited
// afterwards.
TYPED_TEST(StringListFileTest, CopiedLinesMatchAVectorModel) {
  using Doc = TypeParam;
  struct Source { const char* what; std::string bytes; };
  const std::string text = "%\r\nP1001\r\n\r\nN10 G90\nM104\rN20 X1 \xE9\r\n  \r\nM30\r\nN30\r\n\r\nM30";
  const Source sources[] = {
      {"ANSI", text},
      {"UTF-8", "\xEF\xBB\xBF" + Utf8FromText(TextFromAscii("%\r\nP1001\r\n\r\nN10 G90\nM104\rN20 X1 ") +
                                              u"\u20AC\U0001F600\r\n  \r\nM30\r\nN30\r\n\r\nM30")},
      {"UTF-16 LE", std::string("\xFF\xFE" "%\0\r\0\n\0P\0\n\0\n\0M\0" "3\0" "0\0\xAC\x20\r\0\n\0x\0", 28)},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.what);
    std::mt19937 random(1001);
    WriteBytes(this->Path("input.nc"), source.bytes);
    auto input = std::make_unique<Doc>();
    input->LoadFromFile(T(this->Path("input.nc")));
    Doc part;
    std::vector<Text> model;
    for (int round = 0; round < 3; ++round) {
      part.Clear();
      model.clear();
      part.Append(u"");
      model.push_back(u"");
      for (int32_t i = 0; i < input->Count(); ++i) {
        const Text line = input->Get(i);
        if (TrimBlanks(line).empty() && round != 2) continue;  // the separator skips blank lines
        if (random() % 7 == 0) {
          part.Append(u"own " + line);
          model.push_back(u"own " + line);
        }
        part.Append(line);
        model.push_back(line);
        if (random() % 5 == 0) {  // the same line twice
          part.Append(line);
          model.push_back(line);
        }
      }
      ASSERT_EQ(static_cast<int32_t>(model.size()), part.Count());
      if (round == 1) input->Clear();
      if (round == 2) input.reset();  // the copy keeps what it refers to
      part.SaveToFile(T(this->Path("part.nc")));
      std::string want;
      for (const Text& line : model) {
        std::string encoded;
        for (char16_t unit : line) encoded += code_pages::Windows1252Byte(unit);
        want += encoded + "\r\n";
      }
      EXPECT_EQ(Hex(want), Hex(ReadBytes(this->Path("part.nc"))));
      if (round == 2) break;
      input->LoadFromFile(T(this->Path("input.nc")));
    }
    // Any other operation turns the pieces into ordinary lines.
    EXPECT_EQ(LinesOf(model), LinesOf(part));
    part.Insert(1, u"inserted");
    model.insert(model.begin() + 1, u"inserted");
    part.Put(3, u"put");
    model[3] = u"put";
    part.Delete(static_cast<int32_t>(model.size()) - 1);
    model.pop_back();
    part.Append(u"appended");
    model.push_back(u"appended");
    EXPECT_EQ(LinesOf(model), LinesOf(part));
  }
}

TYPED_TEST(StringListFileTest, CopyIntoItsOwnDocument) {
  using Doc = TypeParam;
  WriteBytes(this->Path("self.nc"), "a\r\nb\r\n");
  Doc list;
  list.LoadFromFile(T(this->Path("self.nc")));
  const Text a = list.Get(0);
  const Text b = list.Get(1);
  list.Delete(1);
  list.Delete(0);
  list.Append(b);  // refers to its own file's bytes
  list.Append(UpperAscii(b));
  list.Append(a);
  EXPECT_EQ(LinesOf({u"b", u"B", u"a"}), LinesOf(list));
  list.SaveToFile(T(this->Path("self.nc")));
  EXPECT_EQ("b\r\nB\r\na\r\n", ReadBytes(this->Path("self.nc")));
}

}  // namespace
