#!/usr/bin/env python3
"""Converts waveform files made by our builder to the binary formats and reads them back with a
real client, element by element against the doubles and counts that the --exact text gives.

Usage: round_trips.py CLIENT --morvane BIN --make-wfm BIN [--readme README.md --examples DIR]
CLIENT is numpy, numpy-large, scipy, octave or h5py-large (a version 7.3 MAT file beyond 2 GiB). The README's recipes for the arrays are run too, over outputs of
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


def run(command, cwd, latin1_arguments=False):
    if latin1_arguments:
        # Arguments of any bytes: each character stands for the byte of its number.
        command = [os.fsencode(word) if not latin1_arguments else word.encode("latin-1") for word in command]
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


def python_recipes(work, args, fmt):
    """Runs the README's Python recipes for `fmt` ("```python npy" and so on) over the examples'
    outputs: each makes a pandas Series `waveform` of scope and an array `counts` of database."""
    try:
        import pandas  # noqa: F401  (the recipes use it)
    except ImportError:
        print(f"skipped: the README's {fmt} recipe needs pandas, which is not installed")
        return
    import numpy as np
    folder = recipe_outputs(work, args, fmt)
    for recipe in readme_recipes(args, "python " + fmt):
        names = run_recipe(recipe, folder, args)
        times, values = spreadsheet_columns(folder, args, "scope")
        waveform = names["waveform"]
        check(same_doubles(waveform.index.to_numpy(), times), f"the {fmt} recipe's index is the time column of /CSV")
        check(same_doubles(waveform.to_numpy(), values), f"the {fmt} recipe's series is the value column of /CSV")
        check(waveform.name == "CH1", f"the {fmt} recipe's series is named by the label")
        expected = np.array([[int(cell) for cell in line] for line in exact_text(folder, args, "database", [])])
        check(np.array_equal(names["counts"], expected), f"the {fmt} recipe's counts are the matrix of /MLAB")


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
    python_recipes(work, args, "npy")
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


# --- MAT files ------------------------------------------------------------------------------------

# A label of every kind of byte: UTF-8 of two, three and four bytes, quotes and a comma, a control
# character and bytes that are no UTF-8 at all.
ODD_LABEL = b'Pr\xc3\xa9 "A",\xe2\x82\xac\xf0\x9f\x98\x80\x01\xff\xfe'


def characters_of(label):
    """The label as the MAT file's char array holds it: UTF-8 where well-formed, else byte by byte,
    a character beyond U+FFFF as U+FFFD."""
    text, i = "", 0
    while i < len(label):
        for length in (1, 2, 3, 4):
            try:
                character = label[i:i + length].decode("utf-8")
            except UnicodeDecodeError:
                continue
            text += character if ord(character) <= 0xFFFF else "\ufffd"
            i += length
            break
        else:
            text += chr(label[i])
            i += 1
    return text


def json_facts(work, args, name):
    import json
    return json.loads(run([args.morvane, "--json", name + ".wfm"], work).stdout)


def spreadsheet_times(work, args, name, points):
    """The time column of /CSV --exact: the first frame's lines."""
    out = run([args.morvane, "-q", "-t", "csv", "--exact", "--nan", "nan", "--line-ends", "lf", "--frames", "1",
               "-o", "-", name + ".wfm"], work).stdout.decode()
    return [float(line.split(",")[3]) for line in out.splitlines()[:points]]


def expected_info(facts):
    """The fields of `info` that --json gives too, by their --json names."""
    return {"sample_interval": facts["sample_interval"], "trigger_point": facts["trigger_point"],
            "trigger_time": facts["trigger_time"], "horizontal_offset": facts["horizontal_offset"],
            "record_length": facts["record_length"], "file_version": facts["version"]}


def database_axes(facts, orientation):
    """The rows' values in the traversal's order and the columns' times, as the model computes them."""
    rows = range(facts["rows"])
    if orientation in ("rows-down", "columns-down"):
        rows = reversed(rows)
    row_values = [facts["vertical_offset"] + facts["vertical_scale"] * (row - facts["vertical_user_offset"])
                  for row in rows]
    times = [facts["sample_interval"] * (column - facts["trigger_point"]) for column in range(facts["columns"])]
    return row_values, times


