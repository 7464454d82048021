#!/usr/bin/env bash
# The Debian package as a user gets it: CPack builds it from the build
# folder, dpkg -x unpacks it into a scratch root, and each program runs from
# there on a small file, with its settings file beside it. Then the same
# programs through cmake --install into a prefix.
#
#   tests/package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nctools_package_XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# No display: a message goes to standard error, where it is checked.
unset DISPLAY WAYLAND_DISPLAY

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# expect_bytes WHAT FILE FORMAT [ARGS] -> FILE holds exactly printf FORMAT ARGS.
expect_bytes() {
  local what=$1 file=$2
  shift 2
  # shellcheck disable=SC2059
  printf -- "$@" >"$scratch/expected"
  [ -f "$file" ] || fail "$what: no file $file"
  if ! cmp -s "$scratch/expected" "$file"; then
    echo "expected:" >&2; od -c "$scratch/expected" >&2
    echo "got:" >&2; od -c "$file" >&2
    fail "$what: other bytes in $file"
  fi
}
# run WHAT PROGRAM ARG -> runs it; fails unless it ends with exit code 0.
run() {
  local status=0
  "$2" "$3" 2>"$scratch/stderr" || status=$?
  [ "$status" -eq 0 ] || { cat "$scratch/stderr" >&2; fail "$1: exit code $status"; }
}

# The package: its name, control fields and files.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb="$scratch/pkg/nctools_${version}_amd64.deb"
[ -f "$deb" ] || fail "no nctools_${version}_amd64.deb, only: $(ls "$scratch/pkg")"
[ "$(dpkg-deb -f "$deb" Package)" = nctools ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "architecture"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "the nctools authors" ] || fail "maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libc6* ]] || fail "Depends lacks libc6: '$depends'"
[[ "$depends" != *gtk* ]] || fail "GTK is a dependency: '$depends'"
[[ "$(dpkg-deb -f "$deb" Recommends)" == *libgtk-3-0* ]] || fail "GTK 3 is not recommended"
[ "$(dpkg-deb -I "$deb" conffiles)" = /usr/bin/korbel.ini ] || fail "korbel.ini is not a conffile"

root="$scratch/root"
dpkg -x "$deb" "$root"
bin="$root/usr/bin"
for tool in korbel vasto lumbrant; do
  [ -x "$bin/$tool" ] || fail "no program usr/bin/$tool"
done
expect_bytes "the shipped korbel.ini" "$bin/korbel.ini" '[Common]\r\nmachinedir=/tmp\r\nPrgNumberLen=6\r\n'

# vasto without a settings file: the input is overwritten.
printf '%%\r\nM104\r\nX10\r\nM80\r\nM81\r\nY20\n' >"$scratch/FLANGE.NC"
run vasto "$bin/vasto" "$scratch/FLANGE.NC"
expect_bytes "vasto's output" "$scratch/FLANGE.NC" '%%\r\nM104 M180\r\nX10\r\nY20\r\n'
[ ! -s "$scratch/stderr" ] || fail "vasto wrote to standard error"

# lumbrant with test=1 beside it: the result goes to LAYOUT.tap.
printf '[common]\r\ntest=1\r\n' >"$bin/lumbrant.ini"
layout='<layouts>\r\n  <figureLayout id="7"/>\r\n  <position x="1" y="2"/>\r\n  <stop/>\r\n</layouts>\r\n'
printf -- "$layout" >"$scratch/LAYOUT.XML"
run lumbrant "$bin/lumbrant" "$scratch/LAYOUT.XML"
expect_bytes "lumbrant's input" "$scratch/LAYOUT.XML" "$layout"
expect_bytes "lumbrant's output" "$scratch/LAYOUT.tap" '%s\r\n' '<layouts>' '  <figureLayout id="7">' \
  '    <after>' '      <position x="1" y="2"/>' '      <stop/>' '    </after>' '  </figureLayout>' '</layouts>'

# korbel with its machine directory set to a scratch folder.
printf '[Common]\r\nmachinedir=%s\r\nPrgNumberLen=6\r\n' "$scratch/machine" >"$bin/korbel.ini"
printf '%%\r\nP12\r\nG0 X1\r\nM30\r\nP1234567\r\n\r\nG0 Y2\r\nM30\r\n' >"$scratch/JOB.NC"
run korbel "$bin/korbel" "$scratch/JOB.NC"
expect_bytes "korbel's first part" "$scratch/machine/JOB/JOB.NC" '\r\n%%\r\nP12\r\nG0 X1\r\nM30\r\n'
expect_bytes "korbel's second part" "$scratch/machine/JOB/P123456" '\r\nP1234567\r\nG0 Y2\r\nM30\r\n'
expect_bytes "korbel's message" "$scratch/stderr" '2 Dateien erzeugt.\n'
[ "$(ls "$scratch/machine/JOB" | wc -l)" -eq 2 ] || fail "korbel wrote other files: $(ls "$scratch/machine/JOB")"

# cmake --install: the programs in bin/ of the prefix, korbel.ini beside them.
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install"; }
for tool in korbel vasto lumbrant; do
  [ -x "$scratch/prefix/bin/$tool" ] || fail "cmake --install: no bin/$tool"
done
expect_bytes "the installed korbel.ini" "$scratch/prefix/bin/korbel.ini" '[Common]\r\nmachinedir=/tmp\r\nPrgNumberLen=6\r\n'
echo "nctools_${version}_amd64.deb: every program ran from the unpacked package"
