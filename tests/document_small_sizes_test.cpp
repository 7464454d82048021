// The line document with every tuning size small (tuning.h): on a few
// hundred bytes the index's stretch moves block by block, records fill
// chunk after chunk, scans go in several batches and the writer cuts lines
// into slices. Each case against a plain model of the lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "code_pages.h"
#include "tuning.h"
#include "string_list.h"
#include "test_util.h"

namespace {

using line_document::Tuning;

Text T(const std::string& path) { return TextFromUtf8(path); }


// The file a document of these lines saves as, in UTF-8 with its mark.
std::string Utf8File(const std::vector<Text>& lines) {
  std::string bytes = "\xEF\xBB\xBF";
  for (const Text& line : lines) bytes += Utf8FromText(line) + "\r\n";
  return bytes;
}

class DocumentSmallSizesTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("document_small"); }
  void TearDown() override { RemoveScratchFolder(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  const Tuning small_ = Tuning::Small();  // every document here is made with it
  std::string folder_;
};

// Lines of every kind the edits make: re-indented and shortened lines of the
// file, short ones that recur, long ones, non-ASCII.
Text SomeLine(std::mt19937& random) {
  static const Text kTexts[] = {u"M30", u"</a>", u"  <figure id=\"7\"/>", u"Maß € 5", u""};
  const unsigned kind = random() % 7;
  if (kind < 5) return kTexts[kind];
  if (kind == 5) return Text(40 + random() % 60, u'y');
  return u"N" + IntToDecimal(static_cast<int32_t>(random() % 1000)) + u" G01";
}

TEST_F(DocumentSmallSizesTest, RandomEditsMatchAVectorModel) {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<Text> model;
    std::string bytes = "\xEF\xBB\xBF";
    for (int i = 0; i < 60; ++i) {
      const Text line = (i % 3 == 0 ? u"    " : u"  ") + (u"<line n=\"" + IntToDecimal(i) + u"\" ü/>");
      model.push_back(line);
      bytes += Utf8FromText(line) + (i % 5 == 0 ? "\n" : "\r\n");
    }
    WriteBytes(Path("in.xml"), bytes);
    TStringList list(small_);
    list.LoadFromFile(T(Path("in.xml")));
    for (int step = 0; step < 400; ++step) {
      const size_t count = model.size();
      const int32_t at = count == 0 ? 0 : static_cast<int32_t>(random() % count);
      switch (random() % 6) {
        case 0: {
          const Text line = SomeLine(random);
          const int32_t place = static_cast<int32_t>(random() % (count + 1));
          list.Insert(place, line);
          model.insert(model.begin() + place, line);
          break;
        }
        case 1:
          if (count == 0) break;
          list.Delete(at);
          model.erase(model.begin() + at);
          break;
        case 2:
          if (count == 0) break;
        {
          const int32_t spaces = static_cast<int32_t>(random() % 8);
          list.PutIndented(at, spaces);
          model[at] = RepeatChar(u' ', spaces) + TrimBlanks(model[at]);
          break;
        }
        case 3: {
          if (count == 0) break;
          const int32_t start = 1 + static_cast<int32_t>(random() % 20);
          list.PutDeleting(at, start, 1);
          DeleteRun(model[at], start, 1);
          break;
        }
        case 4: {
          if (count == 0) break;
          const Text line = model[at] + u"!";
          list.Put(at, line);
          model[at] = line;
          break;
        }
        default: {
          const Text line = SomeLine(random);
          list.Append(line);
          model.push_back(line);
          break;
        }
      }
      if (step % 50 == 0) {
        ASSERT_EQ(LinesOf(model), LinesOf(list));
      }
    }
    ASSERT_EQ(LinesOf(model), LinesOf(list));
    list.SaveToFile(T(Path("out.xml")));
    EXPECT_EQ(Hex(Utf8File(model)), Hex(ReadBytes(Path("out.xml"))));
  }
}

