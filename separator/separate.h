// The separation of one NC file into its programs: the walk over the input
// and the naming of the part files, apart from where they are written.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "ascii_word.h"
#include "streamed_input.h"
#include "string_list.h"
#include "text.h"

// The words of a program, for the fast walk and the line-by-line one alike.

// The words that end a program: a line that holds one of them anywhere, in
// capitals, ends it. A new word is one more line here.
inline constexpr std::string_view kProgramEnds[] = {
    "M30",
};
// A line whose very first character is this letter, in either case, gives
// the program its number; a later program's part is named after it.
inline constexpr AsciiWord kNumberLetter("P");
static_assert(kNumberLetter.Size() == 1 && kNumberLetter.Bytes()[0] >= 'A' && kNumberLetter.Bytes()[0] <= 'Z');

// EndsProgram(line)
//
// Whether a word of kProgramEnds stands anywhere in line, case-sensitive;
// the line as its text or as its ASCII bytes (TStringList::GetAscii), alike.
//
//   ‹M30›, ‹N10·M30·X›, ‹M300›, ‹(M30)›  ->  yes
//   ‹m30›, ‹M3·0›, ‹›                    ->  no
bool EndsProgram(TextView line);
bool EndsProgram(std::string_view line);

// NumbersProgram(line)
//
// Whether line's first character is kNumberLetter in either case; a blank in
// front of it counts as the first character.
//
//   ‹P12›, ‹p7›, ‹P›         ->  yes
//   ‹·P12›, ‹⇥P12›, ‹›, ‹X›  ->  no
template <typename Unit>
bool NumbersProgram(std::basic_string_view<Unit> line) {
  constexpr Unit kUpper = static_cast<Unit>(kNumberLetter.Bytes()[0]);
  return !line.empty() && (line[0] == kUpper || line[0] == static_cast<Unit>(kUpper | 0x20));
}

// ProgramNumber(line, numberLength, filesWritten)
//
// The number a line that NumbersProgram gives its program: ParseInt32 of the
// numberLength characters after its first one, or filesWritten when they do
// not convert (or numberLength is 0 or less).
//
//   ‹P12›, 6        ->  12
//   ‹P1234567›, 6   ->  123456
//   ‹P··12›, 6      ->  12
//   ‹P$FFFFF›, 6    ->  1048575
//   ‹P12·(TOOL)›, 6, 2 files  ->  2
//   ‹P12›, 0, 2 files         ->  2
//
// Never fails.
int32_t ProgramNumber(TextView line, int32_t numberLength, int32_t filesWritten);

// PartNumberText(programNumber, numberLength)
//
// The decimal text of programNumber brought to exactly numberLength
// characters: zeros in front when it is shorter, its first numberLength
// characters when it is longer. A minus sign counts as a character and stays
// where it is.
//
//   12,       6   ->  000012
//   1048575,  6   ->  104857
//   -5,       6   ->  0000-5
//   123456,   6   ->  123456
//   12,       0   ->  (empty)
//   12,      -3   ->  (empty)
//
// Never fails.
Text PartNumberText(int32_t programNumber, int32_t numberLength);

// The most characters a file name (one part of a path) has on any file
// system the tools run on: 255 (bytes on ext4, XFS, Btrfs and tmpfs, UTF-16
// units on NTFS and FAT's long names; a part name is ASCII, so both count
// alike). A longer name can be created nowhere; limits on the whole path are
// left to the save.
inline constexpr int32_t kLongestNamePart = 255;

// PartName(programNumber, numberLength)
//
// A later program's file name: "P" followed by PartNumberText. A name longer
// than kLongestNamePart is not built in full (numberLength may be 2^31 - 1):
// only its first kLongestNamePart + 1 characters, enough for the caller to
// see that no file system takes it.
//
//   12,  6           ->  P000012
//   12,  255         ->  P, 253 zeros, 12   (256 characters: the whole name)
//   12,  2147483647  ->  P, 255 zeros       (its first 256 characters)
//
// Never fails.
Text PartName(int32_t programNumber, int32_t numberLength);

