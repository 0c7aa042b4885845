# The helpers of every shell check: its assertions and their report, and what a deliverable records and does when run.
failures=0
export LC_ALL=C

expect() {
  local what="$1" found="$2" expected="$3"
  if [ "$found" != "$expected" ]; then
    printf 'FAIL %s\n  found:    %s\n  expected: %s\n' "$what" "$found" "$expected"
    failures=$((failures + 1))
  else
    printf 'ok   %s\n' "$what"
  fi
}

# expect_containing WHAT TEXT PIECE: TEXT holds PIECE, with runs of spaces and line ends in TEXT
# taken as one space (CMake folds its messages).
expect_containing() {
  local what="$1" text="$2" piece="$3"
  text="$(printf '%s' "$text" | tr -s ' \n' '  ')"
  if [[ "$text" != *"$piece"* ]]; then
    printf 'FAIL %s\n  found:    %s\n  expected a text holding: %s\n' "$what" "$text" "$piece"
    failures=$((failures + 1))
  else
    printf 'ok   %s\n' "$what"
  fi
}

finish() {
  [ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
}

runpath_of() {
  readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'
}
rpath_of() {
  readelf -d "$1" | sed -n 's/.*(RPATH).*\[\(.*\)\]/\1/p'
}
needed_by() {
  readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ' | sed 's/ $//'
}

# expect_no_path_of_this_machine FILE FOLDER...: none of the folders' paths appears anywhere in FILE.
expect_no_path_of_this_machine() {
  local file="$1" folder found=""
  shift
  for folder in "$@"; do
    if grep -q -a -F "$folder" "$file"; then
      found="$found $folder"
    fi
  done
  expect "$(basename "$file") records no path of this machine" "${found# }" ""
}

# The console's output and status, run with no library path of ours and a small frame.
run_console() {
  local status=0 output
  output="$(env -u LD_LIBRARY_PATH QCAM_SIM='width=4;height=3;bits=8' "$1" 2>&1)" || status=$?
  printf '%s\nstatus %d\n' "$output" "$status"
}

# What a plug-in call in GNU Octave gave, with no library path of ours: "grabbed CLASS ROWSxCOLUMNS
# from FOLDER", or "failed: MESSAGE".
run_plugin_in_octave() {
  local octave_cli="$1" folder="$2"
  env -u LD_LIBRARY_PATH QCAM_SIM='width=4;height=3;bits=8' "$octave_cli" --no-gui --norc --no-history --eval "
    addpath ('$folder');
    try
      printed = evalc ('f = tavikmex_grab;');
      printf ('grabbed %s %dx%d from %s\n', class (f), rows (f), columns (f), fileparts (which ('tavikmex_grab')));
    catch failure
      printf ('failed: %s\n', failure.message);
    end" 2>&1
}

# The Python interpreter a build made its package for, or nothing where it made none.
python_of_build() {
  local build_dir="$1"
  compgen -G "$build_dir/python/tavik_grab/_tavik_grab*.so" >/dev/null || return 0
  sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build_dir/CMakeCache.txt"
}

# What a grab through the Python package in FOLDER gave, with no library path of ours:
# "grabbed DTYPE ROWSxCOLUMNS from FOLDER", or "failed: STEP MESSAGE".
run_python_package() {
  local python="$1" folder="$2"
  (cd / && env -u LD_LIBRARY_PATH PYTHONPATH="$folder" QCAM_SIM='width=4;height=3;bits=8' "$python" -c "
import os, tavik_grab
try:
    frame, info = tavik_grab.grab()
    print('grabbed %s %dx%d from %s' % (frame.dtype, frame.shape[0], frame.shape[1],
                                        os.path.dirname(os.path.dirname(tavik_grab.__file__))))
except tavik_grab.GrabError as error:
    print('failed: %s %s' % (error.step, error))" 2>&1)
}
