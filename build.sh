#!/usr/bin/env bash
# Sets up, builds and runs Mirelva on Debian 12.
#
#   ./build.sh run    install what is missing, build, and open the dialog
#                     (without a display: a demonstration conversion instead)
#   ./build.sh test   install what is missing, build once, and run every
#                     test: the GoogleTest suites, the fuzz corpora replayed,
#                     and the Python module's pytest suites
#   ./build.sh check  the same, then two sanitizer builds: every test again
#                     under AddressSanitizer and UndefinedBehaviorSanitizer,
#                     and the parts that run threads under ThreadSanitizer
#
# MIRELVA_TEST_BUILD names the folder the tests are built in (default
# "build"); the sanitizer builds go into the same name with "-asan" and
# "-tsan" added. Every build compiles through ccache, so a second run
# compiles only what changed.
set -euo pipefail
cd "$(dirname "$0")"
test_dir=${MIRELVA_TEST_BUILD:-build}

# dcraw, exiftool and python3 are the independent readers the output tests
# check DNG, PNG and TIFF files with; pybind11 and the Python headers build
# the Python module, whose tests need numpy, pytest and Dask.
packages=(build-essential cmake ninja-build ccache pkg-config libgtest-dev libgmock-dev
          libbenchmark-dev libcli11-dev nlohmann-json3-dev libdeflate-dev libtiff-dev libpng-dev
          libplplot-dev libfftw3-dev
          qt6-base-dev fonts-dejavu-core fonts-arphic-uming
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

configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" >/dev/null
}

build() {
  configure "$@"
  cmake --build "$1" -j"$(nproc)"
}

# Every test of the build in folder $1.
run_tests() {
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" --output-on-failure -j"$(nproc)"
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
  test | check)
    install_missing
    build "$test_dir"
    run_tests "$test_dir"
    [ "$1" = check ] || exit 0
    # The whole suite again under the sanitizers: a read past a buffer or an
    # overflowing shift fails a test here even when its result looks right.
    # Speed is measured elsewhere, so the benchmarks are left out.
    build "$test_dir-asan" -DMIRELVA_SANITIZE=ON -DMIRELVA_BENCH=OFF
    run_tests "$test_dir-asan"
    # Threads let go of replaced files, which the output tests do side by
    # side, convert the files of a batch at once, which the batch tests and
    # the command line's tests do, decode the bands of one file at once, and
    # split the viewer's loops into stripes, which the view tests do; charts
    # are drawn from several threads at once by the report's tests.
    configure "$test_dir-tsan" -DMIRELVA_GUI=OFF -DMIRELVA_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
    cmake --build "$test_dir-tsan" -j"$(nproc)" \
      --target output_tests emva_report_tests core_tests cli_tests view_tests mirelva-cli
    export TSAN_OPTIONS=halt_on_error=1
    "$test_dir-tsan/tests/output/output_tests"
    "$test_dir-tsan/tests/output/emva_report_tests" --gtest_filter='PlotSvg.*'
    "$test_dir-tsan/tests/core/core_tests" --gtest_filter='Batch*:DecodeRawFile.Bands*:RunSideBySide*'
    "$test_dir-tsan/tests/cli/cli_tests" --gtest_filter='Cli.Jobs*'
    "$test_dir-tsan/tests/view/view_tests"
    ;;
  *)
    echo "usage: $0 run|test|check" >&2
    exit 2
    ;;
esac
