#!/usr/bin/env bash
# Installs the build into a scratch root, as a package would be staged, and
# checks that the manual pages render with man and that bash can load the
# completion from where bash-completion looks for it.
#
#   install_test.sh BUILD_DIR PREFIX MAN_DIR COMPLETION_DIR PAGE...
# MAN_DIR and COMPLETION_DIR are relative to PREFIX unless absolute.
set -u
build=$1
prefix=$2
man_dir=$3
completion_dir=$4
shift 4
if [ $# -eq 0 ]; then
  echo "skipped: help2man was not found, so no manual page was built"
  exit 77
fi
if ! command -v man >/dev/null; then
  echo "skipped: man is not installed (Debian package man-db)"
  exit 77
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >/dev/null || exit 1
under_root() { case $1 in /*) echo "$root$1" ;; *) echo "$root$prefix/$1" ;; esac; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
for page in "$@"; do
  file=$(under_root "$man_dir")/$page.1
  [ -f "$file" ] || { fail "$file was not installed"; continue; }
  # man reports unknown requests and lines it cannot lay out on stderr.
  text=$(LC_ALL=C MANWIDTH=80 man -l "$file" 2>"$root/man.err") || fail "man -l $page.1 failed"
  [ -s "$root/man.err" ] && fail "man -l $page.1 complained: $(cat "$root/man.err")"
  title=$(tr '[:lower:]' '[:upper:]' <<<"$page")
  # The command line's page shows every option its --help names.
  if [ "$page" = mirelva-cli ]; then
    for option in $("$root$prefix/bin/mirelva-cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
      grep -qF -- "$option" <<<"$text" || fail "$page.1 does not show $option"
    done
  fi
  for part in "$title(1)" "NAME" "$page - " "SYNOPSIS" "DESCRIPTION" "SEE ALSO"; do
    grep -qF -- "$part" <<<"$text" || fail "$page.1 renders without '$part'"
  done
done

# The viewer's desktop entry starts an installed program with an installed icon.
for page in "$@"; do
  [ "$page" = mirelva-view ] || continue
  entry=$(under_root share/applications)/mirelva-view.desktop
  if [ -f "$entry" ]; then
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "$root$prefix/bin/$program" ] || fail "$entry starts $program, which was not installed"
    [ -f "$(under_root share/icons/hicolor/48x48/apps)/$icon.png" ] ||
      fail "$entry shows icon $icon, which was not installed"
  else
    fail "$entry was not installed"
  fi
done

completion=$(under_root "$completion_dir")/mirelva-cli
if [ -f "$completion" ]; then
  bash -c 'source "$1" && complete -p mirelva-cli' _ "$completion" >/dev/null ||
    fail "bash does not take $completion as the completion of mirelva-cli"
else
  fail "$completion was not installed"
fi

# The installed program finds the report's module where it was installed:
# a small simulated monochrome sensor, read as 16-bit words.
if "${PYTHON3:-python3}" -c 'import numpy' 2>/dev/null; then
  data=$root/emva
  mkdir -p "$data"
  "${PYTHON3:-python3}" - "$data" <<'EOF'
import pathlib, sys
import numpy as np
folder = pathlib.Path(sys.argv[1])
rng = np.random.default_rng(1288)
lines = ["v 4.0", "n 12 32 32"]
count = 0
def series(head, electrons, n):
    global count
    lines.append(head)
    for _ in range(n):
        signal = rng.poisson(electrons, (32, 32)) + rng.normal(0, 4, (32, 32))
        dn = np.clip(np.round(64 + 0.25 * signal), 0, 4095).astype("<u2")
        dn.tofile(folder / f"{count}.raw")
        lines.append(f"i {count}.raw")
        count += 1
for k in range(1, 13):
    series(f"b {k * 1000000} {k * 3000}", k * 1500, 2)
    series(f"d {k * 1000000}", 0, 2)
series("b 6000000 18000", 9000, 6)
series("d 6000000", 0, 6)
(folder / "set.txt").write_text("\n".join(lines) + "\n")
EOF
  "$root$prefix/bin/mirelva-cli" emva --cfa mono --packing word --report "$data/report.html" \
    "$data/set.txt" >/dev/null 2>"$root/emva.err" ||
    fail "the installed mirelva-cli wrote no emva report: $(cat "$root/emva.err")"
  grep -q "<svg" "$data/report.html" 2>/dev/null || fail "the installed emva report has no chart"
fi

[ $failures -eq 0 ] && echo "installed pages, completion and report module as expected"
exit $((failures > 0))