// A document loaded with its lines found when first asked for, whatever
// asks first, holds and saves what one loaded with them found at once, as
// a copy's target and as its source too; in every kind of file.
TEST_F(DocumentSmallSizesTest, LinesFoundWhenAskedAreTheLinesFoundAtOnce) {
  const std::pair<const char*, std::string> files[] = {
      {"UTF-8, CR LF", "\xEF\xBB\xBF<a/>\r\n  <stop/>\r\n\xC3\xA9\r\n"},
      {"ANSI, LF and CR LF, no break at the end", "<a/>\n  <stop/>\r\nM30\rlast"},
      {"UTF-16 LE", std::string("\xFF\xFE<\0a\0\r\0\n\0 \0b\0\r\0\n\0", 16)},
      {"no lines", ""},
  };
  TStringList other(small_);
  LoadFromBytes(other, "x1\r\nx2\r\n");
  std::string scanned;
  // The first call, and whether it needs two lines.
  struct FirstCall {
    const char* what;
    bool onTwoLines;
    std::function<void(TStringList&)> run;
  };
  const FirstCall firstCalls[] = {
      {"Count", false, [](TStringList& list) { (void)list.Count(); }},
      {"Get", true, [](TStringList& list) { (void)list.Get(1); }},
      {"GetAscii", true, [](TStringList& list) { std::string scratch; (void)list.GetAscii(0, scratch); }},
      {"ScanAscii", true, [&](TStringList& list) {
         list.ScanAscii(0, 2, [&](int32_t, const std::string_view* lines, int32_t count) {
           for (int32_t k = 0; k < count; ++k) scanned.append(lines[k]);
         });
       }},
      {"Reader", false, [](TStringList& list) { (void)list.MakeReader().Count(); }},
      {"Put", true, [](TStringList& list) { list.Put(1, u"<b/>"); }},
      {"PutIndented", true, [](TStringList& list) { list.PutIndented(1, 6); }},
      {"PutDeleting", true, [](TStringList& list) { list.PutDeleting(0, 2, 1); }},
      {"Insert", false, [](TStringList& list) { list.Insert(0, u"<z/>"); }},
      {"Delete", true, [](TStringList& list) { list.Delete(0); }},
      {"Append", false, [](TStringList& list) { list.Append(u"<y/>"); }},
      {"AppendLineOf another", false, [&](TStringList& list) { list.AppendLineOf(other, 1); }},
      {"AppendLinesOf another", false, [&](TStringList& list) { list.AppendLinesOf(other, 0, 2); }},
      {"copied into another", true, [&](TStringList& list) {
         TStringList copy(small_);
         copy.AppendLinesOf(list, 0, 2);
         copy.AppendLineOf(list, 1);
         list.Append(Text(copy.Get(2)));
       }},
      {"saved", false, [](TStringList& list) { (void)SavedBytes(list); }},
      {"saved beside an edit", true, [](TStringList& list) {
         (void)SavedBytesAfter(list, [&] { list.Put(0, u"<e/>"); list.Settle(1); });
       }},
      {"saved as its lines", true, [](TStringList& list) {
         (void)SavedLines(list, [&](TStringList::LineOut& out) { out.Keep(1); out.Indented(0, 2); });
       }},
  };
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    for (const FirstCall& call : firstCalls) {
      SCOPED_TRACE(call.what);
      TStringList atOnce(small_);
      TStringList whenAsked(small_);
      LoadFromBytes(atOnce, bytes);
      LoadFromBytesWhenAsked(whenAsked, bytes);
      if (call.onTwoLines && atOnce.Count() < 2) continue;
      scanned.clear();
      call.run(atOnce);
      const std::string scannedAtOnce = scanned;
      scanned.clear();
      call.run(whenAsked);
      EXPECT_EQ(scannedAtOnce, scanned);
      EXPECT_EQ(LinesOf(atOnce), LinesOf(whenAsked));
      EXPECT_EQ(Hex(SavedBytes(atOnce)), Hex(SavedBytes(whenAsked)));
    }
  }
  // A file saved with its lines never asked for is saved whole.
  WriteBytes(Path("in.xml"), files[1].second);
  TStringList list(small_);
  list.LoadFromFileWhenAsked(T(Path("in.xml")));
  list.SaveToFile(T(Path("out.xml")));
  EXPECT_EQ(Hex("<a/>\r\n  <stop/>\r\nM30\r\nlast\r\n"), Hex(ReadBytes(Path("out.xml"))));
}

