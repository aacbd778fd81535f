#!/usr/bin/env python3
"""Converts waveform files made by our builder to the binary formats and reads them back with a
real client, element by element against the doubles and counts that the --exact text gives.

Usage: round_trips.py CLIENT --morvane BIN --make-wfm BIN [--readme README.md --examples DIR]
CLIENT is numpy or numpy-large. The README's recipes for the arrays are run too, over outputs of
the shipped examples. Exits with 77 when the client is not installed, 1 when a check fails.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SKIPPED = 77
failures = []

# Waveforms of every encoding, either byte order, several frames; each is converted whole.
WAVEFORMS = {
    "int8": ["--encoding", "int8", "--points", "300", "--scale", "0.04", "--offset", "0.5", "--pattern", "sine"],
    "int16": ["--encoding", "int16", "--points", "1000", "--scale", "1e-4", "--hoffset", "-2e-4", "--pattern", "sine"],
    "int32_big": ["--encoding", "int32", "--points", "500", "--scale", "3e-9", "--big-endian", "--pattern", "random"],
    "float32": ["--encoding", "float32", "--points", "700", "--pattern", "random", "--version", "2"],
    "float64": ["--encoding", "float64", "--points", "400", "--pattern", "random", "--scale", "0.1", "--offset", "-1"],
    "frames": ["--encoding", "int16", "--points", "250", "--frames", "4", "--pattern", "random", "--scale", "0.01"],
}
DATABASES = {
    "db_rows": ["--database", "--columns", "37", "--rows", "11", "--pattern", "random", "--storage", "4"],
    "db_columns": ["--database", "--columns", "23", "--rows", "17", "--pattern", "random", "--storage", "5"],
}
ORIENTATIONS = ["rows-up", "rows-down", "columns-up", "columns-down"]


def check(condition, what):
    print(("ok      " if condition else "FAILED  ") + what)
    if not condition:
        failures.append(what)


def run(command, cwd):
    result = subprocess.run(command, cwd=cwd, capture_output=True)
    if result.returncode != 0:
        sys.exit(f"{command} failed ({result.returncode}):\n{result.stdout!r}{result.stderr!r}")
    return result


def make_inputs(work, args):
    for name, options in {**WAVEFORMS, **DATABASES}.items():
        run([args.make_wfm, name + ".wfm"] + options, work)
    # A NaN sample: the last sample of a float64 file, whose curve ends the file.
    run([args.make_wfm, "nan.wfm", "--encoding", "float64", "--points", "50", "--pattern", "random"], work)
    with open(os.path.join(work, "nan.wfm"), "r+b") as wfm:
        wfm.seek(-8, os.SEEK_END)
        wfm.write(struct.pack("<d", float("nan")))
    # A cut file: four frames of 250 points less 600 bytes, so the fourth frame lies past its end and
    # the third lacks its last 50 points, which are NaN.
    with open(os.path.join(work, "frames.wfm"), "rb") as whole, open(os.path.join(work, "cut.wfm"), "wb") as cut:
        data = whole.read()
        cut.write(data[: len(data) - 600])
    return list(WAVEFORMS) + ["nan", "cut"], list(DATABASES)


def exact_text(work, args, name, options):
    """The values of the math layout in their shortest exact text, one line per line."""
    out = run([args.morvane, "-q", "-t", "mlab", "--exact", "--nan", "nan", "--line-ends", "lf", "-o", "-"]
              + options + [name + ".wfm"], work).stdout.decode()
    return [line.split("\t") for line in out.splitlines()]


def same_doubles(got, expected):
    """Every element equal as a double (the same bits but for NaN, which must be NaN)."""
    import numpy as np
    got = np.asarray(got, dtype=np.float64)
    expected = np.asarray(expected, dtype=np.float64)
    if got.shape != expected.shape:
        return False
    nan = np.isnan(expected)
    return bool(np.array_equal(np.isnan(got), nan)) and bool(np.array_equal(got[~nan].view(np.uint64),
                                                                            expected[~nan].view(np.uint64)))


def waveform_values(work, args, name):
    """The text's values, shaped (frames, points), and the number of frames: of the record, less
    those that lie past the end of a cut file."""
    import numpy as np
    info = run([args.morvane, "--json", name + ".wfm"], work).stdout
    import json
    points = json.loads(info)["record_length"]
    values = np.array([float(line[0]) for line in exact_text(work, args, name, [])])
    frames = len(values) // points
    return values.reshape(frames, points), frames


def readme_recipes(args, info):
    """The README's fenced blocks whose info string is `info`."""
    text = open(args.readme, encoding="utf-8").read()
    blocks = re.findall(r"^```" + re.escape(info) + r"\n(.*?)^```$", text, re.S | re.M)
    if not blocks:
        sys.exit(f"no ```{info} recipe in the README")
    return blocks


