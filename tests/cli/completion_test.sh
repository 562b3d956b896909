#!/usr/bin/env bash
# Drives the bash completion of mirelva-cli as bash does: the words typed so
# far in COMP_WORDS, the completion function called, the offers read back
# from COMPREPLY. The commands, options and value lists it must offer are
# read from --help here, independently of how the completion was written.
#
#   completion_test.sh COMPLETION_FILE MIRELVA_CLI
set -u
completion=$1
program=$2
# shellcheck source=/dev/null
source "$completion" || exit 1
help=$("$program" --help) || exit 1
failures=0

# The offers for the last of the words, sorted, on one line.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _mirelva_cli
  if [ ${#COMPREPLY[@]} -gt 0 ]; then printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '; fi
}

# expect "WANTED OFFERS" WORD...
expect() {
  local want got
  want=$(printf '%s\n' $1 | sort | paste -sd' ')
  shift
  got=$(offers "$@")
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$*' offers '$got', expected '$want'"
    failures=$((failures + 1))
  fi
}

expect "bmp" mirelva-cli b
expect "$(sed -n '/^Commands:/,/^$/s/^  \([a-z]*\) .*/\1/p' <<<"$help")" mirelva-cli ""
expect "--depth" mirelva-cli bmp --dep
expect "10 12 14 16" mirelva-cli bmp --depth = 1
expect "gbrg grbg" mirelva-cli --cfa g
# A value is not taken for the command, a command is not offered twice.
expect "raw" mirelva-cli --width 40 --packed r
expect "" mirelva-cli bmp --width ""
# A number with a word beside it offers the word.
expect "auto" mirelva-cli va --threshold ""

# Input files after the command, and files for the options that take one.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
touch "$dir/scene.raw" "$dir/scene 2.raw" "$dir/film.amp"
cd "$dir" || exit 1
expect "scene.raw" mirelva-cli bmp --width 40 scene.
expect "film.amp" mirelva-cli raw --curve f
# Folders only where outputs go; files after every other path option.
mkdir "$dir/shots"
touch "$dir/shots.txt"
expect "shots" mirelva-cli bmp --out-dir sh
expect "shots" mirelva-cli bmp --out-dir = sh
for option in --list --report --curve; do
  expect "shots shots.txt" mirelva-cli va "$option" sh
done
offers mirelva-cli split "scene " >/dev/null
[ ${#COMPREPLY[@]} -eq 1 ] && [ "${COMPREPLY[0]}" = "scene 2.raw" ] ||
  { echo "FAIL: a name with a space is not offered whole"; failures=$((failures + 1)); }

# Every option the help names is offered, and every list of values it gives
# ("--depth 8|10|12|16") is offered for that option.
all_options=$(offers mirelva-cli -)
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
  [[ " $all_options " == *" $option "* ]] ||
    { echo "FAIL: $option is in --help but not completed"; failures=$((failures + 1)); }
done
while read -r option values; do
  expect "${values//|/ }" mirelva-cli bmp "$option" ""
done < <(grep -oE -- '^  --[a-z-]+ [^ ]*\|[^ ]*' <<<"$help")

# The layouts and output formats, once the tool takes them.
for named in "--packing aligned packed mipi word" "--format bmp png tiff"; do
  read -r option values <<<"$named"
  if grep -q -- "$option" <<<"$help"; then
    expect "$values" mirelva-cli bmp "$option" ""
  else
    echo "note: $option is not in --help yet"
  fi
done

[ $failures -eq 0 ] && echo "all completions as expected"
exit $((failures > 0))
