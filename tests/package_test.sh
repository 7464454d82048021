#!/usr/bin/env bash
# The Debian package as a user gets it: CPack builds it from the build
# folder, dpkg installs it into a scratch root (its own database and log, the
# maintainer scripts run outside a chroot with DPKG_ROOT), and each program
# runs from PATH on a small file, its settings read through the link beside
# it; each manual page is read with man; lintian checks the package; purge
# leaves nothing behind. Then cmake --install into a prefix.
#
#   tests/package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
# Absolute: dpkg runs the maintainer scripts by their path below --root.
scratch=$(cd "$(mktemp -d "${TMPDIR:-/tmp}/nctools_package_XXXXXX")" && pwd)
trap 'rm -rf "$scratch"' EXIT
# No display: a message goes to standard error, where it is checked.
unset DISPLAY WAYLAND_DISPLAY
programs=(korbel vasto lumbrant)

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
# expect_link WHAT LINK TARGET -> LINK is a symbolic link to exactly TARGET.
expect_link() {
  [ -L "$2" ] || fail "$1: $2 is no link"
  [ "$(readlink "$2")" = "$3" ] || fail "$1: $2 points to $(readlink "$2"), not $3"
}
# run WHAT COMMAND ARG -> runs it; fails unless it ends with exit code 0.
run() {
  local status=0
  "$2" "$3" 2>"$scratch/stderr" || status=$?
  [ "$status" -eq 0 ] || { cat "$scratch/stderr" >&2; fail "$1: exit code $status"; }
}
# render ARGS -> man ARGS, in one long line per paragraph, the same anywhere.
render() { LC_ALL=C.UTF-8 MANWIDTH=1000 man "$@"; }
korbel_ini='[Common]\r\nmachinedir=/tmp\r\nPrgNumberLen=6\r\n'
# check_settings WHAT ETC -> ETC/nctools holds the three settings files as shipped.
check_settings() {
  expect_bytes "$1 korbel.ini" "$2/nctools/korbel.ini" "$korbel_ini"
  local tool
  for tool in vasto lumbrant; do
    # Comment lines first, then the section and test=0 on lines of their own.
    tr -d '\r' <"$2/nctools/$tool.ini" | grep -v '^;' >"$scratch/settings"
    expect_bytes "$1 $tool.ini without comments" "$scratch/settings" '[common]\ntest=0\n'
    grep -q '^; test=1 ' "$2/nctools/$tool.ini" || fail "$1 $tool.ini says nothing of test=1"
    [ "$(grep -c $'\r$' "$2/nctools/$tool.ini")" -eq "$(wc -l <"$2/nctools/$tool.ini")" ] ||
      fail "$1 $tool.ini: not CR LF on every line"
  done
}

# The package: its name, control fields and files.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb="$scratch/pkg/nctools_${version}_amd64.deb"
[ -f "$deb" ] || fail "no nctools_${version}_amd64.deb, only: $(ls "$scratch/pkg")"
[ "$(dpkg-deb -f "$deb" Package)" = nctools ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "architecture"
[[ "$(dpkg-deb -f "$deb" Maintainer)" =~ ^[^\<]+\ \<[^@\ ]+@[^@\ ]+\>$ ]] ||
  fail "maintainer without an address: '$(dpkg-deb -f "$deb" Maintainer)'"
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libc6* ]] || fail "Depends lacks libc6: '$depends'"
[[ "$depends" != *gtk* ]] || fail "GTK is a dependency: '$depends'"
[[ "$(dpkg-deb -f "$deb" Recommends)" == *libgtk-3-0* ]] || fail "GTK 3 is not recommended"
[ "$(dpkg-deb -I "$deb" conffiles)" = $'/etc/nctools/korbel.ini\n/etc/nctools/vasto.ini\n/etc/nctools/lumbrant.ini' ] ||
  fail "conffiles: $(dpkg-deb -I "$deb" conffiles)"

# Installed into a scratch root, with nothing of the real system touched.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
touch "$root/var/lib/dpkg/status"
dpkg_root=(dpkg "--root=$root" "--log=$root/var/log/dpkg.log" --force-not-root --force-script-chrootless)
# The run-time libraries are the real system's; documentation is installed
# whatever a slim system's dpkg.cfg.d leaves out.
"${dpkg_root[@]}" --force-depends --path-include='*' -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log" >&2; fail "dpkg -i"; }
[ "$(dpkg-query "--admindir=$root/var/lib/dpkg" -W -f='${Status}' nctools)" = "install ok installed" ] ||
  fail "nctools is not installed in the scratch root"

