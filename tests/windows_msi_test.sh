#!/usr/bin/env bash
# The Windows Installer package of the release under Wine: msiexec /qn puts
# the programs in Program Files with MACHINEDIR in korbel.ini and the
# Start-menu entries in place, a package of a later version keeps the
# machine folder, this one over the later one changes nothing, /x leaves
# nothing; built twice with one time stamp it has the same bytes.
#
#   tests/windows_msi_test.sh FOLDER_OF_EXE_FILES VERSION
#
# In the shared Wine prefix (wine_release.sh); the test leaves it as it
# found it.
set -euo pipefail
# shellcheck source=wine_release.sh
source "$(dirname "$0")/wine_release.sh"
need "$msi"
work="$scratch/work"
mkdir -p "$work"
crlf '[Common]' 'machinedir=D:\NC' 'PrgNumberLen=6' >"$scratch/korbel-nc.ini"
crlf % 'M104 M180' >"$work/B.folded"

msiinfo export "$msi" Property >"$scratch/properties"
grep -q -x $'ALLUSERS\t1\r\\?' "$scratch/properties" || fail "the .msi does not install for all users"
wine_run msiexec /i "$(windows "$msi")" '/qn' 'MACHINEDIR=D:\NC' || fail "msiexec /i ended with $?"
for f in $files; do
  [ -f "$machine_installed/$f" ] || { fail "not installed by the .msi: $f"; continue; }
  [ "$f" = korbel.ini ] || same_bytes "installed by the .msi: $f" "$machine_installed/$f" "$release/$folder/$f"
done
[ ! -e "$installed" ] || fail "the .msi installed into the user's program folder"
same_bytes "korbel.ini with MACHINEDIR" "$machine_installed/korbel.ini" "$scratch/korbel-nc.ini"
# A per-machine package's Start menu is the one for all users; this Wine
# resolves it to the user's own, so either is taken.
msi_menu=$machine_menu
[ -d "$msi_menu" ] || msi_menu=$menu
for link in "NC tools guide.lnk:GUIDE.txt" "NC tools Anleitung.lnk:ANLEITUNG.txt" \
  korbel.ini.lnk:korbel.ini vasto.ini.lnk:vasto.ini lumbrant.ini.lnk:lumbrant.ini; do
  lnk="$msi_menu/${link%:*}"
  [ -f "$lnk" ] || { fail "no Start menu entry from the .msi: $lnk"; continue; }
  grep -q -F "${folders[2]}\\nctools\\${link#*:}" <<<"$(lnk_text "$lnk")" ||
    fail "$lnk does not open ${folders[2]}\\nctools\\${link#*:}"
done
[ -f "$msi_menu/NC tools settings folder.lnk" ] || fail "no Start menu entry from the .msi for the settings folder"
crlf % M104 M80 >"$work/M.NC"
wine "${folders[2]}\\nctools\\vasto.exe" "$(windows "$work/M.NC")" </dev/null >"$work/out" 2>&1 ||
  fail "vasto.exe from the .msi ended with $?"
same_bytes "vasto.exe from the .msi" "$work/M.NC" "$work/B.folded"

# A package of a later version, made from this one's source with another
# version and codes, replaces it and keeps the machine folder; this package
# over that one stops before it changes anything.
next="$scratch/next"
mkdir -p "$next/packaging" "$next/release" "$next/resources"
cp "$windows_build/VERSION" "$next/"
cp -r "$windows_build/release/$folder" "$next/release/"
cp "$windows_build/resources/nctools.ico" "$next/resources/"
sed -e "s/ Version=\"$version\"/ Version=\"99.0.0\"/" \
  -e 's/<Product Id="[^"]*"/<Product Id="0B7C1F7E-5C1B-4E38-9F0A-0D7D2C2F6A11"/' \
  -e 's/<Package Id="[^"]*"/<Package Id="1C8D2A8F-6D2C-4F49-8A1B-1E8E3D3A7B22"/' \
  "$windows_build/packaging/nctools.wxs" >"$next/packaging/nctools.wxs"
"$root/scripts/build-msi" "$next" "$scratch/next.msi"
wine_run msiexec /i "$(windows "$scratch/next.msi")" /qn || fail "msiexec /i of a later version ended with $?"
same_bytes "korbel.ini after an upgrade by the .msi" "$machine_installed/korbel.ini" "$scratch/korbel-nc.ini"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s </dev/null 2>/dev/null | tr -d '\r' |
  grep -q 'DisplayVersion *REG_SZ *99\.0\.0' || fail "the later version is not installed"
# msi_snapshot -> each file the packages put in place, with its hash (either menu may be missing)
msi_snapshot() {
  { find "$machine_installed" "$machine_menu" "$menu" -type f -print0 2>/dev/null || true; } | sort -z | xargs -0 -r sha256sum
}
msi_snapshot >"$scratch/before"
status=0
wine_run msiexec /i "$(windows "$msi")" /qn 'MACHINEDIR=D:\Other' || status=$?
[ "$status" -ne 0 ] || fail "the .msi over a later version ended with exit code 0"
msi_snapshot >"$scratch/after"
same_bytes "files and entries after the .msi over a later version" "$scratch/after" "$scratch/before"
wine_run msiexec /x "$(windows "$scratch/next.msi")" /qn || fail "msiexec /x ended with $?"
for place in "$machine_installed" "$machine_menu" "$menu"; do
  [ ! -e "$place" ] || fail "left after msiexec /x: $place"
done
! wine reg query 'HKLM\Software\nctools' </dev/null >/dev/null 2>&1 || fail "HKLM\Software\nctools left after msiexec /x"

# Without MACHINEDIR, korbel.ini is the release's.
wine_run msiexec /i "$(windows "$msi")" /qn || fail "msiexec /i without MACHINEDIR ended with $?"
same_bytes "korbel.ini from the .msi without MACHINEDIR" "$machine_installed/korbel.ini" "$release/$folder/korbel.ini"
wine_run msiexec /x "$(windows "$msi")" /qn || fail "msiexec /x ended with $?"

# One time stamp gives one package: built twice, a second apart, the same bytes.
SOURCE_DATE_EPOCH=1700000000 "$root/scripts/build-msi" "$windows_build" "$scratch/first.msi"
sleep 1
SOURCE_DATE_EPOCH=1700000000 "$root/scripts/build-msi" "$windows_build" "$scratch/second.msi"
same_bytes "the .msi built twice" "$scratch/second.msi" "$scratch/first.msi"

end_checks
echo "nctools-$version.msi: install, upgrade, refused downgrade and uninstall as expected"
