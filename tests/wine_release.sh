# shellcheck shell=bash disable=SC2034  # the variables are for the tests that source it
# What the tests of the Windows release share; sourced by
# windows_release_test.sh and windows_msi_test.sh, each called as
#
#   tests/windows_..._test.sh FOLDER_OF_EXE_FILES VERSION
#
# The release as scripts/build-windows leaves it in build-windows/release/;
# Wine runs in the prefix beside the folder of the programs
# (NCTOOLS_WINE_PREFIX when set), the one the end-to-end tests use, with a
# server of its own, started here without a display and kept up between the
# programs. clean_up removes whatever the setup program or the .msi
# installed there, so a test leaves the prefix as it found it (finish, on
# EXIT, runs it once more).
exe_folder=$(cd "$1" && pwd)
version=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
windows_build=$(dirname "$exe_folder")
release="$windows_build/release"
folder="nctools-$version"
zip="$release/nctools-$version-windows.zip"
setup="$release/nctools-$version-windows-setup.exe"
msi="$release/nctools-$version.msi"
# The files of the release folder, which the zip, the setup and the .msi hold.
files="ANLEITUNG.txt COPYRIGHT.txt GUIDE.txt RELEASE-NOTES.txt VERSIONSHINWEISE.txt korbel.exe korbel.ini lumbrant.exe lumbrant.ini vasto.exe vasto.ini"

export WINEPREFIX="${NCTOOLS_WINE_PREFIX:-$windows_build/wineprefix}"
export WINEDEBUG=-all
# No Mono or Gecko, and no menu entries on this machine for the shortcuts.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Without a display a message goes to standard error instead of waiting in a dialog.
unset DISPLAY WAYLAND_DISPLAY

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nctools_release_XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=checks.sh
source "$root/tests/checks.sh"
# lnk_text FILE -> a shortcut's strings, in ANSI and in UTF-16 as it holds them
# (taken whole before a grep -q looks at them: pipefail)
lnk_text() { strings -a "$1"; strings -a -el "$1"; }
# crlf TEXT... -> the lines with CR LF after each
crlf() { printf '%s\r\n' "$@"; }
# windows PATH -> the path as the programs see it under Wine (Z: is /)
windows() { local p="Z:$1"; echo "${p//\//\\}"; }
# wine_run PROGRAM ARGS...: Wine's own output goes to a log, so no program
# left running holds the caller's output open.
wine_run() { wine "$@" </dev/null >>"$scratch/wine.log" 2>&1; }
# wait_for COMMAND...: runs COMMAND until it succeeds, for up to a minute: a
# shortcut's program starts through the shell, which does not wait for it.
wait_for() {
  local tries
  for ((tries = 0; tries < 600; tries++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# need FILE...: ends the test at once when one of the release's files is missing.
need() {
  local f
  for f in "$@"; do
    [ -f "$f" ] || { echo "FAIL: no $f (scripts/build-windows makes it)" >&2; exit 1; }
  done
}

# A server of its own, without a display and kept up between the programs.
wineserver -k >/dev/null 2>&1 || true
wineserver -w
wineserver -p60 </dev/null >/dev/null 2>&1
mapfile -t folders < <(wine cmd /c 'echo %LOCALAPPDATA%& echo %APPDATA%& echo %ProgramFiles%& echo %ProgramData%' \
  </dev/null 2>/dev/null | tr -d '\r')
# unix C:\X -> the same place as a path of this machine
unix() { local p="${1//\\//}" drive; drive=${p:0:1}; echo "$WINEPREFIX/dosdevices/${drive,,}:${p:2}"; }
install_windows="${folders[0]}\\Programs\\nctools"
installed=$(unix "$install_windows")
sendto=$(unix "${folders[1]}\\Microsoft\\Windows\\SendTo")
menu=$(unix "${folders[1]}\\Microsoft\\Windows\\Start Menu\\Programs\\NC tools")
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\nctools'
machine_installed=$(unix "${folders[2]}\\nctools")
machine_menu=$(unix "${folders[3]}\\Microsoft\\Windows\\Start Menu\\Programs\\NC tools")
clean_up() {
  if [ -d "$machine_installed" ]; then
    wine_run msiexec /x "$(windows "$msi")" /qn || true
    if [ -f "$scratch/next.msi" ]; then wine_run msiexec /x "$(windows "$scratch/next.msi")" /qn || true; fi
  fi
  rm -rf "$installed" "$menu" "$sendto"/{korbel,vasto,lumbrant}.lnk "$machine_installed" "$machine_menu"
  wine_run reg delete "$uninstall_key" /f || true
  wine_run reg delete 'HKCU\Software\nctools' /f || true
}
xvfb=""
finish() {
  clean_up
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT
clean_up
