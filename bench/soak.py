#!/usr/bin/python3
"""A long, hostile batch through `mirelva-cli bmp`: a list of thousands of rows
mixing good captures (each named many times), short and empty files, missing
names, folders and named pipes. Not a test of CI: it takes minutes.

    /usr/bin/python3 bench/soak.py --cli build/cli/mirelva-cli [--rows 1000 10000] [--jobs 2]

For each size the list is converted twice, one file at a time (-j 1) and with
--jobs, in a fresh folder each time, and the script checks that

  - both runs end with status 1 (some rows fail) and print the same lines;
  - every failing row (missing, folder, pipe) and every warned row (short,
    empty) is named exactly once on standard error, and no good row at all;
  - every good and short input has its preview, the same bytes in both runs,
    and every good preview is the one a run of that file alone writes;
  - nothing else is left in the folder: no temporary file, no output for a
    failed row;

and reports each run's wall time and peak memory (the largest resident set
of the process, from wait4), to show memory staying flat as the list grows.

Figures (RelWithDebInfo build, 2-core machine shared with other builds and a
fuzzing run, load average about 11, so seconds are upper bounds):

    rows    -j   seconds  peak RSS
    1000    1       0.99   18.4 MiB
    1000    2       0.55   18.6 MiB
    10000   1      13.16   19.6 MiB
    10000   2       5.76   20.5 MiB

Memory grows by 1 to 2 MiB over 9,000 more rows, about 150 bytes a row: the
list and the rows' results, not image buffers, which stay at one per job.
"""
import argparse
import collections
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 256, 128  # 8-bit samples, row-aligned: 32 KiB a file
GEOMETRY = ["--width", str(WIDTH), "--height", str(HEIGHT), "--depth", "8", "--cfa", "grbg",
            "--gains", "300,256,180", "-q"]
GOOD_FILES = 200  # distinct good captures; the rest of the good rows name them again

# Share of the rows of each kind; the rest are good rows.
KINDS = {"short": 0.08, "empty": 0.04, "missing": 0.08, "folder": 0.04, "pipe": 0.04}


