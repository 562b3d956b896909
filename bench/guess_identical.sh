#!/usr/bin/env bash
# Shows that a change to the layout detective leaves its guesses as they
# were, byte for byte, scores included: record the guesses of one build on a
# varied set of files, then compare another build's against them.
#
#   bench/guess_identical.sh make SET          write the set (under 1 GB, a few minutes)
#   bench/guess_identical.sh record CLI SET OUT [SCORES]
#   bench/guess_identical.sh compare CLI SET OUT [SCORES]
#   bench/guess_identical.sh time CLI SET [N]  seconds per guess of the N largest files
#
# CLI is a mirelva-cli; its JSON rounds scores, so SCORES, a guess_scores
# (bench/guess_scores.cpp) linked with the same detective, adds every
# candidate's score in full.
#
# The set: sensor captures at sensors' own sizes, small and large, and at any
# size, odd ones included (bench/guess_testset.py: every depth, packing, byte
# order and Bayer order, headers, padded rows, trailing bytes); the layout
# detective's fuzz corpus; and some captures cut short at an odd byte.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3

make_set() {
  local set=$1
  mkdir -p "$set"
  "$python" "$here/guess_testset.py" --out "$set/small" --count 140 --seed 101 \
    --max-pixels 2100000 >/dev/null
  "$python" "$here/guess_testset.py" --out "$set/odd" --count 120 --seed 103 --odd-sizes >/dev/null
  "$python" "$here/guess_testset.py" --out "$set/large" --count 30 --seed 102 >/dev/null
  mkdir -p "$set/corpus" "$set/cut"
  cp "$here/../tests/fuzz/corpus/layout_guess/"* "$set/corpus/"
  local i=0 file size
  for file in "$set"/small/capture_0[0-3]?.raw; do
    size=$(stat -c %s "$file")
    head -c $((size * (30 + i % 60) / 100 + i % 7)) "$file" >"$set/cut/$(basename "$file")"
    i=$((i + 1))
  done
}

# Every file of the set in one order, with what the detective printed for
# it and its exit status.
record() {
  local cli=$1 set=$2 out=$3 scores=${4:-} file status
  local files=()
  mapfile -t files < <(find "$set" -type f ! -name '*.jsonl' | LC_ALL=C sort)
  : >"$out"
  for file in "${files[@]}"; do
    status=0
    printf '== %s\n' "${file#"$set"/}" >>"$out"
    "$cli" guess --json --top 5 "$file" >>"$out" 2>&1 || status=$?
    printf 'exit %d\n' "$status" >>"$out"
  done
  if [ -n "$scores" ]; then
    (cd "$set" && "$scores" "${files[@]#"$set"/}") >>"$out"
  fi
}

case "${1:-}" in
  make) make_set "$2" ;;
  record) record "$2" "$3" "$4" "${5:-}" ;;
  compare)
    now=$(mktemp)
    record "$2" "$3" "$now" "${5:-}"
    files=$(grep -c '^exit ' "$4")
    if cmp -s "$4" "$now"; then
      echo "identical: $files files"
      rm "$now"
    else
      echo "DIFFERENT (of $files files; now in $now):"
      diff "$4" "$now" | head -40
      exit 1
    fi
    ;;
  time)
    for file in $(find "$3" -type f -name '*.raw' -printf '%s %p\n' | sort -rn | head -"${4:-8}" |
      cut -d' ' -f2); do
      start=$(date +%s.%N)
      "$2" guess --json --top 5 "$file" >/dev/null 2>&1 || true
      end=$(date +%s.%N)
      printf '%.3f s  %s (%s bytes)\n' "$(echo "$end - $start" | bc)" "${file#"$3"/}" \
        "$(stat -c %s "$file")"
    done
    ;;
  *)
    sed -n '2,13p' "$0"
    exit 2
    ;;
esac
