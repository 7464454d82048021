// The separation of one NC file into its programs: the walk over the input
// and the naming of the part files, apart from where they are written.
#pragma once

#include <cstdint>
#include <functional>

#include "line_window.h"
#include "string_list.h"
#include "text.h"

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

// Stores one finished program (the part list as it stands) under partName,
// a bare file name that the caller places in the output folder.
using SavePart = std::function<void(const TStringList& partList, const Text& partName)>;

// SeparatePrograms(input, partList, firstName, numberLength, savePart, window)
//
// Walks the input's lines once, in order, and hands every finished program
// to savePart. partList holds one empty line on entry and again after every
// line that contains "M30".
//
//   blank line (only U+0000..U+0020)    skipped, copied nowhere
//   any other line                      appended to partList unchanged
//   first character P or p              program number = ParseInt32 of the
//                                       numberLength characters after it, or
//                                       the files written so far when that
//                                       does not convert
//   "M30" anywhere (case-sensitive)     partList saved when it holds 3 lines
//                                       or more, then cleared to one empty
//                                       line
//   lines after the last "M30" line     never saved
//
// The first saved program is named firstName, every later one "P" followed
// by PartNumberText(program number, numberLength). The program number starts
// at 1 and carries over to the next program when that has no "P" line of its
// own, so its part can replace an earlier one of the same name.
//
// window: the lines whose marks are read at a time (LineWindow); it changes
// only the speed and the memory taken.
//
// Returns the number of programs saved. Whatever savePart raises passes
// through; the programs saved before it stay saved.
int32_t SeparatePrograms(const TStringList& input, TStringList& partList, const Text& firstName,
                         int32_t numberLength, const SavePart& savePart, int32_t window = kLineWindow);
