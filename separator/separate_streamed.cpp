// The streamed walk of SeparateStreamed (separate.h): the lines of each
// buffer full of the input, a part handed over as soon as its program ends.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "byte_scan.h"
#include "line_document/line_breaks.h"
#include "platform.h"
#include "separate.h"
#include "word_scan.h"

namespace {

using line_document::Codec;

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// Where the next program-end word stands: each word's next place is found
// by one search through the bytes and kept until the walk passes it, so
// every byte is searched once per word whatever the lines are.
class EndWords {
 public:
  EndWords() { std::fill(std::begin(found_), std::end(found_), kNone); }

  // The first place at or after from where a word starts in [from, limit),
  // else limit. The bytes before limit stay as they are between calls, but
  // for Shift.
  size_t Next(const unsigned char* data, size_t from, size_t limit) {
    size_t first = limit;
    for (size_t w = 0; w < std::size(kProgramEnds); ++w) {
      const std::string_view word = kProgramEnds[w];
      if (found_[w] != kNone && found_[w] < from) {
        found_[w] = kNone;
        searched_[w] = from;
      }
      if (found_[w] == kNone && searched_[w] < limit) {
        // A word that began in the last bytes searched was not whole there.
        const size_t start = std::max(from, searched_[w] - std::min(searched_[w], word.size() - 1));
        const size_t at = word_scan::FindWord(data, start, limit, word);
        found_[w] = at == limit ? kNone : at;
        searched_[w] = limit;
      }
      if (found_[w] != kNone) first = std::min(first, found_[w]);
    }
    return first;
  }

  // The bytes moved down by `by`.
  void Shift(size_t by) {
    for (size_t w = 0; w < std::size(kProgramEnds); ++w) {
      if (found_[w] == kNone) {
        searched_[w] -= std::min(searched_[w], by);
      } else if (found_[w] < by) {
        // Passed already; what follows it is not searched yet.
        found_[w] = kNone;
        searched_[w] = 0;
      } else {
        found_[w] -= by;
      }
    }
  }

 private:
  // Each word's first place from where the walk stands, or kNone when it
  // is in none of the bytes before searched_.
  size_t found_[std::size(kProgramEnds)];
  size_t searched_[std::size(kProgramEnds)] = {};
};

// One separation: the program being walked, as the part file's bytes so
// far (assembled_) and a stretch of the input's own bytes after them
// (run_), lines that each end in CR LF and copy as they are.
class StreamedWalk {
 public:
  StreamedWalk(StreamedInput& input, const Text& firstName, int32_t numberLength, PartSink& sink, size_t addFrom)
      : input_(input), codec_(input.GetCodec()),
        target_(line_document::CodecOf(line_document::Encoding::Ansi, platform::AnsiCodePage())),
        copies_(codec_.keepsBytes && line_document::SameCodec(codec_, target_)),
        asciiBytes_(codec_.asciiAsItIs && codec_.unitBytes == 1), firstName_(firstName),
        numberLength_(numberLength), sink_(sink), addFrom_(addFrom) {
    head_.append(target_.mark).append(target_.lineBreak);  // the part list's empty first line
  }

  int32_t Run() {
    size_t at = input_.ContentStart();
    for (;;) {
      const unsigned char* data = input_.Data();
      const size_t ready = input_.Ready();
      const bool atEnd = input_.AtEnd();
      // Ready() ends after a break, and the break may be a CR whose LF
      // comes in the next piece: the line it ends waits for that, unless
      // nothing more comes.
      const size_t unit = codec_.unitBytes;
      const size_t limit = atEnd || input_.Undecodable() ? ready : ready - std::min(ready, unit);
      if (unit != 1) {
        at = UnitLines(data, at, limit, ready);
      } else {
        at = copies_ && asciiBytes_ ? PlainLines(data, at, limit, ready) : ByteLines(data, at, limit, ready);
      }
      // The last line may have no break.
      if (atEnd && at < ready) {
        Line(data, at, ready, ready, limit);
        at = ready;
      }
      if (atEnd) {
        // The lines after the last program's end are never saved.
        if (adding_) sink_.Drop();
        return filesWritten_;
      }
      if (adding_ || assembled_.size() + (runEnd_ - runStart_) >= addFrom_) Add();
      const size_t keep = runStart_ != runEnd_ ? runStart_ : at;
      input_.ReadMore(keep);
      at -= keep;
      runStart_ -= std::min(runStart_, keep);
      runEnd_ -= std::min(runEnd_, keep);
      words_.Shift(keep);
    }
  }

