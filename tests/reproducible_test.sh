#!/usr/bin/env bash
# Two builds of one commit give the same bytes: the commit is cloned twice,
# into folders of different names and depths, scripts/package makes the
# releases in both at once, and every file it writes (the Debian package,
# the zip, the setup program, the .msi, SHA256SUMS) must be byte for byte the
# same in both; neither clone's path may stand in any file the releases hold,
# and each Windows program's time stamp is the commit's. The second build
# starts three seconds after the first, so that a time taken from the clock
# while building differs between them.
#
#   tests/reproducible_test.sh [COMMIT]     (default HEAD; edits not committed are not built)
#
# Each build gets half the cores. Needs what scripts/package needs, the
# Windows build included.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse "${1:-HEAD}")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nctools_reproducible_XXXXXX")
trap 'rm -rf "$scratch"' EXIT
[ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ] ||
  echo "Note: edits not committed are not part of this comparison of $commit" >&2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

clones=("$scratch/a/nctools" "$scratch/second/clone/of/the/tools")
jobs=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))
pids=()
for clone in "${clones[@]}"; do
  git clone -q --no-checkout "$root" "$clone"
  git -C "$clone" checkout -q "$commit"
  CMAKE_BUILD_PARALLEL_LEVEL=$jobs "$clone/scripts/package" >"$clone.log" 2>&1 &
  pids+=($!)
  [ ${#pids[@]} -eq 2 ] || sleep 3
done
for i in 0 1; do
  wait "${pids[$i]}" || { cat "${clones[$i]}.log" >&2; fail "scripts/package in ${clones[$i]}"; }
done

first="${clones[0]}/out"
second="${clones[1]}/out"
expect_names=$(cd "$first" && ls)
[ "$expect_names" = "$(cd "$second" && ls)" ] || fail "other files in out/: $(ls "$first") / $(ls "$second")"
(cd "$first" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match the releases"

# unpack OUT DIR -> every release of OUT unpacked below DIR, gzipped files too.
unpack() {
  mkdir -p "$2/deb" "$2/zip"
  dpkg-deb -x "$1"/*.deb "$2/deb"
  (cd "$2/zip" && cmake -E tar xf "$1"/*.zip)
  find "$2" -name '*.gz' -exec gzip -d {} +
}
status=0
for file in $expect_names; do
  if ! cmp -s "$first/$file" "$second/$file"; then
    echo "DIFFERENT: $file" >&2
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  unpack "$first" "$scratch/first"
  unpack "$second" "$scratch/second-out"
  diff -r "$scratch/first" "$scratch/second-out" >&2 || true
  fail "two builds of $commit differ"
fi

# No clone's path, nor the scratch folder's, in any file a release holds.
unpack "$first" "$scratch/unpacked"
cp "$first"/*.exe "$scratch/unpacked/"
if grep -r -a -l -F -e "$scratch" "$scratch/unpacked" >&2; then
  fail "a build folder's path stands in the files above"
fi
# The time stamp field of each program's header (PE: at 8 past the offset
# that stands at 60) holds the commit's time, not the build's.
epoch=$(git -C "$root" log -1 --format=%ct "$commit")
for exe in "$scratch"/unpacked/zip/*/*.exe; do
  header=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
  stamp=$(od -An -tu4 -j$((header + 8)) -N4 "$exe" | tr -d ' ')
  [ "$stamp" = "$epoch" ] || fail "$(basename "$exe") carries the time stamp $stamp, not the commit's $epoch"
done
# shellcheck disable=SC2086 # one name after another, on one line
echo "two builds of $commit in two folders: the same bytes in" $expect_names