for tool in "${programs[@]}"; do
  [ -x "$root/usr/lib/nctools/$tool" ] && [ ! -L "$root/usr/lib/nctools/$tool" ] ||
    fail "no program usr/lib/nctools/$tool"
  expect_link "the package" "$root/usr/bin/$tool" "../lib/nctools/$tool"
  expect_link "the package" "$root/usr/lib/nctools/$tool.ini" "/etc/nctools/$tool.ini"
done
check_settings "the package's" "$root/etc"
doc="$root/usr/share/doc/nctools"
for file in copyright changelog.gz GUIDE.txt ANLEITUNG.txt RELEASE-NOTES.txt VERSIONSHINWEISE.txt README.md; do
  [ -s "$doc/$file" ] || fail "no usr/share/doc/nctools/$file"
done
cmp -s "$doc/GUIDE.txt" "$(dirname "$0")/../docs/guide/en.txt" || fail "GUIDE.txt is not docs/guide/en.txt"
cmp -s "$doc/ANLEITUNG.txt" "$(dirname "$0")/../docs/guide/de.txt" || fail "ANLEITUNG.txt is not docs/guide/de.txt"
cmp -s "$doc/RELEASE-NOTES.txt" "$(dirname "$0")/../packaging/release-notes/en.txt" ||
  fail "RELEASE-NOTES.txt is not packaging/release-notes/en.txt"
cmp -s "$doc/VERSIONSHINWEISE.txt" "$(dirname "$0")/../packaging/release-notes/de.txt" ||
  fail "VERSIONSHINWEISE.txt is not packaging/release-notes/de.txt"
[ "$(head -1 "$doc/RELEASE-NOTES.txt")" = "NC tools $version, $(head -1 "$doc/VERSIONSHINWEISE.txt" | sed 's/.*, //')" ] ||
  fail "the release notes do not begin with version $version, the same date in both"
[ "$(zcat "$doc/changelog.gz" | head -1 | cut -d' ' -f1-2)" = "nctools ($version)" ] ||
  fail "the changelog's first entry is not for $version: $(zcat "$doc/changelog.gz" | head -1)"
# The changelog's first entry says what the English notes' first items say.
sed -n '2,/^NC tools /{/^NC tools /d;p}' "$doc/RELEASE-NOTES.txt" | sed '/^$/d; s/^- /* /; s/^ *//' | tr -s ' \n' ' ' >"$scratch/notes"
zcat "$doc/changelog.gz" | sed -n '3,/^ -- /{/^ -- /d;p}' | sed '/^$/d; s/^ *//' | tr -s ' \n' ' ' >"$scratch/entry"
cmp -s "$scratch/notes" "$scratch/entry" || fail "the changelog's first entry is not the notes': $(cat "$scratch/entry")"