// NameOfPart(filesWritten, programNumber, numberLength, firstName)
//
// The name of the part saved after filesWritten others: the first keeps
// firstName (the input's), every later one is PartName(programNumber,
// numberLength).
//
//   0, 12, 6, JOB12.NC  ->  JOB12.NC
//   1, 12, 6, JOB12.NC  ->  P000012
//
// Never fails.
Text NameOfPart(int32_t filesWritten, int32_t programNumber, int32_t numberLength, const Text& firstName);

// Stores one finished program (the part list as it stands) under partName,
// a bare file name that the caller places in the output folder.
using SavePart = std::function<void(const TStringList& partList, const Text& partName)>;

// SeparateProgramsLineByLine(input, partList, firstName, numberLength, savePart)
//
// Walks the input's lines once, in order, and hands every finished program
// to savePart. partList holds one empty line on entry and again after every
// line that contains "M30".
//
//   blank line (only U+0000..U+0020)    skipped, copied nowhere
//   any other line                      appended to partList unchanged
//   NumbersProgram (P or p first)       program number = ProgramNumber of it
//   EndsProgram ("M30" anywhere)        partList saved when it holds 3 lines
//                                       or more, then cleared to one empty
//                                       line
//   lines after the last "M30" line     never saved
//
// A part is saved under NameOfPart: the first as firstName, every later one
// as PartName(program number, numberLength). The program number starts at 1
// and carries over to the next program when that has no "P" line of its own,
// so its part can replace an earlier one of the same name.
//
// Written the plain way: every line read as text and appended as a copy,
// the rules asked of each in turn; the reference SeparateStreamed is
// checked against. Returns the number of programs saved. Whatever savePart
// raises passes through; the programs saved before it stay saved.
int32_t SeparateProgramsLineByLine(const TStringList& input, TStringList& partList, const Text& firstName,
                                   int32_t numberLength, const SavePart& savePart);

// A finished program's bytes as its part file holds them, in pieces to be
// written one after the other; valid only during the call they are given to.
using PartPieces = std::span<const std::string_view>;
using SavePartBytes = std::function<void(PartPieces pieces, const Text& partName)>;

// Where the streamed walk hands its parts: each whole to Save, or, where
// the sink takes them, a large one in pieces as it is read.
class PartSink {
 public:
  virtual ~PartSink() = default;
  // A finished part: its bytes after those Add took of it.
  virtual void Save(PartPieces pieces, const Text& partName) = 0;
  // The first bytes of the part being walked, before the rest that Save
  // gives; false when the sink takes none (the walk then holds them).
  virtual bool Add(PartPieces) { return false; }
  // The part Add took bytes of makes no part after all: they go.
  virtual void Drop() {}
};

// SeparateStreamed(input, firstName, numberLength, savePart)
//
// SeparateProgramsLineByLine over a file read a piece at a time: the same
// parts, names and count, each handed over as the bytes SaveToFile writes
// for that part list (ANSI code page, CR LF), as soon as its program ends.
// The program ends are found by one search through the bytes, and a
// program whose lines each end in CR LF goes out as the stretch of the
// input it is, never copied; only a line that starts with "P" is read as
// text. Input in UTF-16, or in an ANSI code page whose ASCII is not its
// bytes, is read line by line as text.
//
// Memory: the lines of the program being walked and a piece.
// Failures: those of the reads (StreamedInput) and of savePart pass
// through; the programs saved before them stay saved.
int32_t SeparateStreamed(StreamedInput& input, const Text& firstName, int32_t numberLength,
                         const SavePartBytes& savePart);

// SeparateStreamed(input, firstName, numberLength, sink, addFrom)
//
// The same walk into a PartSink: once the program being walked holds
// addFrom bytes or more, they go to sink.Add after each piece read instead
// of being held, and its end gives Save the rest; a program that makes no
// part after all (its end's line alone, or no end before the input's) is
// dropped. The parts' bytes, names and count are those above.
//
// Memory: a piece and at most addFrom bytes of the program, where the sink
// takes them; else as above.
int32_t SeparateStreamed(StreamedInput& input, const Text& firstName, int32_t numberLength, PartSink& sink,
                         size_t addFrom);
