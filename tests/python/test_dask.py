"""The Dask example on a local cluster of worker processes: every output, and every summary, is
what a single process makes of the same file."""

import importlib.util
import json
import os
import subprocess
import sys

import pytest

import morvane

pytest.importorskip("dask.distributed")


@pytest.fixture(scope="module")
def example():
    path = os.path.join(os.environ.get("MORVANE_EXAMPLES", ""), "dask_folder.py")
    if not os.path.exists(path):
        pytest.skip("MORVANE_EXAMPLES is not set: run the tests through ctest")
    spec = importlib.util.spec_from_file_location("dask_folder", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return path, module


@pytest.fixture(scope="module")
def folder(tmp_path_factory, make_wfm):
    folder = tmp_path_factory.mktemp("acquisitions")
    for n in range(14):
        make_wfm(folder / f"wave{n:02}.wfm", "--points", 500 + 97 * n, "--frames", 1 + n % 3, "--pattern",
                 ("ramp", "sine", "random")[n % 3], "--encoding", ("int8", "int16", "float32", "int32")[n % 4],
                 *(["--big-endian"] if n % 2 else []), "--version", 1 + n % 3)
    for n in range(6):
        make_wfm(folder / f"db{n}.wfm", "--database", "--columns", 20 + n, "--rows", 9, "--storage", 4 + n % 2,
                 "--pattern", "random")
    return folder


def run_example(script, *arguments):
    run = subprocess.run([sys.executable, script, *map(str, arguments)], capture_output=True, text=True, timeout=240)
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()


def test_conversions_on_three_workers_are_those_of_one_process(tmp_path, example, folder):
    script, _ = example
    outputs = run_example(script, folder, "--to", "csv", "--output-dir", tmp_path / "cluster", "--workers", 3)
    inputs = sorted(folder.glob("*.wfm"))
    assert len(inputs) == 20 and outputs == [str(tmp_path / "cluster" / (p.stem + ".csv")) for p in inputs]
    (tmp_path / "alone").mkdir()
    for path in inputs:
        alone = morvane.convert(path, to="csv", output_dir=tmp_path / "alone")
        with open(alone, "rb") as single, open(tmp_path / "cluster" / (path.stem + ".csv"), "rb") as distributed:
            assert single.read() == distributed.read(), path


def test_summaries_on_two_workers_are_those_of_one_process(example, folder):
    script, module = example
    lines = run_example(script, folder, "--summary", "--workers", 2)
    expected = [module.summarise_one(str(path), None) for path in sorted(folder.glob("*.wfm"))]
    assert [json.loads(line) for line in lines] == json.loads(json.dumps(expected))