# Each manual page: it renders without a warning, its NAME names the program,
# and it tells the messages and exit codes word for word.
for tool in "${programs[@]}"; do
  page="$root/usr/share/man/man1/$tool.1.gz"
  [ -f "$page" ] || fail "no manual page $tool(1)"
  render --warnings -l "$page" >"$scratch/page" 2>"$scratch/man.err" || fail "man -l $tool.1.gz"
  [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err" >&2; fail "man $tool: warnings"; }
  [ "$(grep -A1 '^NAME$' "$scratch/page" | tail -1 | sed 's/^ *//')" = "$tool - $(sed -n '/^# NAME/{n;n;s/^[^-]*- //;p}' \
      "$(dirname "$0")/../packaging/man/$tool.1.scd")" ] || fail "man $tool: NAME is $(grep -A1 '^NAME$' "$scratch/page")"
  for section in SYNOPSIS SETTINGS MESSAGES 'FAILURE REPORTS' 'EXIT STATUS' FILES; do
    grep -qx "$section" "$scratch/page" || fail "man $tool: no section $section"
  done
  for text in '"Anwendungsfehler"' "\"Exception EFOpenError\"" "in Modul $tool bei" "/etc/nctools/$tool.ini"; do
    grep -qF -- "$text" "$scratch/page" || fail "man $tool: does not say $text"
  done
done
for text in '"File not Found:"' '"Konnte Verzeichnis nicht erzeugen:"' '" Dateien erzeugt."'; do
  render -l "$root/usr/share/man/man1/korbel.1.gz" 2>/dev/null | grep -qF -- "$text" ||
    fail "man korbel: does not say $text"
done
render -l "$root/usr/share/man/man1/lumbrant.1.gz" 2>/dev/null | grep -qF '"something goes wrong"' ||
  fail "man lumbrant: does not say \"something goes wrong\""

# Each desktop entry: valid, it starts the program on the files selected,
# each a run of its own (:files:), for NC programs or XML files, and file
# managers offer it only for files.
for tool in "${programs[@]}"; do
  entry="$root/usr/share/applications/$tool.desktop"
  [ -f "$entry" ] || fail "no desktop entry $tool.desktop"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" >"$scratch/validate.log" 2>&1 || { cat "$scratch/validate.log" >&2; fail "desktop-file-validate $tool.desktop"; }
    [ ! -s "$scratch/validate.log" ] || { cat "$scratch/validate.log" >&2; fail "desktop-file-validate $tool.desktop: remarks"; }
  fi
  grep -qx "Exec=$tool :files: %F" "$entry" || fail "$tool.desktop: Exec is $(grep '^Exec=' "$entry")"
  grep -qx "NoDisplay=true" "$entry" || fail "$tool.desktop shows in the menu"
  case $tool in
    lumbrant) mime='MimeType=application/xml;text/xml;' ;;
    *) mime='MimeType=text/x.gcode;text/plain;' ;;
  esac
  grep -qxF "$mime" "$entry" || fail "$tool.desktop: $(grep '^MimeType=' "$entry")"
done
command -v desktop-file-validate >/dev/null ||
  echo "SKIP desktop-file-validate: not installed here (scripts/install-deps installs desktop-file-utils)"

# The programs from PATH. The links beside them point into /etc, which is
# the real system's here: aim them at the scratch root's /etc instead, as
# they would resolve in a chroot.
for tool in "${programs[@]}"; do
  ln -sfn "$root/etc/nctools/$tool.ini" "$root/usr/lib/nctools/$tool.ini"
done
export PATH="$root/usr/bin:$PATH"
for tool in "${programs[@]}"; do
  [ "$(command -v "$tool")" = "$root/usr/bin/$tool" ] || fail "$tool from PATH is $(command -v "$tool")"
done

# vasto with its settings as shipped (test=0): the input is overwritten.
printf '%%\r\nM104\r\nX10\r\nM80\r\nM81\r\nY20\n' >"$scratch/FLANGE.NC"
run vasto vasto "$scratch/FLANGE.NC"
expect_bytes "vasto's output" "$scratch/FLANGE.NC" '%%\r\nM104 M180\r\nX10\r\nY20\r\n'
[ ! -s "$scratch/stderr" ] || fail "vasto wrote to standard error"
[ ! -e "$scratch/FLANGE.tap" ] || fail "vasto wrote FLANGE.tap with test=0"

# vasto as a file manager starts it from its desktop entry on two files.
printf '%%\r\nM104\r\nM80\r\n' >"$scratch/ONE.NC"
printf '%%\r\nM104\r\nX1\r\nM80\r\n' >"$scratch/TWO.NC"
read -r -a exec_line < <(sed -n 's/^Exec=//p' "$root/usr/share/applications/vasto.desktop")
[ "${exec_line[*]: -1}" = %F ] || fail "vasto.desktop: Exec does not end with %F"
"${exec_line[@]:0:${#exec_line[@]}-1}" "$scratch/ONE.NC" "$scratch/TWO.NC" 2>"$scratch/stderr" ||
  { cat "$scratch/stderr" >&2; fail "vasto from its desktop entry"; }
expect_bytes "vasto's first file from its desktop entry" "$scratch/ONE.NC" '%%\r\nM104 M180\r\n'
expect_bytes "vasto's second file from its desktop entry" "$scratch/TWO.NC" '%%\r\nM104 M180\r\nX1\r\n'