def make_mat_inputs(work, args):
    waveforms, databases = make_inputs(work, args)
    run([args.make_wfm, "label.wfm", "--points", "20", "--label", ODD_LABEL.decode("latin-1")], work,
        latin1_arguments=True)
    for name in waveforms + ["label"]:
        run([args.morvane, "-q", "-t", "mat", name + ".wfm"], work)
        with open(os.path.join(work, name + ".mat"), "rb") as mat:
            check(mat.read(19) == b"MATLAB 5.0 MAT-file", f"{name}.mat is a version 5 MAT file")
    for name in databases:
        for orientation in ORIENTATIONS:
            run([args.morvane, "-q", "-t", "mat", "--orientation", orientation, "-o", f"{name}_{orientation}.mat",
                 name + ".wfm"], work)
    return waveforms, databases


def load_mat(path):
    """loadmat as the README advises: MATLAB's UTF-16 characters decoded as such, and an empty text
    (which scipy gives as an empty array) as an empty string."""
    import numpy as np
    import scipy.io
    mat = scipy.io.loadmat(path, simplify_cells=True, uint16_codec="utf-16-le")
    for key, value in mat["info"].items():
        if isinstance(value, np.ndarray) and value.size == 0 and value.dtype.kind == "U":
            mat["info"][key] = ""
    return mat


def scipy_client(work, args):
    try:
        import numpy as np
        import scipy.io
    except ImportError:
        print("scipy is not installed")
        sys.exit(SKIPPED)
    waveforms, databases = make_mat_inputs(work, args)
    for name in waveforms:
        mat = load_mat(os.path.join(work, name + ".mat"))
        expected, frames = waveform_values(work, args, name)
        values = mat["values"].reshape(expected.shape[1], frames)
        check(same_doubles(values.T, expected), f"{name}.mat: values are the --exact text's doubles, a frame a column")
        check(same_doubles(mat["time"], spreadsheet_times(work, args, name, expected.shape[1])),
              f"{name}.mat: time is the time column of /CSV")
        facts = json_facts(work, args, name)
        info = mat["info"]
        check(all(info[key] == value for key, value in expected_info(facts).items()) and
              info["frame_count"] == facts["frames"] and info["byte_order"] == facts["byte_order"] and
              info["horizontal_units"] == facts["horizontal_units"] and info["vertical_units"] == facts["vertical_units"]
              and info["label"] == facts["label"] and info["first_point"] == 1 and info["first_frame"] == 1,
              f"{name}.mat: info holds what --json says")
    python_recipes(work, args, "mat")
    # Every third point, or column: the times go with the values they stand beside.
    run([args.morvane, "-q", "-t", "mat", "--every", "3", "--points", "5:", "-o", "every.mat", "frames.wfm"], work)
    every = load_mat(os.path.join(work, "every.mat"))
    whole = load_mat(os.path.join(work, "frames.mat"))
    check(same_doubles(every["values"], whole["values"][4::3]) and same_doubles(every["time"], whole["time"][4::3])
          and every["info"]["point_step"] == 3 and every["info"]["first_point"] == 5,
          "--every 3 --points 5: keeps every third point from the fifth, with its time")
    run([args.morvane, "-q", "-t", "mat", "--every", "3", "-o", "db_every.mat", "db_rows.wfm"], work)
    every = load_mat(os.path.join(work, "db_every.mat"))
    whole = load_mat(os.path.join(work, "db_rows_rows-up.mat"))
    check(np.array_equal(every["counts"], whole["counts"][:, ::3]) and
          same_doubles(every["column_times"], whole["column_times"][::3]) and every["info"]["column_step"] == 3,
          "--every 3 keeps every third column of a database, with its time")
    label = load_mat(os.path.join(work, "label.mat"))["info"]["label"]
    check(label == characters_of(ODD_LABEL), f"a label of any bytes reads back as {characters_of(ODD_LABEL)!r}")
    for name in databases:
        facts = json_facts(work, args, name)
        for orientation in ORIENTATIONS:
            mat = load_mat(os.path.join(work, f"{name}_{orientation}.mat"))
            expected = np.array([[int(cell) for cell in line] for line in
                                 exact_text(work, args, name, ["--orientation", orientation, "--no-header"])])
            row_values, times = database_axes(facts, orientation)
            check(mat["counts"].dtype == np.int64 and np.array_equal(mat["counts"], expected),
                  f"{name}_{orientation}.mat: counts are the matrix of the math layout")
            check(same_doubles(mat["row_values"], row_values) and same_doubles(mat["column_times"], times),
                  f"{name}_{orientation}.mat: row_values and column_times are the rows' values and columns' times")
            check(mat["info"]["rows"] == facts["rows"] and mat["info"]["record_length"] == facts["columns"],
                  f"{name}_{orientation}.mat: info holds the geometry")