def recipe_outputs(work, args, fmt):
    """The examples and their outputs in `fmt`, in a folder of their own."""
    folder = os.path.join(work, "recipes-" + fmt)
    os.mkdir(folder)
    for name in ("scope", "database"):
        shutil.copy(os.path.join(args.examples, name + ".wfm"), folder)
        run([args.morvane, "-q", "-t", fmt, name + ".wfm"], folder)
    return folder


def run_recipe(recipe, folder, args):
    """Runs a Python recipe in `folder`, with the morvane under test on the PATH; answers its names."""
    env_path = os.path.dirname(args.morvane) + os.pathsep + os.environ.get("PATH", "")
    os.environ["PATH"] = env_path
    names = {}
    cwd = os.getcwd()
    os.chdir(folder)
    try:
        exec(compile(recipe, "README recipe", "exec"), names)
    finally:
        os.chdir(cwd)
    return names


def spreadsheet_columns(folder, args, name):
    """Time and value of /CSV --exact, as doubles (NaN for "nan")."""
    out = run([args.morvane, "-q", "-t", "csv", "--exact", "--nan", "nan", "--line-ends", "lf", "-o", "-",
               name + ".wfm"], folder).stdout.decode()
    rows = [line.split(",") for line in out.splitlines()]
    return [float(row[3]) for row in rows if len(row) > 4], [float(row[4]) for row in rows if len(row) > 4]


def numpy_recipes(work, args):
    try:
        import pandas  # noqa: F401  (the recipe uses it)
    except ImportError:
        print("skipped: the README's array recipe needs pandas, which is not installed")
        return
    import numpy as np
    folder = recipe_outputs(work, args, "npy")
    for recipe in readme_recipes(args, "python arrays"):
        names = run_recipe(recipe, folder, args)
        times, values = spreadsheet_columns(folder, args, "scope")
        waveform = names["waveform"]
        check(same_doubles(waveform.index.to_numpy(), times), "the recipe's index is the time column of /CSV")
        check(same_doubles(waveform.to_numpy(), values), "the recipe's series is the value column of /CSV")
        check(waveform.name == "CH1", "the recipe's series is named by the label")
        expected = np.array([[int(cell) for cell in line] for line in exact_text(folder, args, "database", [])])
        check(np.array_equal(names["counts"], expected), "the recipe's counts are the matrix of /MLAB")


