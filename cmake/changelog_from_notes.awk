# The Debian changelog from the English release notes
# (packaging/release-notes/en.txt), newest release first as there:
#
#   NC tools 1.0.0, 2027-01-03        nctools (1.0.0) unstable; urgency=medium
#                                 ->
#   - One item, and its               * One item, and its
#     next line                         next line
#
#                                    -- MAINTAINER  Sun, 03 Jan 2027 12:00:00 +0000
#
#   awk -v maintainer='NAME <ADDRESS>' -f changelog_from_notes.awk en.txt
# Each release is dated at noon UTC of its day.
function trailer() {
  if (version == "") return
  command = "LC_ALL=C date -u -d '" date " 12:00' '+%a, %d %b %Y %H:%M:%S +0000'"
  command | getline stamp
  close(command)
  print ""
  print " -- " maintainer "  " stamp
}
/^NC tools [0-9]/ {
  trailer()
  if (version != "") print ""
  version = $3
  sub(/,$/, "", version)
  date = $4
  print "nctools (" version ") unstable; urgency=medium"
  print ""
  next
}
/^- / { print "  * " substr($0, 3); next }
/^  / { print "    " substr($0, 3); next }
END { trailer() }