 private:
  // The lines of one-byte units in [at, limit) that end in a break there,
  // their breaks a mask of 64 bytes at a time (byte_scan.h); returns where
  // the first line not walked starts.
  size_t ByteLines(const unsigned char* data, size_t at, size_t limit, size_t ready) {
    size_t lineStart = at;
    byte_scan::ForEachBreak(data, at, limit, [&](size_t found) {
      if (found < lineStart) return;  // the LF of a CR LF
      const size_t after = line_document::AfterBreakAt<line_document::ByteUnits>(data, found, ready);
      Line(data, lineStart, found, after, limit);
      lineStart = after;
    });
    return lineStart;
  }

  // ByteLines where the part copies the input's bytes: the lines that need
  // no look of their own (SkipPlainLines: a CR LF, no blank or number
  // letter first, no word in them) join the run a stretch at a time, up to
  // the next word; the line there, or the one that stopped the skip, is
  // walked as ByteLines walks it. A break other than CR LF leaves the rest
  // to ByteLines, whose lines then copy one by one anyway.
  size_t PlainLines(const unsigned char* data, size_t at, size_t limit, size_t ready) {
    constexpr char kLetter = kNumberLetter.Bytes()[0];
    while (at < limit) {
      const size_t word = words_.Next(data, at, limit);
      size_t lines = 0;
      const size_t plainEnd = word_scan::SkipPlainLines(data, at, word, kLetter, lines);
      if (plainEnd > at) {
        if (runStart_ == runEnd_ || runEnd_ != at) {
          EndRun();
          runStart_ = at;
        }
        runEnd_ = plainEnd;
        keptLines_ += static_cast<int64_t>(lines);
        at = plainEnd;
      }
      const size_t found = byte_scan::FindByteBreak(data, at, limit);
      if (found == limit) return at;
      const size_t after = line_document::AfterBreakAt<line_document::ByteUnits>(data, found, ready);
      Line(data, at, found, after, limit);
      at = after;
      if (after - found != 2 || data[found] != '\r') return ByteLines(data, at, limit, ready);
    }
    return at;
  }

  // The same for wider units, through the codec.
  size_t UnitLines(const unsigned char* data, size_t at, size_t limit, size_t ready) {
    while (at < limit) {
      const size_t lineEnd = codec_.lineEnd(data, at, limit);
      if (lineEnd == limit) return at;
      const size_t after = codec_.afterBreak(data, lineEnd, ready);
      Line(data, at, lineEnd, after, limit);
      at = after;
    }
    return at;
  }

  // The line [start, end), its break up to after; the words are looked for
  // up to limit.
  void Line(const unsigned char* data, size_t start, size_t end, size_t after, size_t limit) {
    bool ends = false;
    if (asciiBytes_) {
      const std::string_view bytes(reinterpret_cast<const char*>(data + start), end - start);
      if ((bytes.empty() || data[start] <= 0x20) && TrimmedAscii(bytes).empty()) return EndRun();
      if (NumbersProgram(bytes)) Number(data, start, end);
      ends = words_.Next(data, start, limit) < end;
      Keep(data, start, end, after);
    } else {
      text_.clear();
      codec_.decode(codec_, reinterpret_cast<const char*>(data + start), end - start, text_);
      if (TrimBlanks(text_).empty()) return EndRun();
      if (NumbersProgram(TextView(text_))) programNumber_ = ProgramNumber(text_, numberLength_, filesWritten_);
      ends = EndsProgram(TextView(text_));
      EndRun();
      Encode(text_);
    }
    ++keptLines_;
    if (ends) EndProgram();
  }

  void Number(const unsigned char* data, size_t start, size_t end) {
    text_.clear();
    codec_.decode(codec_, reinterpret_cast<const char*>(data + start), end - start, text_);
    programNumber_ = ProgramNumber(text_, numberLength_, filesWritten_);
  }