# lumbrant with test=1 in /etc/nctools/lumbrant.ini: the result goes to LAYOUT.tap.
sed -i 's/^test=0/test=1/' "$root/etc/nctools/lumbrant.ini"
layout='<layouts>\r\n  <figureLayout id="7"/>\r\n  <position x="1" y="2"/>\r\n  <stop/>\r\n</layouts>\r\n'
printf -- "$layout" >"$scratch/LAYOUT.XML"
run lumbrant lumbrant "$scratch/LAYOUT.XML"
expect_bytes "lumbrant's input" "$scratch/LAYOUT.XML" "$layout"
expect_bytes "lumbrant's output" "$scratch/LAYOUT.tap" '%s\r\n' '<layouts>' '  <figureLayout id="7">' \
  '    <after>' '      <position x="1" y="2"/>' '      <stop/>' '    </after>' '  </figureLayout>' '</layouts>'

# korbel with its machine directory set in /etc/nctools/korbel.ini.
printf '[Common]\r\nmachinedir=%s\r\nPrgNumberLen=6\r\n' "$scratch/machine" >"$root/etc/nctools/korbel.ini"
printf '%%\r\nP12\r\nG0 X1\r\nM30\r\nP1234567\r\n\r\nG0 Y2\r\nM30\r\n' >"$scratch/JOB.NC"
run korbel korbel "$scratch/JOB.NC"
expect_bytes "korbel's first part" "$scratch/machine/JOB/JOB.NC" '\r\n%%\r\nP12\r\nG0 X1\r\nM30\r\n'
expect_bytes "korbel's second part" "$scratch/machine/JOB/P123456" '\r\nP1234567\r\nG0 Y2\r\nM30\r\n'
expect_bytes "korbel's message" "$scratch/stderr" '2 Dateien erzeugt.\n'
[ "$(ls "$scratch/machine/JOB" | wc -l)" -eq 2 ] || fail "korbel wrote other files: $(ls "$scratch/machine/JOB")"
expect_link "korbel's run" "$root/usr/lib/nctools/korbel.ini" "$root/etc/nctools/korbel.ini"

# lintian, at its default level: no error, no warning.
if command -v lintian >/dev/null; then
  # TMPDIR: lintian leaves a man-db cache file behind there.
  TMPDIR="$scratch" lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log" >&2; fail "lintian"; }
  ! grep -qE '^[EW]: ' "$scratch/lintian.log" || { cat "$scratch/lintian.log" >&2; fail "lintian"; }
else
  echo "SKIP lintian: not installed here (scripts/install-deps installs it)"
fi

# Purge: the edited settings go, so do an editor's backup (dpkg's part) and
# a file a user added to /etc/nctools (postrm's).
cp "$root/etc/nctools/korbel.ini" "$root/etc/nctools/korbel.ini~"
cp "$root/etc/nctools/korbel.ini" "$root/etc/nctools/korbel-shop2.ini"
"${dpkg_root[@]}" --purge nctools >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "dpkg --purge"; }
for path in etc/nctools usr/lib/nctools usr/bin/korbel usr/share/doc/nctools usr/share/man/man1/korbel.1.gz \
            usr/share/applications/korbel.desktop; do
  [ ! -e "$root/$path" ] && [ ! -L "$root/$path" ] || fail "purge left $path"
done

# cmake --install: the same layout below the prefix, the settings in its etc/.
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install"; }
for tool in "${programs[@]}"; do
  [ -x "$prefix/lib/nctools/$tool" ] || fail "cmake --install: no lib/nctools/$tool"
  expect_link "cmake --install" "$prefix/bin/$tool" "../lib/nctools/$tool"
  expect_link "cmake --install" "$prefix/lib/nctools/$tool.ini" "../../etc/nctools/$tool.ini"
  [ -f "$prefix/share/man/man1/$tool.1.gz" ] || fail "cmake --install: no share/man/man1/$tool.1.gz"
done
check_settings "cmake --install:" "$prefix/etc"
printf '[Common]\r\nmachinedir=%s\r\nPrgNumberLen=3\r\n' "$scratch/prefix-machine" >"$prefix/etc/nctools/korbel.ini"
run "korbel of cmake --install" "$prefix/bin/korbel" "$scratch/JOB.NC"
expect_bytes "korbel's second part" "$scratch/prefix-machine/JOB/P123" '\r\nP1234567\r\nG0 Y2\r\nM30\r\n'
echo "nctools_${version}_amd64.deb: installed, every program ran from PATH, lintian clean, purged"
