#!/usr/bin/env bash
# The zip and the setup program of the Windows release: the zip's layout and
# text files, then the setup program under Wine, silent: it installs into the
# user's program folder, writes the machine folder it is given into
# korbel.ini, its Send To shortcuts start the installed programs on each of
# several files, the programs run from there with the settings it installed,
# an upgrade keeps edited settings, a setup older than the installed version
# changes nothing, and the uninstaller removes everything but edited
# settings. Last, on a private Xvfb, the setup as a user runs it: the machine
# folder typed on its page goes into korbel.ini, and a No to replacing a
# newer version changes nothing.
#
#   tests/windows_release_test.sh FOLDER_OF_EXE_FILES VERSION
#
# In the shared Wine prefix (wine_release.sh); the test leaves it as it
# found it.
set -euo pipefail
# shellcheck source=wine_release.sh
source "$(dirname "$0")/wine_release.sh"
need "$zip" "$setup"

# --- The zip: one folder, its files, their line ends.
expect "zip entries" "$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')" \
  "$folder/ $(for f in $files; do printf '%s ' "$folder/$f"; done)"
mkdir "$scratch/zip"
(cd "$scratch/zip" && cmake -E tar xf "$zip")
unpacked="$scratch/zip/$folder"
for tool in korbel vasto lumbrant; do
  same_bytes "zip $tool.exe" "$unpacked/$tool.exe" "$release/$folder/$tool.exe"
done
crlf '[Common]' 'machinedir=c:\temp' 'PrgNumberLen=6' >"$scratch/korbel.ini"
same_bytes "zip korbel.ini" "$unpacked/korbel.ini" "$scratch/korbel.ini"
for tool in vasto lumbrant; do
  ini="$unpacked/$tool.ini"
  expect "$tool.ini: lines without CR LF" "$(grep -c -v $'\r$' "$ini" || true)" 0
  expect "$tool.ini: the last two lines" "$(tail -n 2 "$ini" | tr -d '\r' | tr '\n' ' ')" "[common] test=0 "
  expect "$tool.ini: lines before them that are no comment" \
    "$(head -n -2 "$ini" | grep -c -v '^;' || true)" 0
  grep -q '^; test=1 ' "$ini" || fail "$tool.ini: no comment on test=1"
done
for text in GUIDE.txt:docs/guide/en ANLEITUNG.txt:docs/guide/de \
            RELEASE-NOTES.txt:packaging/release-notes/en VERSIONSHINWEISE.txt:packaging/release-notes/de; do
  name=${text%:*}
  { printf '\357\273\277'; sed 's/\r$//; s/$/\r/' "$root/${text#*:}.txt"; } >"$scratch/$name"
  same_bytes "zip $name" "$unpacked/$name" "$scratch/$name"
done
{ printf '\357\273\277'; sed 's/\r$//; s/$/\r/' "$root/packaging/debian/copyright"; } >"$scratch/COPYRIGHT.txt"
same_bytes "zip COPYRIGHT.txt" "$unpacked/COPYRIGHT.txt" "$scratch/COPYRIGHT.txt"

# --- The setup program: its icon, then, in the shared prefix, where it puts things.
wrestool -x --type=14 -o "$scratch/setup.ico" "$setup"
icotool -x --width=256 -o "$scratch/setup-256.png" "$scratch/setup.ico"
rsvg-convert -w 256 -h 256 -o "$scratch/nctools-256.png" "$root/packaging/windows/icons/nctools.svg"
same_bytes "the setup program's 256 px icon" "$scratch/setup-256.png" "$scratch/nctools-256.png"

clean_up

wine_run "$setup" /S || fail "the setup program ended with $?"
for f in $files uninstall.exe; do
  [ -f "$installed/$f" ] || fail "not installed: $f"
done
for f in $files; do
  if [ -f "$installed/$f" ]; then same_bytes "installed $f" "$installed/$f" "$release/$folder/$f"; fi
done
for tool in korbel vasto lumbrant; do
  [ -f "$sendto/$tool.lnk" ] || fail "no Send To entry for $tool"