OCTAVE_DUMP = r"""
m = load(argv(){1});
fid = fopen(argv(){2}, "w");
fwrite(fid, size(m.values), "double"); fwrite(fid, m.values, "double"); fwrite(fid, m.time, "double");
i = m.info;
fwrite(fid, [i.sample_interval i.trigger_point i.trigger_time i.horizontal_offset i.record_length ...
             i.file_version i.frame_count], "double");
fclose(fid);
fid = fopen([argv(){2} ".label"], "w"); fwrite(fid, i.label, "uint8"); fclose(fid);
"""


# Octave without a display cannot draw: the recipe's drawing functions are replaced by ones that
# keep what they were given.
OCTAVE_STUBS = {
    "plot.m": 'function plot(x, y)\n  fid = fopen("plot.bin", "w"); fwrite(fid, [numel(x); x(:); y(:)], "double"); '
              'fclose(fid);\nend\n',
    "imagesc.m": 'function imagesc(x, y, c)\n  fid = fopen("imagesc.bin", "w"); '
                 'fwrite(fid, [numel(x); numel(y); x(:); y(:); double(c(:))], "double"); fclose(fid);\nend\n',
    "xlabel.m": 'function xlabel(t)\n  fid = fopen("xlabel.txt", "w"); fwrite(fid, t, "uint8"); fclose(fid);\nend\n',
    "ylabel.m": 'function ylabel(t)\n  fid = fopen("ylabel.txt", "w"); fwrite(fid, t, "uint8"); fclose(fid);\nend\n',
    "axis.m": "function axis(varargin)\nend\n",
}


def octave_recipes(work, args, octave):
    import numpy as np
    folder = recipe_outputs(work, args, "mat")
    stubs = os.path.join(folder, "stubs")
    os.mkdir(stubs)
    for name, text in OCTAVE_STUBS.items():
        with open(os.path.join(stubs, name), "w") as stub:
            stub.write(text)
    for number, recipe in enumerate(readme_recipes(args, "octave mat")):
        script = f"recipe{number}.m"
        with open(os.path.join(folder, script), "w") as out:
            out.write(f'addpath("{stubs}");\n' + recipe)
        run([octave, "--no-gui", "--quiet", "--no-window-system", script], folder)
        plotted = np.fromfile(os.path.join(folder, "plot.bin"), dtype="<f8")
        points = int(plotted[0])
        times, values = spreadsheet_columns(folder, args, "scope")
        check(same_doubles(plotted[1:1 + points], times) and same_doubles(plotted[1 + points:], values),
              "the Octave recipe plots the value column of /CSV against its time column")
        with open(os.path.join(folder, "xlabel.txt"), "rb") as x, open(os.path.join(folder, "ylabel.txt"), "rb") as y:
            check((x.read(), y.read()) == (b"s", b"V"), "the Octave recipe labels the axes with the units")
        image = np.fromfile(os.path.join(folder, "imagesc.bin"), dtype="<f8")
        columns, rows = int(image[0]), int(image[1])
        facts = json_facts(folder, args, "database")
        row_values, column_times = database_axes(facts, "rows-up")
        counts = np.array([[int(cell) for cell in line] for line in exact_text(folder, args, "database", [])])
        check(same_doubles(image[2:2 + columns], column_times) and
              same_doubles(image[2 + columns:2 + columns + rows], row_values) and
              np.array_equal(image[2 + columns + rows:].reshape(columns, rows).T, counts),
              "the Octave recipe images the counts over the columns' times and the rows' values")


