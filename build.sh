#!/usr/bin/env bash
# Sets up, builds and runs Mirelva on Debian 12.
#
#   ./build.sh run    install what is missing, build, and open the dialog
#                     (without a display: a demonstration conversion instead)
#   ./build.sh test   install what is missing, build, and run every test; then
#                     build again with AddressSanitizer and
#                     UndefinedBehaviorSanitizer and run every test once more,
#                     and with ThreadSanitizer for the output tests, whose
#                     files are let go of on threads of their own
#
# MIRELVA_TEST_BUILD names the folder the tests are built in (default
# "build"); the sanitizer builds go into the same name with "-asan" and
# "-tsan" added.
set -euo pipefail
cd "$(dirname "$0")"
test_dir=${MIRELVA_TEST_BUILD:-build}

# dcraw, exiftool and python3 are the independent readers the output tests
# check DNG, PNG and TIFF files with; pybind11 and the Python headers build
# the Python module, whose tests need numpy, pytest and Dask.
packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libcli11-dev libtiff-dev libpng-dev qt6-base-dev fonts-dejavu-core fonts-arphic-uming
          help2man man-db bash-completion dcraw libimage-exiftool-perl python3
          pybind11-dev python3-dev python3-numpy python3-pytest python3-distributed)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

demo() {
  local demo_dir
  demo_dir=$(mktemp -d "${TMPDIR:-/tmp}/mirelva-demo-XXXXXX")
  ./build/tests/support/make_capture "$demo_dir/scene.raw"
  ./build/cli/mirelva-cli bmp "$demo_dir/scene.raw"
  ./build/cli/mirelva-cli split "$demo_dir/scene.raw"
  ./build/cli/mirelva-cli raw --out-depth 8 "$demo_dir/scene.raw"
  echo "Converted a generated 2528 x 1896 16-bit RGGB capture. Outputs in $demo_dir:"
  ls -1 "$demo_dir"
}

case "${1:-}" in
  run)
    install_missing
    build build
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/ui/mirelva ]; then
      exec ./build/ui/mirelva
    fi
    echo "No display: running a demonstration conversion with mirelva-cli instead of the dialog."
    demo
    ;;
  test)
    install_missing
    build "$test_dir"
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$test_dir" --output-on-failure -j"$(nproc)"
    # The whole suite again under the sanitizers: a read past a buffer or an
    # overflowing shift fails a test here even when its result looks right.
    # Speed is measured elsewhere, so the benchmarks are left out.
    build "$test_dir-asan" -DMIRELVA_SANITIZE=ON -DMIRELVA_BENCH=OFF
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$test_dir-asan" --output-on-failure -j"$(nproc)"
    # Threads let go of replaced files, which the output tests do side by
    # side, convert the files of a batch at once, which the batch tests and
    # the command line's tests do, and decode the bands of one file at once.
    cmake -S . -B "$test_dir-tsan" -G Ninja -DMIRELVA_GUI=OFF -DMIRELVA_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
    cmake --build "$test_dir-tsan" -j"$(nproc)" --target output_tests core_tests cli_tests mirelva-cli
    TSAN_OPTIONS=halt_on_error=1 "$test_dir-tsan/tests/output/output_tests"
    TSAN_OPTIONS=halt_on_error=1 "$test_dir-tsan/tests/core/core_tests" --gtest_filter='Batch*:DecodeRawFile.Bands*'
    TSAN_OPTIONS=halt_on_error=1 "$test_dir-tsan/tests/cli/cli_tests" --gtest_filter='Cli.Jobs*'
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
