# Shared by the scripts: the project's folders and the packages a build needs.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TAVIK_BUILD_DIR:-$top/build}"
jobs="$(nproc 2>/dev/null || echo 2)"
octave_cli=(octave-cli --no-gui --norc --no-history)

# The build itself, the tests and benchmarks, and GNU Octave as the plug-in's host.
base_packages=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev octave liboctave-dev)

configure_and_build() {
  cmake -S "$top" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
  cmake --build "$build_dir" -j "$jobs"
}