def octave_client(work, args):
    octave = shutil.which("octave-cli") or shutil.which("octave")
    if octave is None:
        print("octave is not installed")
        sys.exit(SKIPPED)
    import numpy as np
    octave_recipes(work, args, octave)
    waveforms, databases = make_mat_inputs(work, args)
    with open(os.path.join(work, "dump.m"), "w") as script:
        script.write(OCTAVE_DUMP)
    for name in waveforms + ["label"]:
        dump = os.path.join(work, name + ".dump")
        run([octave, "--no-gui", "--quiet", "--no-window-system", "dump.m", name + ".mat", dump], work)
        numbers = np.fromfile(dump, dtype="<f8")
        points, frames = int(numbers[0]), int(numbers[1])
        values = numbers[2:2 + points * frames].reshape(frames, points)
        time = numbers[2 + points * frames:2 + points * frames + points]
        info = numbers[2 + points * frames + points:]
        facts = json_facts(work, args, name)
        if name != "label":
            expected, _ = waveform_values(work, args, name)
            check(same_doubles(values, expected), f"Octave: {name}.mat values are the --exact text's doubles")
            check(same_doubles(time, spreadsheet_times(work, args, name, points)),
                  f"Octave: {name}.mat time is the time column of /CSV")
        wanted = list(expected_info(facts).values()) + [facts["frames"]]
        check(same_doubles(info, wanted), f"Octave: {name}.mat info holds what --json says")
        with open(dump + ".label", "rb") as label:
            got = label.read()
        check(got == characters_of(ODD_LABEL if name == "label" else facts["label"].encode()).encode("utf-8"),
              f"Octave: {name}.mat label is its characters in UTF-8")
    script = "m = load(argv(){1}); fid = fopen(argv(){2}, 'w'); fwrite(fid, m.counts', 'int64'); fclose(fid);"
    with open(os.path.join(work, "counts.m"), "w") as counts_script:
        counts_script.write(script)
    for name in databases:
        for orientation in ORIENTATIONS:
            dump = os.path.join(work, f"{name}_{orientation}.dump")
            run([octave, "--no-gui", "--quiet", "--no-window-system", "counts.m", f"{name}_{orientation}.mat", dump],
                work)
            expected = np.array([[int(cell) for cell in line] for line in
                                 exact_text(work, args, name, ["--orientation", orientation, "--no-header"])])
            check(np.array_equal(np.fromfile(dump, dtype="<i8").reshape(expected.shape), expected),
                  f"Octave: {name}_{orientation}.mat counts are the matrix of the math layout")


def h5py_large_client(work, args):
    """A record of 270 M doubles (2.16 GB) takes version 7.3, which h5py reads as HDF5."""
    try:
        import h5py
        import numpy as np
    except ImportError:
        print("h5py is not installed")
        sys.exit(SKIPPED)
    frames, points = 9, 30_000_000
    # The input, the scratch files and the output at once, with room to spare.
    if free_bytes(work) < 10 * 2**30:
        print(f"{work} has less than 10 GiB free: no version 7.3 file beyond 2 GiB is made")
        sys.exit(SKIPPED)
    options = ["--encoding", "int8", "--points", str(points), "--frames", str(frames), "--pattern", "sine",
               "--scale", "0.04", "--offset", "0.01", "--hoffset", "-1e-3"]
    run([args.make_wfm, "large.wfm"] + options, work)
    run([args.morvane, "-q", "-t", "mat", "large.wfm"], work)
    path = os.path.join(work, "large.mat")
    with open(path, "rb") as mat:
        check(mat.read(19) == b"MATLAB 5.0 MAT-file", "the version 7.3 file starts with a MAT header")
    with h5py.File(path, "r") as mat:
        values, time = mat["values"], mat["time"]
        check(values.shape == (frames, points) and time.shape == (1, points),
              "values are points x frames and time points x 1, as MATLAB sees them")
        check(values.attrs["MATLAB_class"] == b"double", "values are MATLAB doubles")
        for frame, first, last in ((1, 1, 3000), (5, points // 2, points // 2 + 2999), (frames, points - 2999, points)):
            expected = [float(line[0]) for line in
                        exact_text(work, args, "large", ["--frames", str(frame), "--points", f"{first}:{last}"])]
            check(same_doubles(values[frame - 1, first - 1:last], expected),
                  f"frame {frame}, points {first} to {last} are the text's doubles")
        times = spreadsheet_times(work, args, "large", 1000)
        check(same_doubles(time[0, :1000], times), "the first times are the time column of /CSV")
        facts = json_facts(work, args, "large")
        info = mat["info"]
        check(float(info["sample_interval"][0, 0]) == facts["sample_interval"] and
              float(info["frame_count"][0, 0]) == frames, "info holds what --json says")
        label = "".join(chr(unit) for unit in info["byte_order"][:, 0])
        check(label == facts["byte_order"], "info's texts are char arrays")


CLIENTS = {"numpy": numpy_client, "numpy-large": numpy_large_client, "scipy": scipy_client,
           "octave": octave_client, "h5py-large": h5py_large_client}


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
