# Shared by the scripts: the project's folders, the packages a build needs, and building a preset's tree.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TAVIK_BUILD_DIR:-$top/build}"
# TAVIK_JOBS limits the parallel jobs of builds and test runs (on a shared machine); default: every core.
jobs="${TAVIK_JOBS:-$(nproc 2>/dev/null || echo 2)}"
octave_cli=(octave-cli --no-gui --norc --no-history)

# The build itself, the tests and benchmarks, GNU Octave as the plug-in's host, and libtiff and libpng
# for the frame files of the console and the Python package (--save, tavik_grab.save); for the live
# view's figure in Octave under xvfb-run, the X server and the font Octave's figures draw their text in.
base_packages=(cmake make g++ libgtest-dev libbenchmark-dev octave liboctave-dev libtiff-dev libpng-dev
               xvfb fonts-freefont-otf)
# The Python package: Debian's interpreter with its headers, NumPy, pybind11, pytest and Pillow; the
# readers its tests check the frame files with (tifffile, libtiff's tiffinfo, and ImageJ run headless
# under xvfb-run); mypy, which checks its types; and what pip and python3 -m build need to build it
# offline in a virtual environment.
python_packages=(python3 python3-dev pybind11-dev python3-numpy python3-pytest python3-pil python3-tifffile python3-matplotlib libtiff-tools
                 imagej xvfb python3-mypy python3-setuptools python3-wheel python3-build python3-venv)
python3_debian=/usr/bin/python3
# The GenICam driver: Aravis (its pkg-config file names libusb) found through pkg-config, the fake
# GigE Vision camera, Aravis' own Python bindings for the test beside the package, and ip and nsenter
# for the cameras' network namespace.
genicam_packages=(libaravis-dev aravis-tools libusb-1.0-0-dev pkgconf gir1.2-aravis-0.8 python3-gi iproute2 util-linux)

# with_camera_net NAME COMMAND...: COMMAND with the fake cameras' network namespace NAME made first
# (where the run may) and removed after, as the tests' fixture does; the one way the scripts run the
# fake camera.
with_camera_net() {
  local name="$1" status
  shift
  "$top/tests/genicam/camera_netns" "$name" make
  "$top/tests/genicam/camera_netns" "$name" run "$@"
  status=$?
  "$top/tests/genicam/camera_netns" "$name" remove
  return $status
}

# build_preset PRESET [DIR]: configures the build tree of CMakePresets.json's PRESET (in DIR instead of
# the preset's own folder, when given) and builds it. Every preset makes warnings errors.
build_preset() {
  local preset="$1" configured dir
  local configure=(cmake -S "$top" --preset "$preset")
  [ -z "${2:-}" ] || configure+=(-B "$2")
  # Configuring shows its warnings and errors; the rest of what it says is read for the tree's folder.
  configured="$("${configure[@]}")" || return 1
  dir="$(sed -n 's/^-- Build files have been written to: //p' <<<"$configured" | tail -1)"
  [ -f "$dir/build.log" ] ||
    echo "Building $dir (preset $preset) for the first time: this takes a few minutes."
  # Warnings are errors, so a good build has nothing to say; a failed one shows its whole log.
  if ! cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1; then
    cat "$dir/build.log"
    echo "build failed in $dir" >&2
    return 1
  fi
}

# test_preset PRESET [CTEST OPTIONS...]: runs the tests of CMakePresets.json's test PRESET. ctest reads
# the presets from the folder it is started in.
test_preset() {
  (cd "$top" && ctest --preset "$@")
}

# The plain build, in TAVIK_BUILD_DIR when that is set.
configure_and_build() {
  build_preset plain "$build_dir"
}

# use_simulator_of DIR: the simulated driver of the build in DIR goes first on the loader's path, so
# the deliverables run on it even where that build carries the vendor's library beside them.
use_simulator_of() {
  export LD_LIBRARY_PATH="$1/simulator${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
}

# valgrind memcheck as every check runs it: any error or leak (definite, indirect, possible) fails the run.
valgrind_memcheck=(valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible
                   --show-leak-kinds=definite,indirect,possible)

# The Windows cross-builds of both widths, and wine to run them (wine64 for the 64-bit ones).
windows_compilers=(g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64)
windows_packages=("${windows_compilers[@]}" wine wine32:i386 wine64)