done
for link in "NC tools guide.lnk:GUIDE.txt" "NC tools Anleitung.lnk:ANLEITUNG.txt" \
  korbel.ini.lnk:korbel.ini vasto.ini.lnk:vasto.ini lumbrant.ini.lnk:lumbrant.ini; do
  lnk="$menu/${link%:*}"
  [ -f "$lnk" ] || { fail "no Start menu entry $lnk"; continue; }
  grep -q -F "$install_windows\\${link#*:}" <<<"$(lnk_text "$lnk")" || fail "$lnk does not open $install_windows\\${link#*:}"
done
for ini in korbel vasto lumbrant; do
  grep -q -i -F notepad.exe <<<"$(lnk_text "$menu/$ini.ini.lnk" 2>/dev/null)" || fail "$ini.ini.lnk does not open Notepad"
done
# The settings folder's entry, named in the setup's language (English here).
grep -q -x -F "$install_windows" <<<"$(lnk_text "$menu/NC tools settings folder.lnk" 2>/dev/null)" ||
  fail "no Start menu entry that opens $install_windows"
for tool in korbel vasto lumbrant; do
  grep -q -x -F ':files:' <<<"$(lnk_text "$sendto/$tool.lnk" 2>/dev/null)" ||
    fail "the Send To entry of $tool does not pass :files:"
done
# machine_dir -> the machine folder the setup recorded for its uninstaller
machine_dir() {
  wine reg query 'HKCU\Software\nctools' /v MachineDir </dev/null 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *MachineDir *REG_SZ *//p'
}
expect "the machine folder recorded" "$(machine_dir)" 'c:\temp'
wine reg query "$uninstall_key" /v DisplayVersion </dev/null 2>/dev/null | grep -q "REG_SZ *$version" ||
  fail "no uninstall entry for version $version"

# --- Send To: each shortcut starts the installed program on the file it is given.
work="$scratch/work"
mkdir -p "$work/machine"
# send_to TOOL "FILE..." CHECK...: opens the files (separated by blanks)
# with TOOL's Send To entry, as Explorer does for a selection, then waits
# until CHECK succeeds.
send_to() {
  local tool=$1 file names=()
  for file in $2; do names+=("$(windows "$file")"); done
  shift 2
  if ! wine_run start "${folders[1]}\\Microsoft\\Windows\\SendTo\\$tool.lnk" "${names[@]}"; then
    fail "Send To $tool: the shortcut does not start"
    return
  fi
  wait_for "$@" || fail "Send To $tool: not done on $(basename "$file")"
}

crlf % M104 X10 M80 M81 Y20 >"$work/A.NC"
crlf % 'M104 M180' X10 Y20 >"$work/A.folded"
send_to vasto "$work/A.NC" cmp -s "$work/A.NC" "$work/A.folded"

# Three files at once, the second read-only: the first and the third are
# folded, in order, so the second was tried before the third was done.
for f in S1 S2 S3; do cp "$work/A.folded" "$work/$f.folded"; crlf % M104 X10 M80 M81 Y20 >"$work/$f.NC"; done
cp "$work/S2.NC" "$work/S2.input"
chmod 444 "$work/S2.NC"
send_to vasto "$work/S1.NC $work/S2.NC $work/S3.NC" cmp -s "$work/S3.NC" "$work/S3.folded"
same_bytes "Send To with three files: the first" "$work/S1.NC" "$work/S1.folded"
same_bytes "Send To with three files: the read-only second" "$work/S2.NC" "$work/S2.input"
chmod 644 "$work/S2.NC"

crlf '<sheet>' '  <figureLayout id="7"/>' '  <position x="1" y="2"/>' '  <stop/>' '</sheet>' >"$work/F.XML"
crlf '<sheet>' '  <figureLayout id="7">' '    <after>' '      <position x="1" y="2"/>' '      <stop/>' \
  '    </after>' '  </figureLayout>' '</sheet>' >"$work/F.wrapped"
send_to lumbrant "$work/F.XML" cmp -s "$work/F.XML" "$work/F.wrapped"

