"""morvane.convert writes, byte for byte, what `morvane -t` writes with the same settings."""

import ast
import inspect
import os
import re
import shutil

import pytest

import morvane

# Settings of convert() and the options of the command line that say the same.
CASES = [
    ("csv", {}, []),
    ("txt", {"frames": (2, 3), "points": (5, 40), "every": 3, "exact": True},
     ["--frames", "2:3", "--points", "5:40", "--every", "3", "--exact"]),
    ("csv", {"table": True, "line_ends": "lf", "nan": "NaN", "frames": "all"},
     ["--table", "--line-ends", "lf", "--nan", "NaN", "--frames", "all"]),
    ("mlab", {"no_header": True, "frames": 2, "time": (0.002, None)}, ["--no-header", "--frames", "2", "--time", "2ms:"]),
    ("mcad", {"points": (None, 9)}, ["--points", ":9"]),
    ("npy", {"frames": (1, 2)}, ["--frames", "1:2"]),
    ("mat", {}, []),
    ("svg", {"size": (300, 200), "range": (-2, 2)}, ["--size", "300x200", "--range", "-2:2"]),
    ("png", {"size": (200, 100)}, ["--size", "200x100"]),
]


@pytest.fixture(scope="module")
def inputs(tmp_path_factory, make_wfm):
    folder = tmp_path_factory.mktemp("inputs")
    return {"waveform": make_wfm(folder / "wave.wfm", "--frames", 3, "--points", 60, "--pattern", "sine"),
            "database": make_wfm(folder / "db.wfm", "--database", "--columns", 30, "--rows", 8, "--storage", 5)}


@pytest.mark.parametrize("to,settings,options", CASES, ids=[f"{c[0]}-{i}" for i, c in enumerate(CASES)])
@pytest.mark.parametrize("kind", ["waveform", "database"])
def test_the_bytes_of_the_command_line(tmp_path, inputs, run_morvane, kind, to, settings, options):
    if kind == "database" and "time" in settings:
        settings, options = {"orientation": "columns-down"}, ["--orientation", "4"]
    source = inputs[kind]
    written = morvane.convert(source, to=to, output=tmp_path / f"module.{to}", **settings)
    assert written == str(tmp_path / f"module.{to}")
    run_morvane("-q", "-t", to, "-o", tmp_path / f"program.{to}", *options, source)
    assert open(written, "rb").read() == open(tmp_path / f"program.{to}", "rb").read()


def test_header_values_go_to_their_own_file(tmp_path, inputs, run_morvane):
    morvane.convert(inputs["waveform"], to="mlab", output=tmp_path / "a.dat", header_file=tmp_path / "a.hdr")
    run_morvane("-q", "-t", "mlab", "-o", tmp_path / "b.dat", "--header-file", tmp_path / "b.hdr", inputs["waveform"])
    assert (tmp_path / "a.hdr").read_bytes() == (tmp_path / "b.hdr").read_bytes()
    assert (tmp_path / "a.dat").read_bytes() == (tmp_path / "b.dat").read_bytes()


def test_the_output_name_is_derived_as_the_command_line_derives_it(tmp_path, inputs):
    folder = tmp_path / "out"
    folder.mkdir()
    assert morvane.convert(inputs["waveform"], to="NPY", output_dir=folder) == str(folder / "wave.npy")
    assert (folder / "wave.npy").exists()
    derived = morvane.convert(inputs["database"], to="mlab")
    assert derived == os.path.join(os.path.dirname(inputs["database"]), "db.dat")
    with pytest.raises(morvane.InvalidRequest):
        morvane.convert(inputs["waveform"], output=tmp_path / "x.csv", output_dir=folder)


def test_formats_are_listed():
    names = [row["name"] for row in morvane.formats()]
    assert {"csv", "txt", "mcad", "mlab", "npy", "mat", "png", "svg"} <= set(names)
    assert all(row["extension"] and row["description"] for row in morvane.formats())


def test_the_readme_example_runs(tmp_path, monkeypatch, run_morvane):
    source = os.environ.get("MORVANE_EXAMPLES")
    if not source:
        pytest.skip("MORVANE_EXAMPLES is not set: run the tests through ctest")
    readme = open(os.path.join(source, "..", "README.md"), encoding="utf-8").read()
    blocks = re.findall(r"^```python module\n(.*?)^```$", readme, re.S | re.M)
    assert len(blocks) == 1
    shutil.copytree(source, tmp_path / "examples")
    monkeypatch.chdir(tmp_path)
    names = {}
    exec(blocks[0], names)
    assert names["volts"].shape == (4, 1000) and names["raw"].dtype.name == "int16"
    assert names["hits"].shape == (16, 40)
    run_morvane("-q", "-t", "csv", "-o", "program.csv", "--frames", "2:3", "--every", "10", "--exact",
                "examples/frames.wfm")
    assert (tmp_path / "frames.csv").read_bytes() == (tmp_path / "program.csv").read_bytes()
    assert (tmp_path / "scope.npy").exists()


def test_the_stubs_say_what_the_package_takes():
    """Every public name has a stub, and every call's stub takes the parameters that it takes."""
    stub = ast.parse(open(os.path.join(os.path.dirname(morvane.__file__), "__init__.pyi"), encoding="utf-8").read())
    stubbed = {node.name: node for node in stub.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    stubbed.update({target.id: node for node in stub.body if isinstance(node, ast.AnnAssign)
                    for target in [node.target]})
    assert set(morvane.__all__) <= set(stubbed)

    def parameters(node):
        arguments = node.args
        return ([a.arg for a in arguments.posonlyargs + arguments.args], [a.arg for a in arguments.kwonlyargs])

    def runtime_parameters(function):
        signature = inspect.signature(function)
        positional = [p.name for p in signature.parameters.values()
                      if p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD)]
        return positional, [p.name for p in signature.parameters.values() if p.kind == p.KEYWORD_ONLY]

    calls = [(stubbed[name], getattr(morvane, name)) for name in ("open", "convert", "formats")]
    methods = {node.name: node for node in stubbed["Waveform"].body if isinstance(node, ast.FunctionDef)}
    calls += [(node, getattr(morvane.Waveform, name)) for name, node in methods.items()
              if not isinstance(getattr(morvane.Waveform, name), property)]
    for node, function in calls:
        assert parameters(node) == runtime_parameters(function), node.name
        assert function.__doc__ or node.name.startswith("__"), node.name
