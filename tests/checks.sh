# Checks the shell tests share; sourced. Each failed check is reported and
# counted, and the test ends with exit 1 after all of them ran (end_checks).
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect WHAT ACTUAL EXPECTED
expect() {
  [ "$2" = "$3" ] || fail "$1: '$2', expected '$3'"
}
# same_bytes WHAT FILE EXPECTED_FILE
same_bytes() {
  cmp -s "$2" "$3" || fail "$1: $2 does not hold the bytes of $3"
}
end_checks() {
  [ "$failures" -eq 0 ] || exit 1
}
