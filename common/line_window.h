// LineWindow: the classes of a document's lines, read ahead a window at a
// time, for rules that walk the lines once in order and look for ASCII only.
//
// A rule hands over a classify function from a line's ASCII bytes
// (TStringList::GetAscii) to a small value, and then asks for the class of
// each line in turn. The window reads the classes of the next window lines
// in one TStringList::ScanAscii, so a line costs one call of classify and a
// byte or so of memory, and the rule's loop stays free of the document's
// calls.
//
// The rule may remove lines as it goes, as long as it removes them at the
// line it asked for last (or above it) and says so with Removed(): the line
// that moves up is then found at its old place in the window.
//
// A window of splitFrom lines or more is read in two halves at once, the
// later one on a second thread, both through a TStringList::Reader, which
// only reads; the rule's thread waits for both before it goes on, so the
// document does not change meanwhile. classify must be a plain function of
// the line (it may run on two threads, in any order). Gain: korbel on a
// 512 MB program file, warm, 0.58 s against 0.68 s; with another process
// keeping a core busy, within the runs' spread (0.67 to 0.70 s against 0.67
// to 0.77 s). The sizes, kLineWindow and kSplitWindow, are in tuning.h.
//
//   lines ‹%›, ‹M80›, ‹M81›, ‹X1›; window 2, classify "is M81"
//     At(0)  ->  no     reads lines 0 and 1
//     At(1)  ->  no
//     (line 1 deleted), Removed()
//     At(1)  ->  yes    ‹M81›, which was line 2: reads lines 1 and 2 anew
//     At(2)  ->  no     ‹X1›, in that window
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tuning.h"

// Document: TStringList or a class with the same Count, ScanAscii and
// MakeReader.
// Classify: a function from std::string_view to a small value; a lambda
// keeps the call inline in the loop over each batch of lines.
template <typename Document, typename Classify>
class LineWindow {
 public:
  using Class = std::invoke_result_t<Classify&, std::string_view>;

  // window: lines read at a time, at least 1; tests make it and splitFrom
  // small so that a few lines cross several windows, each read in halves.
  LineWindow(const Document& document, Classify classify, int32_t window = kLineWindow,
             int32_t splitFrom = kSplitWindow)
      : document_(document),
        classify_(std::move(classify)),
        size_(std::max(1, std::min(window, document.Count()))),
        splitFrom_(std::max(2, splitFrom)),
        classes_(std::make_unique_for_overwrite<Class[]>(static_cast<size_t>(size_))) {}

  // The class of the line now at index, 0..Count()-1; index is never below
  // the one asked for before. Raises what ScanAscii raises.
  Class At(int32_t index) {
    int32_t at = index + removed_ - first_;
    if (at >= lines_) at = ReadFrom(index);
    return classes_[static_cast<size_t>(at)];
  }

  // The document lost the line at the index asked for last, or one above it.
  void Removed() { ++removed_; }

 private:
  // Reads the window that starts at index; returns index's place in it.
  int32_t ReadFrom(int32_t index) {
    first_ = index;
    lines_ = std::min(size_, document_.Count() - index);
    removed_ = 0;
    auto classify = [this](int32_t first, const std::string_view* lines, int32_t count) {
      Class* const to = &classes_[static_cast<size_t>(first - first_)];
      for (int32_t k = 0; k < count; ++k) to[k] = classify_(lines[k]);
    };
    const int32_t end = index + lines_;
    if (lines_ < splitFrom_) {
      document_.ScanAscii(index, end, classify);
      return 0;
    }
    const auto& reader = document_.MakeReader();
    const int32_t middle = index + lines_ / 2;
    std::exception_ptr failure;
    std::thread later([&] {
      try {
        reader.ScanAscii(middle, end, classify);
      } catch (...) {
        failure = std::current_exception();
      }
    });
    try {
      reader.ScanAscii(index, middle, classify);
    } catch (...) {
      later.join();
      throw;
    }
    later.join();
    if (failure) std::rethrow_exception(failure);
    return 0;
  }

  const Document& document_;
  Classify classify_;
  const int32_t size_;
  const int32_t splitFrom_;
  const std::unique_ptr<Class[]> classes_;
  int32_t first_ = 0;    // the line the window starts at, when it was read
  int32_t lines_ = 0;    // lines in the window
  int32_t removed_ = 0;  // lines removed since the window was read
};
