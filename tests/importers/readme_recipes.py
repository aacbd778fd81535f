#!/usr/bin/env python3
"""Runs the README's recipes for one importer against outputs of the shipped examples, and checks
that the importer read what the files hold, as well as what the README says of its pitfalls.

Usage: readme_recipes.py IMPORTER --morvane BIN --make-wfm BIN --readme README.md --examples DIR
IMPORTER is pandas, numpy, octave, gnuplot or spreadsheet. Exits with 77 when the importer is not
installed, 1 when a check fails.
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

SKIPPED = 77
SECTION = "## Importing the outputs"
QUOTED_LABEL = 'Probe "A", 10x'
# The same recipes are run over three sets of outputs, by their base name: the shipped example, a
# cut copy of it whose missing points are "#N/A", and one with quotes in its label.
SETS = {"scope": "CH1", "cut": "CH1", "quoted": QUOTED_LABEL}

failures = []


def check(condition, what):
    print(("ok      " if condition else "FAILED  ") + what)
    if not condition:
        failures.append(what)


def recipes(readme, info):
    """The fenced blocks of the importing section whose info string is `info`, in order."""
    text = open(readme, encoding="utf-8").read()
    start = text.index(SECTION)
    end = text.find("\n## ", start + len(SECTION))
    section = text[start:end if end >= 0 else len(text)]
    blocks = re.findall(r"^```" + re.escape(info) + r"\n(.*?)^```$", section, re.S | re.M)
    if not blocks:
        sys.exit(f"no ```{info} recipe in the README's importing section")
    return blocks


def for_set(recipe, name):
    return recipe.replace("scope.", name + ".")


def with_tabs(recipe):
    """A recipe turned to the "/TXT" output, as the README advises for a label with a comma."""
    recipe = recipe.replace(".csv", ".txt").replace('"Delimiter", ","', '"Delimiter", "\\t"')
    return recipe.replace('separator ","', 'separator "\\t"')


# Octave's textscan and gnuplot split a quoted cell at its comma: the set with the quoted label goes
# through its tab-separated output.
def variants(recipe):
    for name in SETS:
        yield name, for_set(recipe if name != "quoted" else with_tabs(recipe), name)


def run(command, cwd, **kwargs):
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit(f"{command[0]} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result


def make_outputs(work, args):
    scope = os.path.join(args.examples, "scope.wfm")
    with open(scope, "rb") as whole, open(os.path.join(work, "cut.wfm"), "wb") as cut:
        data = whole.read()
        cut.write(data[: len(data) * 3 // 4])
    run([args.make_wfm, "quoted.wfm", "--points", "40", "--label", QUOTED_LABEL, "--pattern", "sine"], work)
    inputs = {"scope": scope, "cut": "cut.wfm", "quoted": "quoted.wfm",
              "database": os.path.join(args.examples, "database.wfm")}
    for name, path in inputs.items():
        for switch, extension in (("/CSV", "csv"), ("/TXT", "txt"), ("/MLAB", "dat")):
            run([args.morvane, path, switch, f"{name}.{extension}"], work)
    # The plain tables, of every input and of five frames.
    run([args.make_wfm, "frames.wfm", "--points", "30", "--frames", "5", "--label", "CH1", "--pattern", "random"], work)
    inputs["frames"] = "frames.wfm"
    for name, path in inputs.items():
        run([args.morvane, "-q", "-t", "csv", "--table", "-o", f"{name}_table.csv", path], work)
    run([args.morvane, "-q", "-t", "mlab", "--table", "-o", "frames_table.dat", "frames.wfm"], work)
    for frame in range(1, 6):
        run([args.morvane, "-q", "-t", "mlab", "--frames", str(frame), "-o", f"frames_frame{frame}.dat", "frames.wfm"],
            work)


def number(text):
    text = text.strip()
    return math.nan if text == "#N/A" else float(text)


def expected_values(work, name):
    """The value column, as the text of the "/MLAB" output gives it."""
    with open(os.path.join(work, name + ".dat"), newline="") as f:
        return [number(line) for line in f.read().split("\r\n")[:-1]]


def expected_times(work, name):
    """The time column of the "/TXT" output: the next to last cell of each line."""
    with open(os.path.join(work, name + ".txt"), newline="") as f:
        return [number(line.rsplit("\t", 2)[-2]) for line in f.read().split("\r\n")[:-1]]


def expected_counts(work):
    with open(os.path.join(work, "database.dat"), newline="") as f:
        return [[int(cell) for cell in line.split("\t")] for line in f.read().split("\r\n")[:-1]]


def same_numbers(got, want):
    got = [float(x) for x in got]
    return len(got) == len(want) and all(
        (math.isnan(a) and math.isnan(b)) or math.isclose(a, b, rel_tol=1e-12, abs_tol=0.0)
        for a, b in zip(got, want))


def present(values):
    return [v for v in values if not math.isnan(v)]


def check_missing_points_exist(work):
    missing = sum(math.isnan(v) for v in expected_values(work, "cut"))
    check(missing > 0, f"the cut example has missing points ({missing})")


def table_recipe(recipe, name):
    """A --table recipe over the tables of the set `name` in place of the shipped example's."""
    return recipe.replace("scope_table.", name + "_table.")


