// SplitCommandLine(commandLine)
//
// Cuts a Windows command-line text into words: blanks and control characters
// separate words, a pair of double quotes at a word's start is skipped, a
// double quote starts a run taken whole up to the next double quote, a
// backslash is an ordinary character. Word 0 is the program as the caller
// wrote it. A lone double quote at the very end gives a last, empty word.
//
//   korbel·"D:\my·nc\A.NC"   ->  korbel, D:\my·nc\A.NC
//   korbel·"A"B              ->  korbel, AB
//   korbel·""·A.NC           ->  korbel, A.NC
//
// Pure text; never fails.
#pragma once

#include <vector>

#include "text.h"

std::vector<Text> SplitCommandLine(TextView commandLine);
