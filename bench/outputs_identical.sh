#!/usr/bin/env bash
# Converts a varied set of generated captures with two builds of mirelva-cli
# and compares every output byte for byte: every command, format, demosaic,
# layout and odd size. PNG files are compared by their decoded pixels (with
# Pillow), as their compression may differ; every other file by its bytes.
#
#   bench/outputs_identical.sh BEFORE_BUILD AFTER_BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
before=$(realpath "$1")/cli/mirelva-cli
after=$(realpath "$2")/cli/mirelva-cli
make_capture=$2/tests/support/make_capture
for tool in "$before" "$after" "$make_capture"; do
  [ -x "$tool" ] || { echo "outputs_identical: $tool is not built" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/mirelva-identical-XXXXXX")
trap 'rm -rf "$work"' EXIT

# name|width height|layout options. The generated capture is 16-bit; the
# other depths read its bytes as theirs, which is all a comparison needs.
captures=(
  "wide|2528 1896|"
  "odd|70 47|"
  "narrow|34 6|"
  "tall|64 1001|"
  "mipi10|2528 1896|--depth 10 --packing mipi"
  "packed12|98 61|--depth 12 --packing packed --cfa gbrg"
  "word14|130 33|--depth 14 --packing word --msb --endian big --cfa bggr"
  "header|96 40|--header 100 --stride 200 --cfa grbg"
  "short|128 64|--height 80"
)
# The settings each command is run with besides the layout.
runs=(
  "bmp"
  "bmp --gains 300,256,200 --ob -64"
  "split"
  "raw"
  "raw --out-depth 12"
  "raw --out-depth 8 --gains 128,256,512"
  "bmp --format tiff"
  "bmp --format png"
  "bmp --demosaic bilinear"
  "bmp --demosaic mhc --format tiff"
  "bmp --demosaic mhc --format png"
  "split --format tiff"
  "split --format png"
  "dng"
)
differ=0
checked=0
for capture in "${captures[@]}"; do
  IFS='|' read -r name size layout <<<"$capture"
  read -r width height <<<"$size"
  "$make_capture" "$work/$name.raw" "$width" "$height"
  # shellcheck disable=SC2206
  geometry=(--width "$width" --height "$height" $layout)
  for run in "${runs[@]}"; do
    for side in before after; do
      rm -rf "$work/$side"
      mkdir "$work/$side"
      cp "$work/$name.raw" "$work/$side/in.raw"
      tool=$before
      [ $side = after ] && tool=$after
      # shellcheck disable=SC2086
      (cd "$work/$side" && "$tool" $run -q "${geometry[@]}" in.raw >log 2>&1 || true)
    done
    for file in "$work/before"/*; do
      base=$(basename "$file")
      other="$work/after/$base"
      checked=$((checked + 1))
      if [ ! -e "$other" ]; then
        echo "MISSING $name: $run: $base"
        differ=1
      elif [[ $base == *.png ]]; then
        /usr/bin/python3 -c '
import sys
from PIL import Image
a, b = (Image.open(p) for p in sys.argv[1:3])
sys.exit(0 if a.size == b.size and a.mode == b.mode and a.tobytes() == b.tobytes() else 1)' \
          "$file" "$other" || { echo "DIFFER $name: $run: $base"; differ=1; }
      elif ! cmp -s "$file" "$other"; then
        echo "DIFFER $name: $run: $base"
        differ=1
      fi
    done
  done
done
echo "outputs_identical: $checked files compared"
exit $differ