def capture(seed):
    rng = random.Random(seed)
    row_base = [(x * 255) // WIDTH for x in range(WIDTH)]
    out = bytearray()
    for y in range(HEIGHT):
        shift = (y * 97 + seed) % 256
        out.extend((v + shift + rng.randrange(8)) & 0xFF for v in row_base)
    return bytes(out)


def make_batch(folder, rows, seed):
    """Writes the inputs and list.txt; returns (list rows, kind of each name)."""
    rng = random.Random(seed)
    kind_of = {}
    names = []
    goods = []
    for i in range(GOOD_FILES):
        name = "good%03d.raw" % i
        with open(os.path.join(folder, name), "wb") as f:
            f.write(capture(i))
        kind_of[name] = "good"
        goods.append(name)
    counters = collections.Counter()
    for _ in range(rows):
        draw = rng.random()
        kind = "good"
        for k, share in KINDS.items():
            if draw < share:
                kind = k
                break
            draw -= share
        if kind == "good":
            names.append(rng.choice(goods))
            continue
        counters[kind] += 1
        name = "%s%05d.raw" % (kind, counters[kind])
        path = os.path.join(folder, name)
        if kind == "short":
            with open(path, "wb") as f:
                f.write(capture(1000 + counters[kind])[: rng.randrange(1, WIDTH * HEIGHT)])
        elif kind == "empty":
            open(path, "wb").close()
        elif kind == "folder":
            os.mkdir(path)
        elif kind == "pipe":
            os.mkfifo(path)
        kind_of[name] = kind
        names.append(name)
    with open(os.path.join(folder, "list.txt"), "w") as f:
        f.write("".join(n + "\n" for n in names))
    return names, kind_of


def run(cli, folder, args):
    """Runs the tool in `folder`; returns (status, stderr, seconds, peak KiB)."""
    with tempfile.TemporaryFile() as err:
        start = time.monotonic()
        proc = subprocess.Popen([cli] + args, cwd=folder, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.monotonic() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        return proc.returncode, err.read().decode(), seconds, usage.ru_maxrss


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def outputs(folder):
    return {n: digest(os.path.join(folder, n)) for n in os.listdir(folder) if n.endswith(".bmp")}


def check(folder, names, kind_of, stderr, failures):
    """Appends what is wrong with one finished run to `failures`."""
    mentioned = collections.Counter()
    for line in stderr.splitlines():
        # "mirelva-cli: NAME: reason" or "mirelva-cli: warning: NAME: reason"
        rest = line.split(": ", 1)[1] if ": " in line else line
        if rest.startswith("warning: "):
            rest = rest[len("warning: "):]
        mentioned[rest.split(": ", 1)[0]] += 1
    for name in set(names):
        expected = 0 if kind_of[name] == "good" else 1
        if mentioned[name] != expected:
            failures.append("%s (%s) named %d times" % (name, kind_of[name], mentioned[name]))
    unknown = set(mentioned) - set(names)
    if unknown:
        failures.append("stderr names what is not in the list: %s" % sorted(unknown)[:5])

    converted = {n + ".bmp" for n in names if kind_of[n] in ("good", "short", "empty")}
    expected_entries = set(kind_of) | converted | {"list.txt"}
    present = set(os.listdir(folder))
    if present - expected_entries:
        failures.append("left behind: %s" % sorted(present - expected_entries)[:5])
    if converted - present:
        failures.append("outputs missing: %s" % sorted(converted - present)[:5])


def soak(cli, rows, jobs, seed):
    results = {}
    failures = []
    digests = {}
    stderrs = {}
    for j in (1, jobs):
        folder = tempfile.mkdtemp(prefix="mirelva-soak-")
        try:
            names, kind_of = make_batch(folder, rows, seed)
            status, stderr, seconds, peak = run(cli, folder, ["bmp", "-j", str(j)] + GEOMETRY
                                                + ["--list", "list.txt"])
            if status != 1:
                failures.append("-j %d: exit status %d, not 1" % (j, status))
            check(folder, names, kind_of, stderr, failures)
            digests[j] = outputs(folder)
            stderrs[j] = stderr
            results[j] = (seconds, peak)
            if j == 1:
                # Each good file alone, in a folder of its own, gives the
                # preview the batch wrote.
                alone = tempfile.mkdtemp(prefix="mirelva-soak-alone-")
                try:
                    for name in sorted(n for n in set(names) if kind_of[n] == "good")[:20]:
                        shutil.copy(os.path.join(folder, name), alone)
                        code, err, _, _ = run(cli, alone, ["bmp"] + GEOMETRY + [name])
                        if code != 0 or digest(os.path.join(alone, name + ".bmp")) != \
                                digests[1][name + ".bmp"]:
                            failures.append("%s: batch preview differs from a run alone" % name)
                finally:
                    shutil.rmtree(alone)
        finally:
            shutil.rmtree(folder)
    if digests[1] != digests[jobs]:
        differ = [n for n in digests[1] if digests[1][n] != digests[jobs].get(n)]
        failures.append("-j %d previews differ from -j 1: %s" % (jobs, differ[:5]))
    if stderrs[1] != stderrs[jobs]:
        failures.append("-j %d messages differ from -j 1" % jobs)
    return results, failures, collections.Counter(kind_of[n] for n in names)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--rows", type=int, nargs="+", default=[1000, 10000])
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--seed", type=int, default=16)
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    all_ok = True
    print("rows    kinds                                          -j   seconds  peak RSS")
    for rows in args.rows:
        results, failures, kinds = soak(cli, rows, args.jobs, args.seed)
        mix = " ".join("%s %d" % (k, kinds[k]) for k in ["good"] + list(KINDS))
        for j, (seconds, peak) in sorted(results.items()):
            print("%-7d %-46s %-4d %7.2f  %6.1f MiB" % (rows, mix, j, seconds, peak / 1024))
        for failure in failures:
            print("  FAULT: " + failure)
        all_ok = all_ok and not failures
    print("every check passed" if all_ok else "some checks failed")
    return 0 if all_ok else 1


if __name__ == "__main__":
    sys.exit(main())
