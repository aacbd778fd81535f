#!/usr/bin/env python3
"""Converts waveform files made by our builder with --table and reads each table back with pandas'
read_csv(path) and nothing else (sep="\\t" for txt), against the values of the plain layouts: every
frame's column against that frame exported on its own, every database orientation against the math
layout's matrix in the same orientation.

Usage: read_back.py --morvane BIN --make-wfm BIN
Exits with 77 when pandas is not installed, 1 when a check fails.
"""
import argparse
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

SKIPPED = 77
failures = []
ORIENTATIONS = ["rows-up", "rows-down", "columns-up", "columns-down"]


def check(condition, what):
    print(("ok      " if condition else "FAILED  ") + what)
    if not condition:
        failures.append(what)


def run(command, cwd):
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{command} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result


def number(text):
    text = text.strip()
    return math.nan if text == "#N/A" else float(text)


def plain_values(work, args, wfm, *options):
    """The value column of the math layout, as its text gives it."""
    run([args.morvane, "-q", "-t", "mlab", "-o", "plain.dat", *options, wfm], work)
    with open(os.path.join(work, "plain.dat"), newline="") as f:
        return [number(line) for line in f.read().split("\r\n")[:-1]]


def plain_times(work, args, wfm, *options):
    """The time column of the spreadsheet layout without its header cells."""
    run([args.morvane, "-q", "-t", "txt", "--frames", "1", "-o", "plain.txt", *options, wfm], work)
    with open(os.path.join(work, "plain.txt"), newline="") as f:
        return [number(line.rsplit("\t", 2)[-2]) for line in f.read().split("\r\n")[:-1] if line.count("\t") >= 4]


def plain_matrix(work, args, wfm, orientation, *options):
    run([args.morvane, "-q", "-t", "mlab", "--orientation", orientation, "-o", "plain.dat", *options, wfm], work)
    with open(os.path.join(work, "plain.dat"), newline="") as f:
        return [[int(cell) for cell in line.split("\t")] for line in f.read().split("\r\n")[:-1]]


def same(got, want):
    got = [float(x) for x in got]
    return len(got) == len(want) and all(
        (math.isnan(a) and math.isnan(b)) or a == b for a, b in zip(got, want))


def close(got, want):
    got = [float(x) for x in got]
    return len(got) == len(want) and all(math.isclose(a, b, rel_tol=1e-8, abs_tol=1e-300) for a, b in zip(got, want))


def table(work, args, wfm, name, *options):
    import pandas
    run([args.morvane, "-q", "-t", "csv", "--table", "-o", name + ".csv", *options, wfm], work)
    run([args.morvane, "-q", "-t", "txt", "--table", "-o", name + ".txt", *options, wfm], work)
    csv = pandas.read_csv(os.path.join(work, name + ".csv"))
    txt = pandas.read_csv(os.path.join(work, name + ".txt"), sep="\t")
    check(csv.equals(txt), f"{name}: the txt table reads as the csv table")
    return csv