  // A kept line of one-byte units: into the run when it follows it and ends
  // in CR LF, as it is.
  void Keep(const unsigned char* data, size_t start, size_t end, size_t after) {
    if (!copies_) {
      EndRun();
      text_.clear();
      codec_.decode(codec_, reinterpret_cast<const char*>(data + start), end - start, text_);
      Encode(text_);
      return;
    }
    if (after - end == 2 && data[end] == '\r') {
      if (runStart_ == runEnd_ || runEnd_ != start) {
        EndRun();
        runStart_ = start;
      }
      runEnd_ = after;
      return;
    }
    EndRun();
    assembled_.append(reinterpret_cast<const char*>(data + start), end - start).append(target_.lineBreak);
  }

  void Encode(const Text& text) {
    const size_t used = assembled_.size();
    assembled_.resize(used + text.size() * target_.mostBytesPerUnit);
    char* const end = target_.encode(target_, text.data(), text.size(), assembled_.data() + used);
    assembled_.resize(static_cast<size_t>(end - assembled_.data()));
    assembled_.append(target_.lineBreak);
  }

  // The run goes into the assembled bytes: a skipped line or another kind
  // of line comes between it and what follows.
  void EndRun() {
    if (runStart_ == runEnd_) return;
    assembled_.append(reinterpret_cast<const char*>(input_.Data() + runStart_), runEnd_ - runStart_);
    runStart_ = runEnd_ = 0;
  }

  // The program's bytes so far to the sink, where it takes them: from then
  // on they are not held.
  void Add() {
    const std::string_view pieces[] = {adding_ ? std::string_view() : head_, assembled_, RunBytes()};
    if (!sink_.Add(pieces)) {
      addFrom_ = std::numeric_limits<size_t>::max();  // it takes none
      return;
    }
    adding_ = true;
    assembled_.clear();
    runStart_ = runEnd_ = 0;
  }

  std::string_view RunBytes() const {
    return {reinterpret_cast<const char*>(input_.Data() + runStart_), runEnd_ - runStart_};
  }

  void EndProgram() {
    // The leading empty line and the program end's line alone make no program.
    if (keptLines_ >= 2) {
      const std::string_view pieces[] = {adding_ ? std::string_view() : head_, assembled_, RunBytes()};
      adding_ = false;
      sink_.Save(pieces, NameOfPart(filesWritten_, programNumber_, numberLength_, firstName_));
      ++filesWritten_;
    } else if (adding_) {
      adding_ = false;
      sink_.Drop();
    }
    keptLines_ = 0;
    assembled_.clear();
    runStart_ = runEnd_ = 0;
  }

  StreamedInput& input_;
  const Codec codec_;
  const Codec target_;   // the part list's: the ANSI code page's
  const bool copies_;     // the input's bytes are the part's
  const bool asciiBytes_;  // the rules may read the input's bytes
  const Text& firstName_;
  const int32_t numberLength_;
  PartSink& sink_;
  size_t addFrom_;      // the program's bytes go to the sink from this many on
  bool adding_ = false;  // the sink took the first bytes of the program
  EndWords words_;
  std::string head_;
  std::string assembled_;
  size_t runStart_ = 0;
  size_t runEnd_ = 0;
  int64_t keptLines_ = 0;
  int32_t programNumber_ = 1;
  int32_t filesWritten_ = 0;
  Text text_;
};

}  // namespace

int32_t SeparateStreamed(StreamedInput& input, const Text& firstName, int32_t numberLength, PartSink& sink,
                         size_t addFrom) {
  return StreamedWalk(input, firstName, numberLength, sink, addFrom).Run();
}

int32_t SeparateStreamed(StreamedInput& input, const Text& firstName, int32_t numberLength,
                         const SavePartBytes& savePart) {
  struct Saves : PartSink {
    explicit Saves(const SavePartBytes& save) : save_(save) {}
    void Save(PartPieces pieces, const Text& partName) override { save_(pieces, partName); }
    const SavePartBytes& save_;
  } saves(savePart);
  return SeparateStreamed(input, firstName, numberLength, saves, std::numeric_limits<size_t>::max());
}
