# Shared by the scripts: the project's folders and the packages a build needs.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TAVIK_BUILD_DIR:-$top/build}"
jobs="$(nproc 2>/dev/null || echo 2)"
octave_cli=(octave-cli --no-gui --norc --no-history)

# The build itself, the tests and benchmarks, and GNU Octave as the plug-in's host.
base_packages=(cmake make g++ libgtest-dev libbenchmark-dev octave liboctave-dev)
# The GenICam driver: Aravis (its pkg-config file names libusb), and the fake GigE Vision camera.
genicam_packages=(libaravis-dev aravis-tools libusb-1.0-0-dev)

# configure_and_build_in DIR [CMAKE OPTIONS...]: configures DIR with warnings as errors and builds it.
configure_and_build_in() {
  local dir="$1"
  shift
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
  # Warnings are errors, so a good build has nothing to say; a failed one shows its whole log.
  if ! cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1; then
    cat "$dir/build.log"
    echo "build failed in $dir" >&2
    return 1
  fi
}

configure_and_build() {
  configure_and_build_in "$build_dir" "$@"
}

# use_simulator_of DIR: the simulated driver of the build in DIR goes first on the loader's path, so
# the deliverables run on it even where that build carries the vendor's library beside them.
use_simulator_of() {
  export LD_LIBRARY_PATH="$1/simulator${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
}
