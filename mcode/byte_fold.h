// The M80 fold over a file's bytes: FoldM80Lines (fold.h) and the save of
// its lines in one pass, for a file whose lines are their ASCII bytes
// (FileRewrite::AsBytes, file_rewrite.h).
#pragma once

#include <string_view>

#include "file_rewrite.h"

// FoldM80Bytes(content, out)
//
// Puts into out the bytes a save of the content's lines after
// FoldM80Lines would write after the mark: each line that stays as its
// bytes, a folded one as "M104 M180", each followed by CR LF. The lines are
// the load's: a CR, an LF or a CR LF ends one, and a break at the very end
// starts no further line.
//
//   "%\r\nM104\r\nX1\r\nM80\r\nM81\r\nY2"  ->  "%\r\nM104 M180\r\nX1\r\nY2\r\n"
//   "%\nM104\rM80\n"                       ->  "%\r\nM104 M180\r\n"
//   ""                                     ->  ""
//
// One scan finds each line's end and what it reads together. Everything
// above the oldest "M104" that a later "M80" may still fold is final and goes
// out at once; from that line on, out gets the lines when no "M104" waits any
// more, or at the end. Meanwhile the lines the fold changes are kept as a
// byte or so each (where they start, as the step from the one before, and
// what became of them), so the memory beside the content is small even when
// every line waits. Raises what out raises.
void FoldM80Bytes(std::string_view content, FileRewrite::Out& out);