def check_pandas_tables(work, readme):
    recipe = recipes(readme, "python pandas-table")[0]
    for name, label in SETS.items():
        got = {}
        exec(table_recipe(recipe, name), got)
        table = got["table"]
        check(list(table.columns)[0] == "time [s]" and list(table.columns)[1].startswith(label),
              f"pandas: {name}_table.csv names {list(table.columns)}")
        # The converter form ends a cut frame where the file ends; the first form writes the rest #N/A.
        held = len(table) if name == "cut" else None
        check(held is None or 0 < held < len(expected_values(work, name)), f"pandas: {name}_table.csv ends with the file")
        check(same_numbers(table.iloc[:, 0], expected_times(work, name)[:held]), f"pandas: {name}_table.csv times")
        check(same_numbers(table.iloc[:, 1], expected_values(work, name)[:held]), f"pandas: {name}_table.csv values")
    frames = got["frames"]
    check(len(frames.columns) == 6 and frames.columns[5] == "CH1 frame 5 [V]", f"pandas: frames names {list(frames.columns)}")
    for frame in range(1, 6):
        check(same_numbers(frames.iloc[:, frame], expected_values(work, f"frames_frame{frame}")),
              f"pandas: frames_table.csv frame {frame}")
    check(got["counts"].tolist() == expected_counts(work), "pandas: database_table.csv counts")
    check(len(got["column_times"]) == len(expected_counts(work)[0]), "pandas: database_table.csv column times")


def try_pandas(work, readme):
    try:
        import pandas  # noqa: F401
    except ImportError:
        return False
    check_pandas_tables(work, readme)
    recipe = recipes(readme, "python pandas")[0]
    for name, label in SETS.items():
        got = {}
        exec(for_set(recipe, name), got)
        check(same_numbers(got["waveform"]["time"], expected_times(work, name)), f"pandas: {name}.csv times")
        check(same_numbers(got["waveform"]["value"], expected_values(work, name)), f"pandas: {name}.csv values")
        check(got["label"] == label, f"pandas: {name}.csv label {got['label']!r}")
        check(same_numbers(got["values"], expected_values(work, name)), f"pandas: {name}.dat values")
        check(got["counts"].tolist() == expected_counts(work), f"pandas: {name} recipe, database.csv counts")
    return True


