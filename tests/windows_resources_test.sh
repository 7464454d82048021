#!/usr/bin/env bash
# The version information, the icon and the application manifest of every
# Windows program, read back from the .exe with MinGW's windres and icoutils'
# wrestool and checked with xmllint and icotool.
#
#   tests/windows_resources_test.sh FOLDER_OF_EXE_FILES VERSION
set -euo pipefail
folder=$1
version=$2
icons="$(cd "$(dirname "$0")/.." && pwd)/packaging/windows/icons"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nctools_resources_XXXXXX")
trap 'rm -rf "$scratch"' EXIT
IFS=. read -r major minor patch <<<"$version"

# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

# manifest_of RC -> the text of resource 1 of type 24, from windres' rc
# output (lines of C strings with "" for a quote and \n for a line end).
manifest_of() {
  awk '/^1 24 / { inside = 1; next }
       inside && /^END/ { exit }
       inside && /^ *"/ {
         line = $0; sub(/^ *"/, "", line); sub(/"$/, "", line)
         gsub(/""/, "\"", line); gsub(/\\n/, "\n", line); printf "%s", line
       }' "$1"
}
# xpath MANIFEST EXPR -> the string value of EXPR over element local names.
xpath() { xmllint --xpath "$2" "$1" 2>/dev/null || true; }

while read -r tool description; do
  exe="$folder/$tool.exe"
  [ -f "$exe" ] || { fail "no $exe"; continue; }
  rc="$scratch/$tool.rc"
  x86_64-w64-mingw32-windres -i "$exe" -O rc >"$rc" || { fail "$tool.exe: windres cannot read it"; continue; }

  expect "$tool.exe: version resources" "$(grep -c ' VERSIONINFO$' "$rc")" 1
  expect "$tool.exe: manifests" "$(grep -c '^1 24 ' "$rc")" 1
  expect "$tool.exe: FILEVERSION" "$(sed -n 's/^ *FILEVERSION //p' "$rc")" "$major, $minor, $patch, 0"
  expect "$tool.exe: PRODUCTVERSION" "$(sed -n 's/^ *PRODUCTVERSION //p' "$rc")" "$major, $minor, $patch, 0"
  value() { sed -n "s/^ *VALUE \"$1\", \"\\(.*\\)\"\$/\\1/p" "$rc"; }
  expect "$tool.exe: ProductName" "$(value ProductName)" "NC tools"
  expect "$tool.exe: FileDescription" "$(value FileDescription)" "$description"
  expect "$tool.exe: FileVersion" "$(value FileVersion)" "$version"
  expect "$tool.exe: ProductVersion" "$(value ProductVersion)" "$version"
  expect "$tool.exe: OriginalFilename" "$(value OriginalFilename)" "$tool.exe"
  expect "$tool.exe: LegalCopyright" "$(value LegalCopyright)" "Copyright (C) 2026 the nctools authors"

  # One icon group, the program's own drawing at 16, 24, 32, 48 and 256 px in
  # full colour; the 256 px image is the PNG that icon's source gives.
  expect "$tool.exe: icon groups" "$(wrestool -l --type=14 "$exe" | wc -l)" 1
  ico="$scratch/$tool.ico"
  wrestool -x --type=14 -o "$ico" "$exe"
  expect "$tool.exe: icon images" "$(icotool -l "$ico" | sed 's/ --index=[0-9]*//' | tr '\n' ' ')" \
    "$(for size in 16 24 32 48 256; do
         printf -- '--icon --width=%s --height=%s --bit-depth=32 --palette-size=0 ' "$size" "$size"
       done)"
  rsvg-convert -w 256 -h 256 -o "$scratch/$tool-drawn.png" "$icons/$tool.svg"
  icotool -x --width=256 -o "$scratch/$tool-256.png" "$ico"
  cmp -s "$scratch/$tool-drawn.png" "$scratch/$tool-256.png" || fail "$tool.exe: the 256 px icon is not $tool.svg"

  manifest="$scratch/$tool.manifest"
  manifest_of "$rc" >"$manifest"
  xmllint --noout "$manifest" 2>"$scratch/xmllint" || { fail "$tool.exe: the manifest is no well-formed XML"; cat "$scratch/xmllint" >&2; continue; }
  element="//*[local-name()='assembly']/*[local-name()='assemblyIdentity']"
  expect "$tool.exe: manifest name" "$(xpath "$manifest" "string($element/@name)")" "nctools.$tool"
  expect "$tool.exe: manifest version" "$(xpath "$manifest" "string($element/@version)")" "$major.$minor.$patch.0"
  controls="//*[local-name()='dependentAssembly']/*[local-name()='assemblyIdentity']"
  expect "$tool.exe: common controls" "$(xpath "$manifest" "string($controls/@name)") $(xpath "$manifest" "string($controls/@version)")" \
    "Microsoft.Windows.Common-Controls 6.0.0.0"
  expect "$tool.exe: execution level" "$(xpath "$manifest" "string(//*[local-name()='requestedExecutionLevel']/@level)")" asInvoker
  expect "$tool.exe: dpiAware" "$(xpath "$manifest" "string(//*[local-name()='dpiAware'])")" "true/pm"
  expect "$tool.exe: dpiAwareness" "$(xpath "$manifest" "string(//*[local-name()='dpiAwareness'])")" "PerMonitorV2, PerMonitor"
  expect "$tool.exe: longPathAware" "$(xpath "$manifest" "string(//*[local-name()='longPathAware'])")" true
  # Windows Vista, 7, 8, 8.1, 10 and 11.
  for id in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
            4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
            8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    expect "$tool.exe: supportedOS {$id}" \
      "$(xpath "$manifest" "count(//*[local-name()='supportedOS'][@Id='{$id}'])")" 1
  done
done <<'TOOLS'
korbel NC program separator
vasto NC M-code rewriter (M80 into M104)
lumbrant Figure layout block wrapper
TOOLS

end_checks
echo "korbel.exe, vasto.exe, lumbrant.exe: version $version, icon and manifest in each"
