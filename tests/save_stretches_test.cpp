// The save of a file whose breaks are all CR LF writes lines that still
// follow each other as in the file as stretches of its bytes, and a record
// written again as a copy of the bytes it took; wherever lines were deleted,
// changed or inserted between, and in any file with another break, it
// writes the same bytes as the plain twin.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "joined_lines.h"
#include "plain_string_list.h"
#include "string_list.h"
#include "text.h"
#include "tuning.h"

namespace {

using line_document::JoinedLines;
using line_document::Tuning;

// Both documents take the same steps.
struct Edit {
  const char* name;
  std::function<void(TStringList&)> document;
  std::function<void(PlainStringList&)> plain;
};

template <typename Fn>
Edit Both(const char* name, Fn fn) {
  return {name, [fn](TStringList& d) { fn(d); }, [fn](PlainStringList& d) { fn(d); }};
}

// UTF-16 LE with its mark.
constexpr char kUtf16[] = "\xFF\xFE%\0\r\0\n\0A\0\r\0\n\0B\0\r\0\n\0C\0\r\0\n\0D\0\r\0\n\0E\0\r\0\n\0F\0";

const std::vector<std::string> kFiles = {
    "%\r\nM104\r\nX10\r\nM80\r\nM81\r\nY20\r\nM30\r\n",  // CR LF only
    "%\r\nM104\r\nX10\r\nM80\r\nM81\r\nY20\r\nM30",      // and no break at the end
    "%\r\nM104\nX10\r\nM80\r\rM81\r\nY20\r\nM30\r\n",    // an LF and a CR alone
    "\xEF\xBB\xBF%\r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\n",   // UTF-8 with its mark
    std::string(kUtf16, sizeof(kUtf16) - 1),
    "%\r\n\r\n\r\nA\r\n\r\nB\r\n\r\n",                   // empty lines
};

const std::vector<Edit> kEdits = {
    Both("nothing", [](auto&) {}),
    Both("delete one", [](auto& d) { d.Delete(3); }),
    Both("delete two apart", [](auto& d) { d.Delete(4); d.Delete(1); }),
    Both("delete a run", [](auto& d) { d.Delete(2); d.Delete(2); d.Delete(2); }),
    Both("delete first and last", [](auto& d) { d.Delete(d.Count() - 1); d.Delete(0); }),
    Both("put", [](auto& d) { d.Put(2, u"M104 M180"); }),
    Both("put, then delete it", [](auto& d) { d.Put(2, u"Q"); d.Delete(2); }),
    Both("insert, then delete it", [](auto& d) { d.Insert(3, u"N"); d.Delete(3); }),
    Both("insert, then delete around it", [](auto& d) { d.Insert(3, u"N"); d.Delete(4); d.Delete(2); }),
    Both("put two, delete between", [](auto& d) { d.Put(1, u"P"); d.Put(3, u"R"); d.Delete(2); d.Delete(1); }),
    Both("the same text on several lines",
         [](auto& d) { d.Put(1, u"M104 M180"); d.Put(2, u"M104 M180"); d.Put(4, u"M104 M180"); }),
    Both("the same text beyond ASCII on two lines", [](auto& d) { d.Put(1, u"\u00C4\u20AC"); d.Put(2, u"\u00C4\u20AC"); }),
    Both("changes that keep their lines' starts",
         [](auto& d) { d.Put(1, d.Get(1) + u" and a tail of text"); d.Put(2, d.Get(2) + u" and a tail of text"); }),
    Both("append", [](auto& d) { d.Append(u"Z"); }),
    Both("clear and append", [](auto& d) { d.Clear(); d.Append(u"Z"); }),
};

TEST(SaveStretchesTest, EveryEditOfEveryFileSavesAsThePlainTwin) {
  for (const std::string& file : kFiles) {
    for (const Edit& edit : kEdits) {
      for (const bool small : {false, true}) {
        TStringList document(small ? Tuning::Small() : Tuning());
        PlainStringList plain;
        LoadFromBytes(document, file);
        LoadFromBytes(plain, file);
        edit.document(document);
        edit.plain(plain);
        EXPECT_EQ(SavedBytes(plain), SavedBytes(document)) << edit.name << " on file " << ::testing::PrintToString(file);
      }
    }
  }
}

// Many deletes, changes and inserts at random places of a long CR LF file,
// with the small sizes: the notes of deleted lines in many ranges, in any
// order.
TEST(SaveStretchesTest, RandomEditsOfALongFileSaveAsThePlainTwin) {
  std::string file;
  for (int line = 0; line < 3000; ++line) file += "N" + std::to_string(line) + (line % 7 == 0 ? " X1" : "") + "\r\n";
  std::mt19937 random(35);
  for (int round = 0; round < 20; ++round) {
    TStringList document(Tuning::Small());
    PlainStringList plain;
    LoadFromBytes(document, file);
    LoadFromBytes(plain, file);
    for (int step = 0; step < 200; ++step) {
      const int32_t index = static_cast<int32_t>(random() % static_cast<uint32_t>(plain.Count()));
      switch (random() % 4) {
        case 0:
        case 1:
          document.Delete(index);
          plain.Delete(index);
          break;
        case 2:
          document.Put(index, u"P");
          plain.Put(index, u"P");
          break;
        default:
          document.Insert(index, u"I");
          plain.Insert(index, u"I");
          break;
      }
    }
    ASSERT_EQ(SavedBytes(plain), SavedBytes(document)) << "round " << round;
  }
}

TEST(JoinedLinesTest, NotesNearEachOtherShareARange) {
  struct Case {
    std::vector<uint32_t> notes;
    uint32_t after;
    uint32_t upTo;
    bool between;
  };
  const Case cases[] = {
      {{}, 0, 100, false},
      {{100}, 99, 100, true},
      {{100}, 100, 200, false},  // a note at `after` is not between
      {{100, 180, 9000}, 50, 120, true},
      {{100, 180, 9000}, 150, 170, true},  // inside the range of 100 and 180
      {{100, 180, 9000}, 200, 8000, false},
      {{100, 180, 9000}, 8000, 9000, true},
      {{9000, 8500, 100}, 200, 8400, false},  // falling, then apart
      {{9000, 8500, 100}, 8400, 8600, true},
  };
  for (const Case& c : cases) {
    JoinedLines lines;
    for (const uint32_t note : c.notes) lines.Note(note);
    lines.Settle();
    JoinedLines::Finder finder(&lines);
    EXPECT_EQ(c.between, finder.Between(c.after, c.upTo)) << ::testing::PrintToString(c.notes) << " " << c.after;
  }
}

}  // namespace