def try_numpy(work, readme):
    try:
        import numpy
    except ImportError:
        return False
    recipe = recipes(readme, "python numpy")[0]
    for name in SETS:
        got = {}
        exec(for_set(recipe, name), got)
        check(same_numbers(got["values"], expected_values(work, name)), f"numpy: {name}.dat values")
        check(got["counts"].tolist() == expected_counts(work), "numpy: database.dat counts")
    got = {}
    exec(recipes(readme, "python numpy-table")[0], got)
    for frame in range(1, 6):
        check(same_numbers(got["matrix"][:, frame - 1], expected_values(work, f"frames_frame{frame}")),
              f"numpy: frames_table.dat column {frame}")
    # The pitfall the README warns of: "#N/A" lines vanish.
    kept = present(expected_values(work, "cut"))
    with numpy.testing.suppress_warnings() as quiet:
        quiet.filter(UserWarning)
        check(same_numbers(numpy.loadtxt(os.path.join(work, "cut.dat")), kept), "numpy: loadtxt drops #N/A lines")
        check(same_numbers(numpy.genfromtxt(os.path.join(work, "cut.dat")), kept),
              "numpy: genfromtxt drops #N/A lines")
    return True


def read_numbers(path):
    with open(path) as f:
        return [float(x) for x in f.read().split()]


def try_octave(work, readme):
    octave = shutil.which("octave-cli") or shutil.which("octave")
    if octave is None:
        return False
    recipe = recipes(readme, "octave")[0]
    dump = """
fid = fopen("got-values", "w"); fprintf(fid, "%.17g\\n", values); fclose(fid);
fid = fopen("got-times", "w"); fprintf(fid, "%.17g\\n", times); fclose(fid);
fid = fopen("got-samples", "w"); fprintf(fid, "%.17g\\n", samples); fclose(fid);
dlmwrite("got-counts", counts, "\\t");
fid = fopen("got-load", "w"); fprintf(fid, "%.17g\\n", load("cut.dat")); fclose(fid);
fid = fopen("got-dlmread", "w"); fprintf(fid, "%.17g\\n", dlmread("cut.dat")); fclose(fid);
"""
    for name, variant in variants(recipe):
        with open(os.path.join(work, "recipe.m"), "w") as f:
            f.write(variant + dump)
        run([octave, "--norc", "--no-history", "--quiet", "recipe.m"], work)
        values = expected_values(work, name)
        check(same_numbers(read_numbers(os.path.join(work, "got-values")), values), f"octave: {name}.dat values")
        check(same_numbers(read_numbers(os.path.join(work, "got-times")), expected_times(work, name)),
              f"octave: {name} times")
        check(same_numbers(read_numbers(os.path.join(work, "got-samples")), values), f"octave: {name} time and value columns")
        with open(os.path.join(work, "got-counts")) as f:
            counts = [[int(cell) for cell in line.split("\t")] for line in f.read().splitlines()]
        check(counts == expected_counts(work), "octave: database.dat counts")
    cut = expected_values(work, "cut")
    check(same_numbers(read_numbers(os.path.join(work, "got-load")), present(cut)), "octave: load drops #N/A lines")
    zeros = [0.0 if math.isnan(v) else v for v in cut]
    check(same_numbers(read_numbers(os.path.join(work, "got-dlmread")), zeros), "octave: dlmread reads #N/A as 0")
    return True


def table_blocks(path):
    """The data rows of each curve in a gnuplot table, as lists of numbers."""
    blocks = []
    with open(path) as f:
        for line in f:
            if line.startswith("# Curve 0"):
                blocks.append([])
            elif line.strip() and not line.startswith("#"):
                blocks[-1].append([float(x) for x in line.split()[:-1]])
    return blocks


def try_gnuplot(work, readme):
    gnuplot = shutil.which("gnuplot")
    if gnuplot is None:
        return False
    recipe = recipes(readme, "gnuplot")[0]
    for name, variant in variants(recipe):
        with open(os.path.join(work, "recipe.gp"), "w") as f:
            f.write('set table "got.table"\n' + variant)
        run([gnuplot, "recipe.gp"], work)
        curve, image = table_blocks(os.path.join(work, "got.table"))
        pairs = [(t, v) for t, v in zip(expected_times(work, name), expected_values(work, name)) if not math.isnan(v)]
        check(same_numbers([x for p in curve for x in p], [x for p in pairs for x in p]),
              f"gnuplot: {name} points, #N/A left out")
        counts = expected_counts(work)
        check(all(counts[int(y)][int(x)] == z for x, y, z in image) and len(image) == sum(map(len, counts)),
              "gnuplot: database.dat image")
    return True