def numpy_client(work, args):
    try:
        import numpy as np
    except ImportError:
        print("numpy is not installed")
        sys.exit(SKIPPED)
    waveforms, databases = make_inputs(work, args)
    for name in waveforms:
        run([args.morvane, "-q", "-t", "npy", name + ".wfm"], work)
        expected, frames = waveform_values(work, args, name)
        if frames == 1:
            expected = expected[0]
        path = os.path.join(work, name + ".npy")
        for mode in (None, "r"):
            array = np.load(path, mmap_mode=mode)
            check(array.dtype == np.dtype("<f8"), f"{name}.npy (mmap_mode={mode}) holds float64")
            check(same_doubles(array, expected), f"{name}.npy (mmap_mode={mode}) holds the --exact text's doubles")
        with open(path, "rb") as npy:
            head = npy.read(10)
        header_length = struct.unpack("<H", head[8:10])[0]
        check(head[:8] == b"\x93NUMPY\x01\x00" and (10 + header_length) % 64 == 0,
              f"{name}.npy is version 1.0 with its data at a multiple of 64 bytes")
    check(np.isnan(np.load(os.path.join(work, "nan.npy"))[-1]), "a NaN sample is NaN")
    cut = np.load(os.path.join(work, "cut.npy"))
    check(cut.shape == (3, 250) and np.isnan(cut).sum() == 50 and np.isnan(cut[2, 200:]).all(),
          "a frame past the end of a cut file is left out, and the points it lacks are NaN")
    # A range of points and frames.
    run([args.morvane, "-q", "-t", "npy", "--frames", "2:3", "--points", "11:20", "-o", "part.npy", "frames.wfm"], work)
    whole = np.load(os.path.join(work, "frames.npy"))
    check(same_doubles(np.load(os.path.join(work, "part.npy")), whole[1:3, 10:20]),
          "--frames 2:3 --points 11:20 is that part of the whole")
    numpy_recipes(work, args)
    for name in databases:
        for orientation in ORIENTATIONS:
            output = f"{name}_{orientation}.npy"
            run([args.morvane, "-q", "-t", "npy", "--orientation", orientation, "-o", output, name + ".wfm"], work)
            expected = np.array([[int(cell) for cell in line] for line in
                                 exact_text(work, args, name, ["--orientation", orientation, "--no-header"])],
                                dtype=np.int64)
            for mode in (None, "r"):
                array = np.load(os.path.join(work, output), mmap_mode=mode)
                check(array.dtype == np.dtype("<i8") and np.array_equal(array, expected),
                      f"{output} (mmap_mode={mode}) is the matrix of the math layout")


def free_bytes(path):
    stat = os.statvfs(path)
    return stat.f_bavail * stat.f_frsize


def numpy_large_client(work, args):
    """A 100 M-point record: np.load maps the 800 MB array, and its ends are the text's doubles."""
    try:
        import numpy as np
    except ImportError:
        print("numpy is not installed")
        sys.exit(SKIPPED)
    points = 100_000_000
    if free_bytes(work) < 3 * points * 8 // 2:
        print(f"{work} has too little free space for a {points}-point output")
        sys.exit(SKIPPED)
    run([args.make_wfm, "large.wfm", "--encoding", "int8", "--points", str(points), "--pattern", "sine",
         "--scale", "0.04", "--offset", "0.01"], work)
    run([args.morvane, "-q", "-t", "npy", "large.wfm"], work)
    os.remove(os.path.join(work, "large.wfm"))
    array = np.load(os.path.join(work, "large.npy"), mmap_mode="r")
    check(isinstance(array, np.memmap) and array.shape == (points,) and array.dtype == np.dtype("<f8"),
          f"np.load(mmap_mode='r') maps all {points} float64 values")
    run([args.make_wfm, "large.wfm", "--encoding", "int8", "--points", str(points), "--pattern", "sine",
         "--scale", "0.04", "--offset", "0.01"], work)
    for first, last in ((1, 5000), (points // 2, points // 2 + 4999), (points - 4999, points)):
        expected = [float(line[0]) for line in exact_text(work, args, "large", ["--points", f"{first}:{last}"])]
        check(same_doubles(array[first - 1:last], expected), f"points {first} to {last} are the text's doubles")


CLIENTS = {"numpy": numpy_client, "numpy-large": numpy_large_client}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("client", choices=sorted(CLIENTS))
    parser.add_argument("--morvane", required=True)
    parser.add_argument("--make-wfm", required=True)
    parser.add_argument("--readme")
    parser.add_argument("--examples")
    args = parser.parse_args()
    args.morvane, args.make_wfm = os.path.abspath(args.morvane), os.path.abspath(args.make_wfm)
    with tempfile.TemporaryDirectory() as work:
        CLIENTS[args.client](work, args)
    if failures:
        print(f"{len(failures)} checks failed")
        sys.exit(1)


if __name__ == "__main__":
    main()