def check_waveforms(work, args):
    run([args.make_wfm, "one.wfm", "--points", "3000", "--pattern", "sine", "--scale", "1e-4", "--interval", "2e-9",
         "--hoffset", "-1e-6", "--label", "CH1"], work)
    run([args.make_wfm, "five.wfm", "--points", "400", "--frames", "5", "--pattern", "random", "--scale", "0.01",
         "--label", "Probe \"A\", 10x"], work)
    # Samples that are not numbers: float64 samples, whose curve ends the file.
    run([args.make_wfm, "nan.wfm", "--encoding", "float64", "--points", "500", "--pattern", "random", "--label", "CH1"],
        work)
    with open(os.path.join(work, "nan.wfm"), "r+b") as wfm:
        for back in (1, 250):
            wfm.seek(-8 * back, os.SEEK_END)
            wfm.write(struct.pack("<d", float("nan")))

    for wfm in ("one.wfm", "nan.wfm"):
        got = table(work, args, wfm, wfm[:-4])
        check(list(got.columns) == ["time [s]", "CH1 [V]"], f"{wfm}: the names {list(got.columns)}")
        check(same(got["time [s]"], plain_times(work, args, wfm)), f"{wfm}: every time, every row")
        check(same(got["CH1 [V]"], plain_values(work, args, wfm)), f"{wfm}: every value, #N/A as NaN")
    check(table(work, args, "nan.wfm", "nan")["CH1 [V]"].isna().sum() == 2, "nan.wfm: #N/A reads as NaN")

    got = table(work, args, "five.wfm", "five")
    label = 'Probe "A", 10x'
    check(list(got.columns) == ["time [s]"] + [f"{label} frame {k} [V]" for k in range(1, 6)],
          f"five.wfm: the names {list(got.columns)}")
    check(same(got["time [s]"], plain_times(work, args, "five.wfm")), "five.wfm: the times of a frame")
    for k in range(1, 6):
        check(same(got[f"{label} frame {k} [V]"], plain_values(work, args, "five.wfm", "--frames", str(k))),
              f"five.wfm: the column of frame {k} is that frame exported on its own")

    # Frames 2 to 4, by time and thinned: the same selection as the layouts'.
    got = table(work, args, "five.wfm", "some", "--frames", "2:4", "--time", "50ms:", "--every", "7")
    check(len(got.columns) == 4 and got.columns[1] == f"{label} frame 2 [V]", f"some: the names {list(got.columns)}")
    for k in range(2, 5):
        check(same(got[f"{label} frame {k} [V]"],
                   plain_values(work, args, "five.wfm", "--frames", str(k), "--time", "50ms:", "--every", "7")),
              f"some: frame {k} by time and thinned")

    # The math table: the points x frames matrix.
    import numpy
    run([args.morvane, "-q", "-t", "mlab", "--table", "-o", "five.dat", "five.wfm"], work)
    matrix = numpy.loadtxt(os.path.join(work, "five.dat"), ndmin=2)
    check(matrix.shape == (400, 5), f"five.dat: a {matrix.shape} matrix")
    check(all(same(matrix[:, k - 1], plain_values(work, args, "five.wfm", "--frames", str(k))) for k in range(1, 6)),
          "five.dat: each column a frame")


def check_databases(work, args):
    run([args.make_wfm, "db.wfm", "--database", "--columns", "37", "--rows", "11", "--pattern", "random",
         "--interval", "1e-5", "--hoffset", "-1e-4", "--vinterval", "0.25", "--voffset", "-1"], work)
    info = json.loads(run([args.morvane, "--json", "db.wfm"], work).stdout)
    times = [(c - info["trigger_point"]) * info["sample_interval"] for c in range(info["columns"])]
    rows = [info["vertical_offset"] + info["vertical_scale"] * (r - info["vertical_user_offset"])
            for r in range(info["rows"])]
    for orientation in ORIENTATIONS:
        got = table(work, args, "db.wfm", "db-" + orientation, "--orientation", orientation)
        want = plain_matrix(work, args, "db.wfm", orientation)
        check(got.iloc[:, 1:].to_numpy().tolist() == want, f"db {orientation}: every count in place")
        line_values = rows if orientation.startswith("rows") else times
        cell_values = times if orientation.startswith("rows") else rows
        if orientation.endswith("down"):
            (line_values if orientation.startswith("rows") else cell_values).reverse()
        check(close(got.iloc[:, 0], line_values), f"db {orientation}: each line's row value or time")
        check(close(got.columns[1:], cell_values), f"db {orientation}: the column times or row values")
        if orientation.endswith("down"):
            (line_values if orientation.startswith("rows") else cell_values).reverse()
    got = table(work, args, "db.wfm", "db-some", "--time", "0:", "--every", "3")
    check(got.iloc[:, 1:].to_numpy().tolist() == plain_matrix(work, args, "db.wfm", "1", "--time", "0:", "--every", "3"),
          "db by time and thinned: its columns")
    check(close(got.columns[1:], times[10::3]), "db by time and thinned: the column times")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--morvane", required=True)
    parser.add_argument("--make-wfm", required=True)
    args = parser.parse_args()
    try:
        import numpy  # noqa: F401
        import pandas  # noqa: F401
    except ImportError:
        print("SKIPPED: pandas is not installed")
        return SKIPPED
    args.morvane, args.make_wfm = os.path.abspath(args.morvane), os.path.abspath(args.make_wfm)
    with tempfile.TemporaryDirectory(prefix="morvane-tables-") as work:
        check_waveforms(work, args)
        check_databases(work, args)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