def ods_rows(path):
    """The cells of the first sheet of an .ods file: (type, value or text) per cell, by row."""
    table = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
    office = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
    with zipfile.ZipFile(path) as ods:
        root = ElementTree.fromstring(ods.read("content.xml"))
    rows = []
    for row in root.iter(table + "table-row"):
        cells = []
        for cell in row.findall(table + "table-cell"):
            kind = cell.get(office + "value-type")
            content = cell.get(office + "value") if kind == "float" else "\n".join(
                "".join(p.itertext()) for p in cell)
            cells += [(kind, content)] * int(cell.get(table + "number-columns-repeated", "1"))
        rows += [cells] * int(row.get(table + "number-rows-repeated", "1"))
    return rows


def spreadsheet_cell_holds(cell, number):
    if math.isnan(number):
        return cell == ("string", "#N/A")
    return cell[0] == "float" and math.isclose(float(cell[1]), number, rel_tol=1e-12)


def try_spreadsheet(work, readme):
    if shutil.which("soffice") is None:
        return False
    recipe = recipes(readme, "sh spreadsheet")[0]
    environment = dict(os.environ, HOME=os.path.join(work, "office-home"))
    for name, label in SETS.items():
        run(["sh", "-c", for_set(recipe, name)], work, env=environment)
        rows = ods_rows(os.path.join(work, name + ".ods"))
        check(rows[4][0] == ("string", label), f"spreadsheet: {name}.csv label in A5 {rows[4][0]!r}")
        want = [x for pair in zip(expected_times(work, name), expected_values(work, name)) for x in pair]
        cells = [cell for row in rows[: len(want) // 2] for cell in row[3:5]]
        check(len(cells) == len(want) and all(map(spreadsheet_cell_holds, cells, want)),
              f"spreadsheet: {name}.csv times and values, #N/A as text")
    # The default import of a plain table: the names in row 1, the time and the value below.
    table_import = recipes(readme, "sh spreadsheet-table")[0]
    for name, label in SETS.items():
        run(["sh", "-c", table_recipe(table_import, name)], work, env=environment)
        rows = ods_rows(os.path.join(work, name + "_table.ods"))
        check(rows[0][0] == ("string", "time [s]") and rows[0][1][1].startswith(label),
              f"spreadsheet: {name}_table.csv names {rows[0][:2]!r}")
        # The rows of the table, as the file holds them: a sheet may end in empty rows.
        with open(os.path.join(work, name + "_table.csv"), newline="") as f:
            held = f.read().count("\r\n") - 1 if name == "cut" else None
        want = [x for pair in zip(expected_times(work, name)[:held], expected_values(work, name)[:held]) for x in pair]
        cells = [cell for row in rows[1: 1 + len(want) // 2] for cell in row[0:2]]
        check(len(cells) == len(want) and all(map(spreadsheet_cell_holds, cells, want)),
              f"spreadsheet: {name}_table.csv times and values, #N/A as text")
    return True


IMPORTERS = {"pandas": try_pandas, "numpy": try_numpy, "octave": try_octave, "gnuplot": try_gnuplot,
             "spreadsheet": try_spreadsheet}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("importer", choices=sorted(IMPORTERS))
    parser.add_argument("--morvane", required=True)
    parser.add_argument("--make-wfm", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--examples", required=True)
    args = parser.parse_args()
    args.morvane, args.make_wfm, args.readme, args.examples = (
        os.path.abspath(p) for p in (args.morvane, args.make_wfm, args.readme, args.examples))
    with tempfile.TemporaryDirectory(prefix="morvane-importers-") as work:
        os.chdir(work)
        make_outputs(work, args)
        check_missing_points_exist(work)
        if not IMPORTERS[args.importer](work, args.readme):
            print(f"SKIPPED: {args.importer} is not installed")
            return SKIPPED
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
