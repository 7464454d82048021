#include "line_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tuning.h"

namespace {

using line_document::LineIndex;
using line_document::Tuning;

// Every entry, by At and by ForEachIn over the whole index and over a
// stretch that crosses blocks.
void ExpectSame(const std::vector<uint32_t>& want, const LineIndex& index) {
  ASSERT_EQ(want.size(), index.Count());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(want[i], index.At(i)) << "at " << i;
  std::vector<uint32_t> walked;
  index.ForEachIn(0, index.Count(), [&walked](uint32_t entry) { walked.push_back(entry); });
  EXPECT_EQ(want, walked);
  if (want.size() >= 3) {
    const size_t from = want.size() / 3;
    const size_t to = want.size() - 1;
    std::vector<uint32_t> part;
    index.ForEachIn(from, to, [&part](uint32_t entry) { part.push_back(entry); });
    EXPECT_EQ(std::vector<uint32_t>(want.begin() + static_cast<std::ptrdiff_t>(from),
                                    want.begin() + static_cast<std::ptrdiff_t>(to)),
              part);
  }
}

class LineIndexTest : public ::testing::Test {
 protected:
  const Tuning small_ = Tuning::Small();  // blocks of 4, an open stretch of up to 8
};

TEST_F(LineIndexTest, PushBackFillsBlocksInOrder) {
  LineIndex index(small_);
  std::vector<uint32_t> want;
  for (uint32_t i = 0; i < 50; ++i) {
    index.PushBack(i * 3);
    want.push_back(i * 3);
    ExpectSame(want, index);
  }
}

// Each edit at its own place, from an index filled as a load fills it:
// the open stretch moves to the front, the back, the middle and past the
// last block, which then is short.
TEST_F(LineIndexTest, EditsAtEveryKindOfPlace) {
  struct Case {
    const char* what;
    char op;  // i insert, e erase, s set
    size_t at;
  };
  const Case cases[] = {
      {"insert at the front", 'i', 0},     {"insert at the end", 'i', 41},     {"insert in a front block", 'i', 5},
      {"insert at a block edge", 'i', 8},  {"erase the first", 'e', 0},        {"erase the last", 'e', 40},
      {"erase in the middle", 'e', 21},    {"set in the front", 's', 1},       {"set in the back", 's', 39},
      {"insert just after the stretch", 'i', 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineIndex index(small_);
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < 41; ++i) {
      index.PushBack(i);
      want.push_back(i);
    }
    index.Insert(20, 1000);  // the stretch now lies in the middle
    want.insert(want.begin() + 20, 1000);
    switch (c.op) {
      case 'i':
        index.Insert(c.at, 7777);
        want.insert(want.begin() + static_cast<std::ptrdiff_t>(c.at), 7777);
        break;
      case 'e':
        index.Erase(c.at);
        want.erase(want.begin() + static_cast<std::ptrdiff_t>(c.at));
        break;
      default:
        index.Set(c.at, 0x80000000u | 5);
        want[c.at] = 0x80000000u | 5;
        break;
    }
    ExpectSame(want, index);
  }
}

// Random inserts, erases and sets against a vector, with the places drawn
// near the last edit (as the tools edit) and anywhere.
TEST_F(LineIndexTest, RandomEditsMatchAVectorModel) {
  for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    LineIndex index(small_);
    std::vector<uint32_t> want;
    size_t last = 0;
    for (int step = 0; step < 3000; ++step) {
      const uint32_t value = static_cast<uint32_t>(random());
      const bool near = random() % 2 == 0;
      auto place = [&](size_t count) {
        if (count == 0) return size_t{0};
        if (near) return std::min(count - 1, last + random() % 3);
        return static_cast<size_t>(random() % count);
      };
      const unsigned op = random() % 8;
      if (op < 4 || want.empty()) {
        const size_t at = op == 0 ? want.size() : place(want.size() + 1);
        index.Insert(at, value);
        want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), value);
        last = at;
      } else if (op < 6) {
        const size_t at = place(want.size());
        index.Erase(at);
        want.erase(want.begin() + static_cast<std::ptrdiff_t>(at));
        last = at;
      } else {
        const size_t at = place(want.size());
        index.Set(at, value);
        want[at] = value;
      }
      if (step % 97 == 0) ExpectSame(want, index);
    }
    ExpectSame(want, index);
    index.Clear();
    ExpectSame({}, index);
    for (uint32_t i = 0; i < 30; ++i) index.PushBack(i);  // blocks given back are used again
    std::vector<uint32_t> refill(30);
    for (uint32_t i = 0; i < 30; ++i) refill[i] = i;
    ExpectSame(refill, index);
  }
}

TEST_F(LineIndexTest, MovedIndexKeepsItsEntries) {
  LineIndex index(small_);
  for (uint32_t i = 0; i < 20; ++i) index.PushBack(i);
  index.Erase(3);
  LineIndex moved = std::move(index);
  std::vector<uint32_t> want;
  for (uint32_t i = 0; i < 20; ++i) {
    if (i != 3) want.push_back(i);
  }
  ExpectSame(want, moved);
}

// A document's index at the programs' own sizes: a walk that deletes at
// rising places through a long index.
TEST(LineIndex, RisingDeletesAtFullSize) {
  LineIndex index{Tuning()};
  std::vector<uint32_t> want;
  for (uint32_t i = 0; i < 5000; ++i) {
    index.PushBack(i);
    want.push_back(i);
  }
  for (size_t at = 10; at < want.size(); at += 3) {
    index.Erase(at);
    want.erase(want.begin() + static_cast<std::ptrdiff_t>(at));
  }
  ExpectSame(want, index);
}

}  // namespace