# The user points korbel at a folder of their own: an edit the uninstaller keeps.
crlf '[Common]' "machinedir=$(windows "$work/machine")" 'PrgNumberLen=6' >"$work/korbel.ini"
cp "$work/korbel.ini" "$installed/korbel.ini"
crlf % P1000 'G1 Z-1 F300' M30 P1001 'G81 X10 Y10' M30 >"$work/JOB.NC"
crlf '' % P1000 'G1 Z-1 F300' M30 >"$work/JOB.part"
crlf '' P1001 'G81 X10 Y10' M30 >"$work/P001001.part"
parts_written() {
  cmp -s "$work/machine/JOB/JOB.NC" "$work/JOB.part" && cmp -s "$work/machine/JOB/P001001" "$work/P001001.part"
}
send_to korbel "$work/JOB.NC" parts_written

# --- Run from the installed folder, as a post-processor would: vasto.ini set
# to test mode the way its comments say.
sed 's/^test=0\r$/test=1\r/' "$installed/vasto.ini" >"$work/vasto.ini"
cp "$work/vasto.ini" "$installed/vasto.ini"
crlf % M104 M80 >"$work/B.NC"
cp "$work/B.NC" "$work/B.input"
crlf % 'M104 M180' >"$work/B.folded"
wine "$install_windows\\vasto.exe" "$(windows "$work/B.NC")" </dev/null >"$work/out" 2>"$work/err" ||
  fail "installed vasto.exe ended with $?"
same_bytes "vasto in test mode: B.NC" "$work/B.NC" "$work/B.input"
same_bytes "vasto in test mode: B.tap" "$work/B.tap" "$work/B.folded"
expect "vasto: output" "$(cat "$work/out" "$work/err")" ""
wine "$install_windows\\korbel.exe" "$(windows "$work/JOB.NC")" </dev/null >"$work/out" 2>"$work/err" ||
  fail "installed korbel.exe ended with $?"
expect "korbel: message" "$(cat "$work/out" "$work/err")" "2 Dateien erzeugt."

# --- An upgrade over it: the programs again, the user's settings as they are.
rm "$installed/lumbrant.exe"
wine_run "$setup" /S || fail "the setup program over an installed one ended with $?"
same_bytes "upgraded lumbrant.exe" "$installed/lumbrant.exe" "$release/$folder/lumbrant.exe"
same_bytes "korbel.ini after an upgrade" "$installed/korbel.ini" "$work/korbel.ini"
same_bytes "vasto.ini after an upgrade" "$installed/vasto.ini" "$work/vasto.ini"

# --- Uninstall. _?= runs the uninstaller where it is and waits for it (it
# otherwise copies itself away and returns at once), so uninstall.exe stays.
wine_run "$installed/uninstall.exe" /S "_?=$install_windows" || fail "the uninstaller ended with $?"
for f in korbel.exe vasto.exe lumbrant.exe GUIDE.txt ANLEITUNG.txt RELEASE-NOTES.txt VERSIONSHINWEISE.txt COPYRIGHT.txt lumbrant.ini; do
  [ ! -e "$installed/$f" ] || fail "left after uninstalling: $f"
done
same_bytes "edited korbel.ini after uninstalling" "$installed/korbel.ini" "$work/korbel.ini"
same_bytes "edited vasto.ini after uninstalling" "$installed/vasto.ini" "$work/vasto.ini"
for tool in korbel vasto lumbrant; do
  [ ! -e "$sendto/$tool.lnk" ] || fail "Send To entry left after uninstalling: $tool"
done
[ ! -e "$menu" ] || fail "Start menu folder left after uninstalling: $menu"
! wine reg query "$uninstall_key" </dev/null >/dev/null 2>&1 || fail "uninstall entry left after uninstalling"

