#!/usr/bin/env bash
# The stack's mean and standard deviation over many 12 MP frames of 12-bit
# packed samples: the input rate and the peak memory, against the frame's
# own size in float32. Build with -DCMAKE_BUILD_TYPE=Release first; the
# capture (1.8 GB for 100 frames) is generated once and read from the page
# cache, so the figures are those of the decoding and the sums, not the disk.
#
#   bench/stack_memory.sh BUILD [FRAMES] [EXTRA STACK OPTIONS...]
set -euo pipefail
cli=$(realpath "$1")/cli/mirelva-cli
frames=${2:-100}
shift $(($# < 2 ? $# : 2))
[ -x "$cli" ] || { echo "stack_memory: $cli is not built" >&2; exit 2; }
width=4056
height=3040
frame_bytes=$((width * height * 3 / 2))
work=${STACK_BENCH_DIR:-${TMPDIR:-/tmp}/mirelva-stack-bench}
mkdir -p "$work"
capture=$work/frames_${frames}.raw
if [ "$(stat -c %s "$capture" 2>/dev/null || echo 0)" != $((frame_bytes * frames)) ]; then
  head -c $((frame_bytes * frames)) /dev/urandom >"$capture"
fi
cat "$capture" >/dev/null  # into the page cache
layout=(--width $width --height $height --depth 12 --packing packed)
/usr/bin/time -v "$cli" stack "${layout[@]}" --frames all --out "$work/mean.tif" \
  --std "$work/std.tif" "$@" "$capture" 2>"$work/time.txt"
seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
  for (i = 1; i <= n; ++i) s = s * 60 + t[i]; print s }' "$work/time.txt")
peak_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
# On a busy machine the wall time says more of the others than of the stack;
# the CPU time it took says what a quiet one would give it.
cpu=$(awk -F': ' '/(User|System) time \(seconds\)/ { s += $2 } END { print s }' "$work/time.txt")
awk -v s="$seconds" -v kb="$peak_kb" -v bytes=$((frame_bytes * frames)) -v cpu="$cpu" \
  -v float_frame=$((width * height * 4)) -v n="$frames" 'BEGIN {
  printf "frames %d, input %.2f GB, %.2f s: %.2f GB/s\n", n, bytes / 1e9, s, bytes / 1e9 / s
  printf "CPU %.2f s (user + system): %.2f GB per CPU second\n", cpu, bytes / 1e9 / cpu
  printf "peak RSS %.1f MB: %.2f frames of float32 (%.1f MB each)\n", kb * 1024 / 1e6,
    kb * 1024 / float_frame, float_frame / 1e6
}'