// A save beside an edit that walks the lines as lumbrant's does (edits at
// and just behind the walk, lines settled a little behind it) writes,
// batch after batch through a ring that fills and empties, what a save after
// the edit writes. Now and then the edit changes a settled line, or clears
// the document and appends copies of another's lines: the save then comes
// after it, the same. Into bytes and into a file.
TEST_F(DocumentSmallSizesTest, SaveBesideAWalkIsTheSaveAfterIt) {
  TStringList other(small_);
  LoadFromBytes(other, "x1\r\nx2\r\nx3\r\n");
  for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<Text> model;
    std::string bytes = "\xEF\xBB\xBF";
    for (int i = 0; i < 80; ++i) {
      model.push_back(u"  <line n=\"" + IntToDecimal(i) + u"\" ü/>");
      bytes += Utf8FromText(model.back()) + "\r\n";
    }
    TStringList list(small_);
    LoadFromBytes(list, bytes);
    const bool intoFile = seed % 2 == 0;
    auto edit = [&] {
      for (int32_t at = 1; at < static_cast<int32_t>(model.size()); ++at) {
        list.Settle(at - static_cast<int32_t>(random() % 3));
        const unsigned what = random() % 40;
        if (what < 6) {
          list.Insert(at, SomeLine(random));
          model.insert(model.begin() + at, list.Get(at));
        } else if (what < 10) {
          list.Delete(at);
          model.erase(model.begin() + at);
        } else if (what < 16) {
          list.PutIndented(at - 1, 6);
          model[at - 1] = u"      " + TrimBlanks(model[at - 1]);
        } else if (what == 16 && seed >= 5) {
          const auto earlier = static_cast<int32_t>(random() % static_cast<unsigned>(at));
          list.Put(earlier, u"changed");
          model[earlier] = u"changed";
        } else if (what == 17 && seed == 6) {
          list.Clear();
          list.AppendLinesOf(other, 0, 3);
          model = {u"x1", u"x2", u"x3"};
        }
      }
      list.Append(u"</end>");
      model.push_back(u"</end>");
    };
    std::string saved;
    if (intoFile) {
      list.SaveToFileAfter(T(Path("out.xml")), edit);
      saved = ReadBytes(Path("out.xml"));
    } else {
      saved = SavedBytesAfter(list, edit);
    }
    ASSERT_EQ(LinesOf(model), LinesOf(list));
    EXPECT_EQ(Hex(Utf8File(model)), Hex(saved));
  }
}

// Copies by reference across pieces and runs, then a scan in batches of
// every line of the copy.
TEST_F(DocumentSmallSizesTest, CopiesAndScansMatchTheSource) {
  std::string bytes;
  std::vector<Text> lines;
  for (int i = 0; i < 50; ++i) {
    const Text line = u"N" + IntToDecimal(i) + (i % 9 == 0 ? u" M30" : u" G01 X1");
    lines.push_back(line);
    bytes += Utf8FromText(line) + (i % 11 == 0 ? "\n" : "\r\n");
  }
  WriteBytes(Path("in.nc"), bytes);
  TStringList source(small_);
  source.LoadFromFile(T(Path("in.nc")));
  TStringList copy(small_);
  std::vector<Text> want;
  for (int32_t from = 0; from < source.Count();) {
    const int32_t to = std::min(source.Count(), from + 1 + from % 7);
    copy.AppendLinesOf(source, from, to);
    want.insert(want.end(), lines.begin() + from, lines.begin() + to);
    if (from % 3 == 0) {
      copy.Append(u"");
      want.push_back(u"");
    }
    from = to;
  }
  copy.SaveToFile(T(Path("copy.nc")));
  std::string wantBytes;
  for (const Text& line : want) wantBytes += Utf8FromText(line) + "\r\n";
  EXPECT_EQ(Hex(wantBytes), Hex(ReadBytes(Path("copy.nc"))));
  std::vector<std::string> scanned;
  copy.ScanAscii(0, copy.Count(), [&](int32_t first, const std::string_view* views, int32_t count) {
    EXPECT_EQ(static_cast<int32_t>(scanned.size()), first);
    for (int32_t k = 0; k < count; ++k) scanned.emplace_back(views[k]);
  });
  std::vector<std::string> wantAscii;
  for (const Text& line : want) wantAscii.push_back(Utf8FromText(line));
  EXPECT_EQ(wantAscii, scanned);
}

