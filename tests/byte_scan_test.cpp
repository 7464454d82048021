/*
 * Compares fast byte kernels with plain twins on the same windows of bytes, then holds the plain
 * twins to small tables worked out by hand, so that agreement between the two also means the right
 * answer. The generating tests hand their inputs to ExpectTwinsAgree, which cuts windows from them
 * and runs the checks listed in kTwins. A check answers with an empty string for agreement or with
 * text that describes the difference. FindUnitBreak and Utf16At have tables only.
 */
#include "byte_scan.h"

#include <gtest/gtest.h>

#include "test_util.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace byte_scan;

// The pointer borrows from bytes and lasts only as long as that string is alive and unchanged. As
// unsigned char, a byte such as 0x80 compares as 128, not as a negative number.
const unsigned char* Data(const std::string& bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

// Every place ForEachByte or ForEachBreak reports, in order; with stopAfter,
// the look that returns false is the stopAfter-th.
template <typename Scan>
std::vector<size_t> Reported(Scan scan, size_t stopAfter = SIZE_MAX) {
  std::vector<size_t> seen;
  scan([&](size_t at) {
    seen.push_back(at);
    // The place is stored before the count is compared, so the report that stops the scan is in
    // the result too: stopAfter 1 on "a<b<c" gives {1}. SIZE_MAX is never reached and stands for
    // no stop.
    return seen.size() < stopAfter;
  });
  return seen;
}

// ---------------------------------------------------------------------------
// Each fast kernel against its plain twin

// Where the fast and the plain form of one kernel differ on the window
// [from, end) of bytes, as text naming the arguments; empty when they agree.
using Check = std::string (*)(const std::string& bytes, size_t from, size_t end);

std::string Range(size_t from, size_t end) { return "[" + std::to_string(from) + ", " + std::to_string(end) + ")"; }

std::string CheckFindByteBreak(const std::string& bytes, size_t from, size_t end) {
  // The window, and each line of it in turn as a caller walks them.
  for (size_t at = from; at <= end;) {
    // The loop runs while at <= end, so the empty range at end is asked for as well. For "ab\ncd"
    // and [0, 5) the searches start at 0 and 3 and answer 2 and 5; the step past 5 then ends the
    // walk.
    const size_t fast = FindByteBreak(Data(bytes), at, end);
    const size_t plain = FindByteBreakPlain(Data(bytes), at, end);
    if (fast != plain) return "from " + std::to_string(at) + ": " + std::to_string(fast) + " != " + std::to_string(plain);
    at = plain + 1;
  }
  return "";
}

// The window's blocks of 64 (the last one shorter), as a scan takes them.
template <typename OnBlock>
std::string EachBlock(size_t from, size_t end, OnBlock same) {
  for (size_t at = from; at < end; at += 64) {
    // Window [17, 130) gives a block at 17 with 64 bytes and one at 81 with 49. An empty window
    // gives no block, and so counts as agreement.
    const size_t count = std::min<size_t>(64, end - at);
    if (!same(at, count)) return "block at " + std::to_string(at) + " count " + std::to_string(count);
  }
  return "";
}

std::string CheckBreakMask(const std::string& bytes, size_t from, size_t end) {
  return EachBlock(from, end, [&](size_t at, size_t count) {
    // BreakMask takes the start of the bytes and a place in them, whereas ByteMasks below takes a
    // pointer already moved to the block.
    return BreakMask(Data(bytes), at, count) == BreakMaskPlain(Data(bytes), at, count);
  });
}

std::string CheckByteMasks(const std::string& bytes, size_t from, size_t end) {
  return EachBlock(from, end, [&](size_t at, size_t count) {
    // The start values differ between the two sides, so an output that neither of them writes
    // still compares unequal, 1 against 2.
    uint64_t fastCr = 1, fastLf = 1, plainCr = 2, plainLf = 2;  // both overwrite what was there
    ByteMasks(Data(bytes) + at, count, fastCr, fastLf);
    ByteMasksPlain(Data(bytes) + at, count, plainCr, plainLf);
    return fastCr == plainCr && fastLf == plainLf;
  });
}

std::string CheckForEachBreak(const std::string& bytes, size_t from, size_t end) {
  std::vector<size_t> fast, plain;
  ForEachBreak(Data(bytes), from, end, [&](size_t at) { fast.push_back(at); });
  ForEachBreakPlain(Data(bytes), from, end, [&](size_t at) { plain.push_back(at); });
  return fast == plain ? "" : Range(from, end);
}

std::string CheckCountBits(const std::string& bytes, size_t from, size_t end) {
  // The window's break masks, and its bytes as words.
  return EachBlock(from, end, [&](size_t at, size_t count) {
    uint64_t word = 0;
    // Packs up to eight bytes with the first one lowest: "M30" becomes 0x30334D. The widening to
    // uint64_t has to come before the shift, since shifting an int by 32 or more is undefined.
    for (size_t k = 0; k < 8 && k < count; ++k) word |= uint64_t{Data(bytes)[at + k]} << (8 * k);
    // The mask comes from the plain twin, so a difference in BreakMask is not reported here as one
    // in CountBits. The mask is mostly sparse and its complement dense, which tries both ends of
    // the count.
    const uint64_t mask = BreakMaskPlain(Data(bytes), at, count);
    return CountBits(word) == CountBitsPlain(word) && CountBits(mask) == CountBitsPlain(mask) &&
           CountBits(~mask) == CountBitsPlain(~mask);
  });
}

std::string CheckAsciiOnly(const std::string& bytes, size_t from, size_t end) {
  // The view carries its length, so zero bytes inside the window are part of what is checked.
  const std::string_view part(bytes.data() + from, end - from);
  return AsciiOnly(part) == AsciiOnlyPlain(part) ? "" : Range(from, end);
}

std::string CheckWidenAsciiRun(const std::string& bytes, size_t from, size_t end) {
  // Units the kernel does not widen keep what was there.
  std::u16string fast(end - from, u'\uFFFF'), plain(end - from, u'\uFFFF');
  const size_t fastCount = WidenAsciiRun(Data(bytes) + from, end - from, fast.data());
  const size_t plainCount = WidenAsciiRunPlain(Data(bytes) + from, end - from, plain.data());
  // Equal counts alone would miss a unit written beyond the widened run. No ASCII byte widens to
  // 0xFFFF, so such a write changes the filler and shows when the whole buffers are compared.
  if (fastCount == plainCount && fast == plain) return "";
  return Range(from, end) + ": " + std::to_string(fastCount) + " != " + std::to_string(plainCount) + " or " +
         Units(fast) + " != " + Units(plain);
}

std::string CheckForEachByte(const std::string& bytes, size_t from, size_t end) {
  const std::string_view part(bytes.data() + from, end - from);
  // One byte with its top bit clear and one with it set: where char is signed, '\x80' is negative,
  // and a compare that widens it carelessly would miss it.
  for (const char byte : {'<', '\x80'}) {
    // Every report, and a stop at the first and at the seventeenth.
    for (size_t stopAfter : {SIZE_MAX, size_t{1}, size_t{17}}) {
      // On a window filled with '<' the first report is its byte 0 and the seventeenth its byte
      // 16, so the stops fall at the start of the first and of the second sixteen-byte step.
      const auto fast = Reported([&](auto look) { ForEachByte(part, byte, look); }, stopAfter);
      const auto plain = Reported([&](auto look) { ForEachBytePlain(part, byte, look); }, stopAfter);
      if (fast != plain) {
        // Without the cast to unsigned char, 0x80 would be printed as -128 where char is signed.
        return Range(from, end) + " byte " + std::to_string(static_cast<unsigned char>(byte)) + " stop after " +
               std::to_string(stopAfter);
      }
    }
  }
  return "";
}

std::string CheckFindByteBreakSeeing(const std::string& bytes, size_t from, size_t end) {
  // Each line of the window in turn, as a walk takes them.
  for (size_t at = from; at <= end;) {
    for (const unsigned char byte : {static_cast<unsigned char>('<'), static_cast<unsigned char>(0x80)}) {
      std::vector<size_t> fastSeen, plainSeen;
      const size_t fast = FindByteBreakSeeing(Data(bytes), at, end, byte, [&](size_t p) { fastSeen.push_back(p); });
      const size_t plain =
          FindByteBreakSeeingPlain(Data(bytes), at, end, byte, [&](size_t p) { plainSeen.push_back(p); });
      // The places seen are compared along with the break found, since a kernel can return the
      // right break and still report a byte that stands behind it.
      if (fast != plain || fastSeen != plainSeen) return "from " + std::to_string(at) + " byte " + std::to_string(byte);
      // Watching for a byte must not move the break: the answer has to be the one the search
      // without a byte gives.
      if (plain != FindByteBreakPlain(Data(bytes), at, end)) return "break from " + std::to_string(at);
    }
    // The results above end with the inner loop, so the break is searched once more; as there, the
    // + 1 carries the walk past end when no break is left.
    at = FindByteBreakPlain(Data(bytes), at, end) + 1;
  }
  return "";
}

std::string CheckForEachLineEnd(const std::string& bytes, size_t from, size_t end) {
  std::vector<size_t> fast, plain;
  const bool fastCrLf = ForEachLineEnd(Data(bytes), from, end, [&](size_t at) { fast.push_back(at); });
  const bool plainCrLf = ForEachLineEndPlain(Data(bytes), from, end, [&](size_t at) { plain.push_back(at); });
  // The returned flag, whether each break is a CR LF, is compared as well as the places. When the
  // text below shows equal counts and equal flags, it is the places that differ.
  if (fast == plain && fastCrLf == plainCrLf) return "";
  return Range(from, end) + ": " + std::to_string(fast.size()) + " ends, CR LF " + std::to_string(fastCrLf) +
         ", plain " + std::to_string(plain.size()) + " ends, CR LF " + std::to_string(plainCrLf);
}

// A row of the table below: the kernel's name for the failure text, and its check as a plain
// function pointer, so a check can keep no state between windows.
struct Twin {
  const char* what;
  Check check;
};
// A kernel is compared on the generated inputs only through its row here, so a new one needs a
// check and a row. The rows run in this order and the first difference ends the run.
const Twin kTwins[] = {
    {"FindByteBreak", CheckFindByteBreak},   {"BreakMask", CheckBreakMask},
    {"ByteMasks", CheckByteMasks},           {"ForEachBreak", CheckForEachBreak},
    {"CountBits", CheckCountBits},           {"AsciiOnly", CheckAsciiOnly},
    {"WidenAsciiRun", CheckWidenAsciiRun},   {"ForEachByte", CheckForEachByte},
    {"ForEachLineEnd", CheckForEachLineEnd}, {"FindByteBreakSeeing", CheckFindByteBreakSeeing},
};

// Where windows start, and how far before the end of the bytes they stop:
// on different places of the eight-, sixteen- and 64-byte steps.
struct Windows {
  // Each from is combined with each cut, a cut being the number of bytes left off at the end: from
  // 17 and cut 9 on 130 bytes give the window [17, 121).
  std::vector<size_t> froms, cuts;
};
// Up to 5 * 4 = 20 windows for one input, each of them run through the whole of kTwins.
const Windows kManyWindows = {{0, 1, 8, 17, 64}, {0, 1, 9, 16}};
// For inputs that already put their one odd byte at every place.
const Windows kFewWindows = {{0, 17}, {0, 9}};
// For inputs that already vary both the length and the odd byte's place, where more windows would
// mostly repeat shorter inputs at a high price.
const Windows kWhole = {{0}, {0}};

// Runs every twin check on those windows of bytes; the first difference
// fails the test with the kernel, the input's name and the arguments.
void ExpectTwinsAgree(const std::string& what, const std::string& bytes, const Windows& windows = kManyWindows) {
  const size_t n = bytes.size();
  for (const size_t from : windows.froms) {
    for (const size_t cut : windows.cuts) {
      // Keeps n - cut from falling below from or wrapping around: with 5 bytes, cut 9 would give a
      // huge end. The case from + cut == n passes and gives an empty window.
      if (from + cut > n) continue;
      for (const Twin& twin : kTwins) {
        const std::string difference = twin.check(bytes, from, n - cut);
        // ASSERT_EQ leaves only this function, and needs it to return void. The calling test goes
        // on unless it looks at HasFatalFailure itself, as the tests below do after each call.
        ASSERT_EQ("", difference) << twin.what << " on " << what << ": " << Hex(bytes);
      }
    }
  }
}

// One filler at every length the sixteen-, eight- and 64-byte steps meet.
TEST(ByteScanTwins, EveryLengthTo130) {
  // 'a' gives the kernels nothing to find, while CR, LF and '<' make each place a hit for some of
  // them. 0x80, 0xFF and 0 are the ends of the high and the low byte values.
  for (const char fill : {'a', '\r', '\n', '<', '\x80', '\xFF', '\0'}) {
    // 130 is two blocks of 64 and two bytes more, so full blocks as well as short rests are met.
    // Length 0 leaves only the window [0, 0).
    for (size_t length = 0; length <= 130; ++length) {
      ExpectTwinsAgree("fill " + Hex(std::string(1, fill)) + " length " + std::to_string(length),
                       std::string(length, fill));
      if (HasFatalFailure()) return;
    }
  }
}

// At every length, one byte a kernel looks for (or one beside it) at every
// place: the ends of each length meet every step of every kernel.
TEST(ByteScanTwins, OneOddByteAtEveryPlaceOfEveryLength) {
  // 0x7F and 0x80 stand on either side of the ASCII limit, the last byte AsciiOnly accepts and the
  // first it refuses.
  for (const char odd : {'\r', '\n', '<', '\x7F', '\x80', '\xFF'}) {
    for (size_t length = 1; length <= 130; ++length) {
      // Lengths 1 to 130 have 8515 places together, which makes 51090 inputs over the six odd
      // bytes; this is why they are run with kWhole.
      for (size_t at = 0; at < length; ++at) {
        std::string bytes(length, 'a');
        bytes[at] = odd;
        ExpectTwinsAgree("odd " + Hex(std::string(1, odd)) + " at " + std::to_string(at) + " length " +
                             std::to_string(length),
                         bytes, kWhole);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Each of the 256 byte values at every place of 130 bytes, among ASCII and
// among breaks; the values one below and above CR, LF, '<' and 0x80 are the
// ones a wrong compare would take for them.
TEST(ByteScanTwins, EveryByteValueAtEveryPlace) {
  for (const char fill : {'a', '\n'}) {
    // An int, because a one-byte counter could never reach 256 and the loop would not end. Where
    // value equals the fill, the input is simply uniform.
    for (int value = 0; value < 256; ++value) {
      for (size_t at = 0; at < 130; ++at) {
        std::string bytes(130, fill);
        bytes[at] = static_cast<char>(value);
        ExpectTwinsAgree("value " + std::to_string(value) + " at " + std::to_string(at), bytes, kFewWindows);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A CR LF, an LF CR and a lone CR across the edges of eight-, sixteen- and
// 64-byte blocks, at every length that holds them.
TEST(ByteScanTwins, BreakPairsAtBlockEdges) {
  struct Case { const char* what; std::string pair; };
  const Case cases[] = {
      {"CR LF", "\r\n"}, {"LF CR", "\n\r"}, {"CR CR", "\r\r"}, {"lone CR", "\ra"}, {"lone LF", "a\n"},
      {"'<' then high", "<\x80"},
  };
  for (const Case& c : cases) {
    for (const size_t edge : {size_t{8}, size_t{16}, size_t{32}, size_t{48}, size_t{64}, size_t{128}}) {
      for (const size_t length : {edge, edge + 1, edge + 2, size_t{130}}) {
        std::string bytes(length, 'x');
        // The pair's first byte becomes the last of a block and its second the first of the next:
        // for edge 64 they stand at 63 and 64.
        bytes.replace(edge - 1, 2, c.pair);
        // When length equals edge, the replace has only one byte left to take and puts in two, so
        // the string grows by one. Cutting it back leaves the first half of the pair as the very
        // last byte, such as a CR whose LF is gone.
        bytes.resize(length);
        ExpectTwinsAgree(std::string(c.what) + " at " + std::to_string(edge - 1) + " length " + std::to_string(length),
                         bytes);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Random bytes, mostly the ones the kernels look for, at random lengths.
TEST(ByteScanTwins, RandomBytes) {
  // The seed is fixed and the numbers are taken with %, not through a standard distribution, whose
  // results may differ between libraries; a failing round therefore comes back the same
  // everywhere.
  std::mt19937 random(22);
  const char common[] = {'\r', '\n', '<', 'a', ' ', '\x7F', '\x80', '\xFF'};
  for (int round = 0; round < 3000; ++round) {
    const size_t length = random() % 300;
    std::string bytes(length, '\0');
    for (char& byte : bytes) {
      const unsigned pick = random() % 16;
      // Of sixteen picks, eight give one common byte each, four a lower-case letter and four any
      // byte at all.
      byte = pick < 8 ? common[pick] : pick < 12 ? 'a' + static_cast<char>(random() % 26) : static_cast<char>(random());
    }
    ExpectTwinsAgree("round " + std::to_string(round), bytes);
    if (HasFatalFailure()) return;
  }
}

// ---------------------------------------------------------------------------
// What the plain twins compute

TEST(FindByteBreakPlain, Table) {
  // want is a place in bytes, not a distance from from, and equals end when there is no break.
  // 0x8A and 0x8D are LF and CR with the top bit set, which a compare that drops that bit would
  // take for breaks.
  struct Case { const char* what; std::string bytes; size_t from, end, want; };
  const Case cases[] = {
      {"LF",              "ab\ncd",  0, 5, 2},
      {"after the break", "ab\ncd",  3, 5, 5},
      {"CR first",        "\r\n",    0, 2, 0},
      {"LF of a CR LF",   "\r\n",    1, 2, 1},
      {"beyond end",      "ab\ncd",  0, 2, 2},
      {"empty range",     "ab\ncd",  4, 4, 4},
      {"other controls",  "\v\f\x8D\x8A\x0E", 0, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, FindByteBreakPlain(Data(c.bytes), c.from, c.end));
  }
}

// Bit 0 stands for the byte at at: in "a\rb\n" from 1 with count 2 only the CR and the b are
// covered, hence 0b01. The full 64 has its own rows because a limit made by shifting a 64-bit one
// by 64 would be undefined.
TEST(BreakMaskPlain, Table) {
  struct Case { const char* what; std::string bytes; size_t at, count; uint64_t want; };
  const Case cases[] = {
      {"CR and LF",      "a\rb\n",              0, 4,  0b1010},
      {"from at",        "a\rb\n",              1, 2,  0b01},
      {"none",           "abc",                 0, 3,  0},
      {"nothing asked",  "\n",                  0, 0,  0},
      {"all 64",         std::string(64, '\n'), 0, 64, ~uint64_t{0}},
      {"last of 64",     std::string(63, 'a') + "\r", 0, 64, uint64_t{1} << 63},
      {"high bytes",     "\x8A\x8D\x0A",        0, 3,  0b100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, BreakMaskPlain(Data(c.bytes), c.at, c.count));
  }
}

TEST(ByteMasksPlain, Table) {
  struct Case { const char* what; std::string bytes; uint64_t cr, lf; };
  const Case cases[] = {
      {"CR LF CR", "\r\n\r", 0b101, 0b010},
      {"LF only",  "a\n",    0,     0b10},
      {"empty",    "",       0,     0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from all ones shows a twin that only adds bits or leaves an output alone; the empty
    // input must still bring both down to 0.
    uint64_t cr = ~uint64_t{0}, lf = ~uint64_t{0};
    ByteMasksPlain(Data(c.bytes), c.bytes.size(), cr, lf);
    EXPECT_EQ(c.cr, cr);
    EXPECT_EQ(c.lf, lf);
  }
}

TEST(ForEachBreakPlain, EveryCrAndLfInOrder) {
  const std::string bytes = "a\r\nb\nc\r";
  std::vector<size_t> seen;
  ForEachBreakPlain(Data(bytes), 0, bytes.size(), [&](size_t at) { seen.push_back(at); });
  EXPECT_EQ((std::vector<size_t>{1, 2, 4, 6}), seen);
  seen.clear();
  // The window opens on the LF of the CR LF and closes before the last CR. The places are still
  // counted from the start of the data, so they are 2 and 4, not 0 and 2.
  ForEachBreakPlain(Data(bytes), 2, 5, [&](size_t at) { seen.push_back(at); });
  EXPECT_EQ((std::vector<size_t>{2, 4}), seen);
}

// A CR LF makes one end, at its CR, so "a\r\nb\r\n" gives 1 and 4; in "a\r\r\nb" the first CR is
// an end of its own and turns the flag false. Without any break the flag stays true.
TEST(ForEachLineEndPlain, EndsAndWhetherEveryBreakIsCrLf) {
  struct Case { std::string bytes; std::vector<size_t> ends; bool crLf; };
  const Case cases[] = {
      {"a\r\nb\r\n", {1, 4}, true},
      {"a\r\nb\n", {1, 4}, false},
      {"a\rb\r", {1, 3}, false},   // the first CR; the last has nothing after it
      {"a\r\r\nb", {1, 2}, false},
      {"\nb", {0}, false},
      {"ab", {}, true},
      {"", {}, true},
  };
  for (const Case& c : cases) {
    std::vector<size_t> ends;
    const bool crLf = ForEachLineEndPlain(Data(c.bytes), 0, c.bytes.size(), [&](size_t at) { ends.push_back(at); });
    EXPECT_EQ(c.ends, ends) << Hex(c.bytes);
    EXPECT_EQ(c.crLf, crLf) << Hex(c.bytes);
  }
}

TEST(CountBitsPlain, Table) {
  struct Case { uint64_t v; size_t want; };
  const Case cases[] = {{0, 0}, {0b1011, 3}, {0x8000000000000001ull, 2}, {~uint64_t{0}, 64}, {0xF0F0ull, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(c.want, CountBitsPlain(c.v));
    // The fast form is held to the same numbers, not only to its twin.
    EXPECT_EQ(c.want, CountBits(c.v));
  }
}

TEST(AsciiOnlyPlain, Table) {
  // The three zero bytes are built by count because a literal made of them would give an empty
  // string. "\xFF" "ab" is split because a hex escape would take the a and b as further digits.
  struct Case { const char* what; std::string bytes; bool want; };
  const Case cases[] = {
      {"empty",       "",                true},
      {"a line",      "M80 X1.5",        true},
      {"DEL",         "\x7F",            true},
      {"U+0000",      std::string(3, '\0'), true},
      {"0x80 last",   "ab\x80",          false},
      {"0xFF first",  "\xFF" "ab",       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, AsciiOnlyPlain(c.bytes));
  }
}

// The run is widened in whole groups of eight: ten ASCII bytes give 8, seven give 0, and a high
// byte at 3 gives 0 although three ASCII bytes stand before it. The caller has to handle the rest.
TEST(WidenAsciiRunPlain, Table) {
  struct Case { const char* what; std::string bytes; size_t want; };
  const Case cases[] = {
      {"ten ASCII",           "abcdefghij",              8},
      {"sixteen ASCII",       "abcdefghijklmnop",        16},
      {"high byte at 3",      "abc\x80" "efghijklmnop",  0},
      {"high byte at 9",      "abcdefghi\xE9" "klmnop",  8},
      {"seven",               "abcdefg",                 0},
      {"empty",               "",                        0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string out(c.bytes.size(), u'-');
    ASSERT_EQ(c.want, WidenAsciiRunPlain(Data(c.bytes), c.bytes.size(), out.data()));
    for (size_t k = 0; k < out.size(); ++k) {
      // Units from want on must still hold the '-' they started with, so nothing is written beyond
      // the count returned.
      EXPECT_EQ(k < c.want ? static_cast<char16_t>(c.bytes[k]) : u'-', out[k]) << k;
    }
  }
}

TEST(ForEachBytePlain, ReportsInOrderUntilLookSaysStop) {
  struct Case { const char* what; std::string bytes; size_t stopAfter; std::vector<size_t> want; };
  const Case cases[] = {
      {"every one",     "a<b<c",   SIZE_MAX, {1, 3}},
      {"stop at once",  "a<b<c",   1,        {1}},
      {"none",          "abc",     SIZE_MAX, {}},
      {"first and last", "<ab<",   SIZE_MAX, {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, Reported([&](auto look) { ForEachBytePlain(c.bytes, '<', look); }, c.stopAfter));
  }
}

// In "a<b\r<" the '<' at 4 stands behind the break at 3 and is not reported. Without a break the
// answer is end, and each '<' up to it is seen.
TEST(FindByteBreakSeeingPlain, SeesTheByteBeforeTheBreakOnly) {
  struct Case { const char* what; std::string bytes; size_t want; std::vector<size_t> seen; };
  const Case cases[] = {
      {"one before a CR",   "a<b\r<",  3, {1}},
      {"two, no break",     "<<",      2, {0, 1}},
      {"break first",       "\n<",     0, {}},
      {"LF after the byte", "x<\n",    2, {1}},
      {"empty",             "",        0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<size_t> seen;
    EXPECT_EQ(c.want, FindByteBreakSeeingPlain(Data(c.bytes), 0, c.bytes.size(), '<',
                                               [&](size_t at) { seen.push_back(at); }));
    EXPECT_EQ(c.seen, seen);
  }
}

// Places are byte offsets, though the search goes by units of two. The bytes 0D 0A read little
// endian are the one unit U+0A0D, no break, so the LF is found at 2; big endian, the same four
// bytes hold none and the answer is end, 4.
TEST(FindUnitBreak, Table) {
  struct Case { const char* what; std::vector<unsigned char> bytes; size_t from; bool bigEndian; size_t want; };
  const Case cases[] = {
      {"LF after U+0A0D",      {0x0D, 0x0A, 0x0A, 0x00}, 0, false, 2},
      {"no break big endian",  {0x0D, 0x0A, 0x0A, 0x00}, 0, true,  4},
      {"CR big endian",        {0x00, 0x41, 0x00, 0x0D}, 0, true,  2},
      {"from the break",       {0x0A, 0x00, 0x41, 0x00}, 0, false, 0},
      {"after the break",      {0x0A, 0x00, 0x41, 0x00}, 2, false, 4},
      {"empty",                {},                       0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, FindUnitBreak(c.bytes.data(), c.from, c.bytes.size(), c.bigEndian));
  }
}

TEST(Utf16At, BothByteOrders) {
  // Offset 2 is the second unit, as offsets count bytes. AC 20 reads as 0x20AC with the low byte
  // first and as 0xAC20 with the high byte first.
  const unsigned char bytes[] = {0x41, 0x00, 0xAC, 0x20};
  EXPECT_EQ(u'A', Utf16At(bytes, 0, false));
  EXPECT_EQ(char16_t{0x4100}, Utf16At(bytes, 0, true));
  EXPECT_EQ(char16_t{0x20AC}, Utf16At(bytes, 2, false));
  EXPECT_EQ(char16_t{0xAC20}, Utf16At(bytes, 2, true));
}

}  // namespace
