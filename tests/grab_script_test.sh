#!/usr/bin/env bash
# scripts/grab as a user calls it, against the build tree it is given (never rebuilding it): its
# usage, a picture path relative to the caller's folder, the raw .tif frame, and an empty frame.
# usage: grab_script_test.sh SCRIPTS/GRAB BUILD-DIR
set -uo pipefail
grab="$1"
export TAVIK_BUILD_DIR="$2" TAVIK_SKIP_BUILD=1

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# run SETTINGS ARGUMENTS...: runs the script from $work/caller with QCAM_SIM=SETTINGS; sets output and status.
mkdir -p "$work/caller/pictures"
run() {
  local settings="$1"
  shift
  output="$(cd "$work/caller" && QCAM_SIM="$settings" "$grab" "$@" 2>&1)"
  status=$?
}

# The usage, with neither the set-up nor the build: pointed at a build folder that is not there,
# with the build switched back on, it must leave that folder unmade.
for option in --help -h; do
  output="$(TAVIK_SKIP_BUILD=0 TAVIK_BUILD_DIR="$work/no-build" "$grab" "$option" 2>&1)"
  status=$?
  [ "$status" -eq 0 ] || fail "$option: exit status $status"
  [[ "$output" == usage:* ]] || fail "$option: no usage line first: $output"
  [[ "$output" == *"frame: empty"* ]] || fail "$option: the usage does not document the empty frame"
  [ ! -e "$work/no-build" ] || fail "$option: a build folder was made"
done

# A relative picture path is taken from the folder the script was called from.
run "width=64;height=48" pictures/frame.png
[ "$status" -eq 0 ] || fail "relative path: exit status $status: $output"
[[ "$output" == *$'\nframe: int16, 64-by-48, minimum 0, maximum 4095\n'* ]] || fail "relative path: summary: $output"
[[ "$output" == *"picture: $work/caller/pictures/frame.png" ]] || fail "relative path: picture line: $output"
[ "$(head -c 4 "$work/caller/pictures/frame.png" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 89504e47 ] ||
  fail "relative path: no PNG picture in the caller's folder"

# The extension names the picture's format: a .jpg is a JPEG.
run "width=64;height=48" pictures/frame.jpg
[ "$status" -eq 0 ] || fail "jpeg: exit status $status: $output"
[ "$(head -c 3 "$work/caller/pictures/frame.jpg" 2>/dev/null | od -An -tx1 | tr -d ' ')" = ffd8ff ] ||
  fail "jpeg: no JPEG picture in the caller's folder"

# A .tif picture is the raw frame, saved by the console tester, again relative to the caller.
run "width=64;height=48" pictures/raw.tif
[ "$status" -eq 0 ] || fail "raw frame: exit status $status: $output"
[[ "$output" == *" origFrame.width: 64 [pixels]"* ]] || fail "raw frame: no frame report: $output"
[[ "$output" == *"picture: $work/caller/pictures/raw.tif" ]] || fail "raw frame: picture line: $output"
[ "$(head -c 4 "$work/caller/pictures/raw.tif" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 49492a00 ] ||
  fail "raw frame: no TIFF in the caller's folder"

# An empty frame is reported as such, with status 2 and no picture.
for case in "bits=65|frame: empty, int32, 0-by-0" "width=0;height=3|frame: empty, int16, 0-by-3" \
            "width=5;height=0;bits=8|frame: empty, int8, 5-by-0"; do
  settings="${case%%|*}"
  expected="${case#*|}"
  run "$settings" empty.png
  [ "$status" -eq 2 ] || fail "$settings: exit status $status: $output"
  [[ "$output" == *$'\n'"$expected" ]] || fail "$settings: expected '$expected' last: $output"
  [ ! -e "$work/caller/empty.png" ] || fail "$settings: a picture was saved"
done

[ "$failures" -eq 0 ] && echo "grab script: ok"
exit $((failures > 0))