// Readers on several threads at once see what ScanAscii on the document's
// thread sees, in the same batches: a loaded document with file lines and
// stored ones, lines beyond ASCII among them, and a document made of
// copied lines (settled by its reader). Their index failures take the
// document's form.
TEST_F(DocumentSmallSizesTest, ReadersOnThreadsScanWhatScanAsciiScans) {
  TStringList source(small_);
  LoadFromBytes(source, "N1 G01\r\nN2 M30\r\nMa\xC3\x9F\r\n\r\nN5\r\nN6\nN7 X1\r\n");
  TStringList copy(small_);
  copy.AppendLinesOf(source, 0, source.Count());
  copy.Append(u"  <figure id=\"7\"/>");
  copy.AppendLinesOf(source, 1, 4);
  copy.UseShortIndexMessage(true);
  source.Put(4, u"N5 M30 \u20AC");
  source.PutIndented(1, 3);
  using Batches = std::vector<std::pair<int32_t, std::vector<std::string>>>;
  auto scan = [](const auto& lines, int32_t from, int32_t to) {
    Batches batches;
    lines.ScanAscii(from, to, [&](int32_t first, const std::string_view* views, int32_t count) {
      batches.emplace_back(first, std::vector<std::string>(views, views + count));
    });
    return batches;
  };
  for (const TStringList* document : {&source, &copy}) {
    SCOPED_TRACE(document == &source ? "loaded" : "copied");
    const TStringList::Reader reader = document->MakeReader();
    const int32_t count = document->Count();
    ASSERT_EQ(count, reader.Count());
    std::vector<Batches> seen(8);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] { seen[static_cast<size_t>(t)] = scan(reader, t % count, count); });
    }
    for (std::thread& thread : threads) thread.join();
    for (int32_t t = 0; t < 8; ++t) {
      SCOPED_TRACE(t);
      EXPECT_EQ(scan(*document, t % count, count), seen[static_cast<size_t>(t)]);
    }
    EXPECT_EQ(Batches(), scan(reader, 5, 5));
    for (const auto& [from, to] : {std::pair{count - 1, count + 1}, std::pair{-1, 2}}) {
      SCOPED_TRACE(from);
      const std::string failure = MessageOf<EStringListError>([&] { scan(*document, from, to); });
      EXPECT_NE("", failure);
      EXPECT_EQ(failure, MessageOf<EStringListError>([&] { scan(reader, from, to); }));
    }
  }
}

// Lines far longer than the writer's slices, in every encoding, with
// surrogate pairs wherever a slice may end.
TEST_F(DocumentSmallSizesTest, LongLinesSaveWholeInEveryEncoding) {
  Text longLine;
  for (int i = 0; i < 40; ++i) longLine += i % 3 == 0 ? u"\U0001F600" : u"abcü";
  struct Case {
    const char* what;
    std::string mark;
    bool utf16, bigEndian;
  };
  const Case cases[] = {
      {"UTF-8", "\xEF\xBB\xBF", false, false},
      {"UTF-16 LE", "\xFF\xFE", true, false},
      {"UTF-16 BE", "\xFE\xFF", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto encode = [&](const Text& text) { return c.utf16 ? Utf16(text, c.bigEndian) : Utf8FromText(text); };
    WriteBytes(Path("in.txt"), c.mark + encode(longLine + u"\r\nshort\r\n"));
    TStringList list(small_);
    list.LoadFromFile(T(Path("in.txt")));
    list.Put(1, longLine + u"x");
    list.Append(longLine);
    list.SaveToFile(T(Path("out.txt")));
    EXPECT_EQ(Hex(c.mark + encode(longLine + u"\r\n" + longLine + u"x\r\n" + longLine + u"\r\n")),
              Hex(ReadBytes(Path("out.txt"))));
  }
}

}  // namespace
