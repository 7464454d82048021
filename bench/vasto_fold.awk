# vasto's fold as an awk script, the benchmark's peer for vasto:
#
#   awk -f bench/vasto_fold.awk FILE FILE > FILE.new && mv FILE.new FILE
#
# It reads FILE twice. The first pass finds what changes: every line that
# reads "M80" (blanks around it do not count) is folded into the nearest line
# above it that still reads "M104", which becomes "M104 M180"; the M80 line
# goes, and so does an "M81" line right after it. The first line is never
# looked at, and the line that follows a removed one is not looked at for
# "M80" (it may still be an M104 for a later M80). The second pass writes
# every line with CR LF after it, changed lines as the first pass decided.
#
# Files with LF or CR LF line ends, in a single-byte encoding or UTF-8
# without a byte-order mark; a lone CR does not end a line here and a NUL
# byte is not a blank. For anything else vasto's output differs.
BEGIN {
  RS = "\r?\n"
  ORS = "\r\n"
  blank = "[" sprintf("%c", 1) "- ]*"
  reads_m80 = "^" blank "M80" blank "$"
  reads_m81 = "^" blank "M81" blank "$"
  reads_m104 = "^" blank "M104" blank "$"
  open_m104 = 0   # M104 lines not folded into yet: line numbers on a stack
  skip = 0        # the line after a removed one is not looked at for M80
}

# First pass.
FNR == NR {
  if (skip) {
    skip = 0
    if (removed_m80 == FNR - 1 && $0 ~ reads_m81) {
      removed[FNR] = 1
      skip = 1
      next
    }
  } else if (FNR > 1 && $0 ~ reads_m80 && open_m104 > 0) {
    folded[stack[open_m104--]] = 1
    removed[FNR] = 1
    removed_m80 = FNR
    skip = 1
    next
  }
  if (FNR > 1 && $0 ~ reads_m104) stack[++open_m104] = FNR
  next
}

# Second pass.
FNR in folded { print "M104 M180"; next }
!(FNR in removed) { print }
