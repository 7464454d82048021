#include "line_window.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "string_list.h"
#include "text.h"

namespace {

// A class with room to tell lines apart: the first byte and the length.
struct Shape {
  char first = 0;
  size_t length = 0;
  bool operator==(const Shape&) const = default;
};

Shape ShapeOf(std::string_view line) { return {line.empty() ? '\0' : line[0], line.size()}; }

Shape ShapeAt(const TStringList& document, int32_t index) {
  std::string scratch;
  return ShapeOf(document.GetAscii(index, scratch));
}

void Fill(TStringList& document, const std::vector<Text>& lines) {
  for (const Text& line : lines) document.Append(line);
}

// Lines that differ in their first byte or their length, some beyond ASCII.
std::vector<Text> SomeLines(int32_t count) {
  std::mt19937 random(static_cast<unsigned>(count));
  const Text pieces[] = {u"M80", u"M104", u"", u" ", u"X1", u"\u00E9", u"P12", u"\u20AC M30"};
  std::vector<Text> lines;
  for (int32_t i = 0; i < count; ++i) {
    lines.push_back(pieces[random() % std::size(pieces)] + pieces[random() % std::size(pieces)]);
  }
  return lines;
}

// Window sizes from one line to more lines than the document holds.
const int32_t kWindows[] = {1, 2, 3, 7, 40, kLineWindow};

TEST(LineWindow, ClassesAreThoseOfEachLine) {
  TStringList document;
  Fill(document, SomeLines(40));
  for (const int32_t window : kWindows) {
    SCOPED_TRACE(window);
    LineWindow shapes(document, [](std::string_view line) { return ShapeOf(line); }, window);
    for (int32_t i = 0; i < document.Count(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(ShapeAt(document, i), shapes.At(i));
    }
  }
}

TEST(LineWindow, AsksMaySkipLines) {
  TStringList document;
  Fill(document, SomeLines(30));
  for (const int32_t window : kWindows) {
    for (const int32_t step : {2, 3, 5}) {
      SCOPED_TRACE(testing::Message() << "window " << window << ", every " << step << " lines");
      LineWindow shapes(document, [](std::string_view line) { return ShapeOf(line); }, window);
      for (int32_t i = step - 1; i < document.Count(); i += step) EXPECT_EQ(ShapeAt(document, i), shapes.At(i));
    }
  }
}

// Without removals every line is classified once, whatever the window.
TEST(LineWindow, ReadsEachLineOnce) {
  TStringList document;
  Fill(document, SomeLines(25));
  for (const int32_t window : kWindows) {
    SCOPED_TRACE(window);
    std::vector<std::string> seen;
    LineWindow lengths(
        document,
        [&seen](std::string_view line) {
          seen.emplace_back(line);
          return line.size();
        },
        window);
    for (int32_t i = 0; i < document.Count(); ++i) lengths.At(i);
    ASSERT_EQ(static_cast<size_t>(document.Count()), seen.size());
    std::string scratch;
    for (int32_t i = 0; i < document.Count(); ++i) EXPECT_EQ(document.GetAscii(i, scratch), seen[i]);
  }
}

TEST(LineWindow, EmptyAndOneLineDocuments) {
  // An empty document makes a window that is never asked.
  const TStringList empty;
  EXPECT_NO_THROW(LineWindow(empty, [](std::string_view line) { return ShapeOf(line); }));
  TStringList one;
  Fill(one, {u"M30"});
  for (const int32_t window : kWindows) {
    LineWindow shapes(one, [](std::string_view line) { return ShapeOf(line); }, window);
    EXPECT_EQ((Shape{'M', 3}), shapes.At(0));
  }
}

// As the fold uses it: at a line, lines go at the current index (or the one
// above it) and the same index is asked again; the answer is always the
// class of the line that is there now.
TEST(LineWindow, RemovalsAtTheCurrentIndex) {
  struct Case {
    const char* what;
    int removeEvery;  // a removal at a step when random() % removeEvery == 0
    bool alsoAbove;   // some removals take the line above the current one
  };
  const Case cases[] = {
      {"few removals", 7, false},
      {"many removals", 2, false},
      {"every step removes", 1, false},
      {"removals above the current line too", 3, true},
  };
  for (const Case& c : cases) {
    for (const int32_t window : kWindows) {
      SCOPED_TRACE(testing::Message() << c.what << ", window " << window);
      std::mt19937 random(static_cast<unsigned>(window));
      TStringList document;
      Fill(document, SomeLines(60));
      LineWindow shapes(document, [](std::string_view line) { return ShapeOf(line); }, window);
      for (int32_t i = 0; i < document.Count(); ++i) {
        ASSERT_EQ(ShapeAt(document, i), shapes.At(i)) << "line " << i;
        // Up to two removals at this step, each followed by a new ask.
        for (int n = 0; n < 2 && random() % c.removeEvery == 0; ++n) {
          const bool above = c.alsoAbove && i > 0 && random() % 2 == 0;
          // Either way the line now at i is one the window has not given yet.
          document.Delete(above ? i - 1 : i);
          shapes.Removed();
          if (i >= document.Count()) break;
          ASSERT_EQ(ShapeAt(document, i), shapes.At(i)) << "line " << i << " after a removal";
        }
      }
    }
  }
}

// Windows read in two halves on two threads give the same classes, with
// removals at the current index as the fold makes them, for lines appended,
// loaded from a file's bytes, and copied by reference from another document
// (which its first read turns into lines of its own).
TEST(LineWindow, HalvesReadOnTwoThreadsGiveTheSameClasses) {
  const std::vector<Text> lines = SomeLines(70);
  std::string bytes;
  for (const Text& line : lines) bytes += Utf8FromText(line) + "\r\n";
  TStringList loaded;
  LoadFromBytes(loaded, "\xEF\xBB\xBF" + bytes);
  for (const char* kind : {"appended", "loaded", "copied"}) {
    for (const int32_t window : {2, 3, 7, 40, kLineWindow}) {
      SCOPED_TRACE(testing::Message() << kind << ", window " << window);
      TStringList document;
      if (std::string(kind) == "appended") Fill(document, lines);
      if (std::string(kind) == "loaded") LoadFromBytes(document, "\xEF\xBB\xBF" + bytes);
      if (std::string(kind) == "copied") document.AppendLinesOf(loaded, 0, loaded.Count());
      std::mt19937 random(static_cast<unsigned>(window));
      LineWindow shapes(document, [](std::string_view line) { return ShapeOf(line); }, window, 2);
      for (int32_t i = 0; i < document.Count(); ++i) {
        ASSERT_EQ(ShapeAt(document, i), shapes.At(i)) << "line " << i;
        if (random() % 3 == 0) {
          document.Delete(i);
          shapes.Removed();
          if (i < document.Count()) {
            ASSERT_EQ(ShapeAt(document, i), shapes.At(i)) << "line " << i << " moved up";
          }
        }
      }
    }
  }
}

}  // namespace