# --- A machine folder given to the silent setup goes into korbel.ini; an
# upgrade keeps it; the uninstaller knows it as the setup's own.
clean_up
wine_run "$setup" /S '/MACHINEDIR=D:\NC' || fail "the setup program with /MACHINEDIR ended with $?"
crlf '[Common]' 'machinedir=D:\NC' 'PrgNumberLen=6' >"$scratch/korbel-nc.ini"
same_bytes "korbel.ini with /MACHINEDIR" "$installed/korbel.ini" "$scratch/korbel-nc.ini"
wine_run "$setup" /S || fail "the setup program over one with a machine folder ended with $?"
same_bytes "korbel.ini with /MACHINEDIR after an upgrade" "$installed/korbel.ini" "$scratch/korbel-nc.ini"
expect "the machine folder recorded" "$(machine_dir)" 'D:\NC'

# --- Installed as a newer version: the silent setup ends with exit code 2
# and leaves every file, entry and key as it was.
wine_run reg add "$uninstall_key" /v DisplayVersion /d 99.0.0 /f
snapshot() {
  find "$installed" "$menu" "$sendto" -type f -print0 | sort -z | xargs -0 sha256sum
  wine reg query 'HKCU\Software\nctools' </dev/null 2>/dev/null
  wine reg query "$uninstall_key" </dev/null 2>/dev/null
}
# A program missing: a setup that ran would bring it back.
rm "$installed/lumbrant.exe"
snapshot >"$scratch/before"
status=0
wine_run "$setup" /S '/MACHINEDIR=D:\Other' || status=$?
expect "the older setup over a newer version: exit code" "$status" 2
snapshot >"$scratch/after"
same_bytes "files, entries and keys after the older setup" "$scratch/after" "$scratch/before"
wine_run reg add "$uninstall_key" /v DisplayVersion /d "$version" /f

wine_run "$installed/uninstall.exe" /S "_?=$install_windows" || fail "the uninstaller ended with $?"
rm -f "$installed/uninstall.exe"
[ ! -e "$installed/korbel.ini" ] || fail "korbel.ini as the setup wrote it left after uninstalling"

# --- The setup with its pages, on a display of its own (the server is
# started anew with it). Keys go to the window that has the focus.
clean_up
wineserver -k >/dev/null 2>&1 || true
wineserver -w
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
wait_for test -s "$scratch/display" || fail "Xvfb did not start"
DISPLAY=":$(head -n 1 "$scratch/display")"
export DISPLAY
# setup_window -> waits until the setup shows its window
setup_window() { timeout 60 xdotool search --sync --onlyvisible --name "^NC tools $version Setup" >/dev/null; }
setup_ended() { [ -f "$scratch/setup.status" ]; }
# interactive: the setup started in the background; its exit code lands in setup.status.
interactive() {
  rm -f "$scratch/setup.status"
  (status=0; wine "$setup" </dev/null >>"$scratch/wine.log" 2>&1 || status=$?; echo "$status" >"$scratch/setup.status") &
  setup_window || fail "the setup shows no window"
  sleep 1
}
typed_korbel_ini() {
  crlf '[Common]' 'machinedir=D:\Shop' 'PrgNumberLen=6' >"$scratch/korbel-shop.ini"
  cmp -s "$installed/korbel.ini" "$scratch/korbel-shop.ini"
}
interactive
xdotool key Return             # the folder of the programs as it is
sleep 3
xdotool type --delay 50 'D:\Shop'   # over the machine folder, which the page selects
xdotool key Return
wait_for typed_korbel_ini || fail "korbel.ini does not hold the machine folder typed on the page"
sleep 1
xdotool key Return             # the last page
wait_for setup_ended || fail "the setup does not end after its last page"
expect "the setup with its pages: exit code" "$(cat "$scratch/setup.status" 2>/dev/null)" 0

wine_run reg add "$uninstall_key" /v DisplayVersion /d 99.0.0 /f
snapshot >"$scratch/before"
interactive
xdotool key n                  # No, do not replace the newer version
wait_for setup_ended || fail "the setup does not end after No"
expect "the setup told No over a newer version: exit code" "$(cat "$scratch/setup.status" 2>/dev/null)" 2
snapshot >"$scratch/after"
same_bytes "files, entries and keys after No" "$scratch/after" "$scratch/before"

end_checks
echo "nctools-$version: zip, setup, machine folder, Send To, upgrade, refused downgrade and uninstall as expected"
