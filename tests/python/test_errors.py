"""Every failure raises the morvane.Error of its kind, and a read error costs only what it hits."""

import json
import os

import numpy as np
import pytest

import morvane
from conftest import HEADER_END, python_with


def kind_of(action):
    with pytest.raises(morvane.Error) as raised:
        action()
    assert raised.value.kind in morvane.KINDS
    return raised.value


def test_files_that_cannot_be_read(tmp_path, make_wfm):
    missing = kind_of(lambda: morvane.open(tmp_path / "missing.wfm"))
    assert isinstance(missing, morvane.CannotOpenInput) and missing.kind == "cannot_open_input"
    assert missing.file == str(tmp_path / "missing.wfm") and missing.errno == 2

    text = tmp_path / "notes.wfm"
    text.write_text("these are notes, not a waveform\n" * 40)
    not_waveform = kind_of(lambda: morvane.open(text))
    assert isinstance(not_waveform, morvane.NotConvertible) and not_waveform.file == str(text)

    whole = open(make_wfm(tmp_path / "in.wfm"), "rb").read()
    cut = tmp_path / "cut.wfm"
    cut.write_bytes(whole[:HEADER_END[3] // 2])
    assert isinstance(kind_of(lambda: morvane.open(cut)), morvane.NotConvertible)
    assert isinstance(kind_of(lambda: morvane.convert(cut, to="csv", output=tmp_path / "cut.csv")),
                      morvane.NotConvertible)
    assert not (tmp_path / "cut.csv").exists()


def test_bad_ranges_and_requests(tmp_path, make_wfm):
    path = make_wfm(tmp_path / "in.wfm", "--frames", 2, "--points", 50)
    database = make_wfm(tmp_path / "db.wfm", "--database", "--columns", 5, "--rows", 3)
    with morvane.open(path) as scope, morvane.open(database) as cells:
        refused = [
            lambda: scope.values(2),
            lambda: scope.values(-3),
            lambda: scope.values(points=50),
            lambda: scope.values(points=range(40, 60)),
            lambda: scope.values(points=slice(None, None, -1)),
            lambda: scope.raw(frames=range(-1, 1)),
            lambda: scope.time(50),
            lambda: scope.counts(),
            lambda: cells.values(),
            lambda: cells.counts(5),
            lambda: cells.counts("sideways"),
        ]
        for refuse in refused:
            error = kind_of(refuse)
            assert isinstance(error, morvane.InvalidRequest) and isinstance(error, ValueError)
        with pytest.raises(TypeError):
            scope.values(points=1.5)
    assert isinstance(kind_of(scope.values), morvane.InvalidRequest)  # closed


def test_conversions_that_fail(tmp_path, make_wfm):
    path = make_wfm(tmp_path / "in.wfm")
    assert isinstance(kind_of(lambda: morvane.convert(path, to="xls")), morvane.InvalidRequest)
    assert isinstance(kind_of(lambda: morvane.convert(path, to="npy", nan="-")), morvane.InvalidRequest)
    assert isinstance(kind_of(lambda: morvane.convert(path, to="csv", size=(100, 100))), morvane.InvalidRequest)
    assert isinstance(kind_of(lambda: morvane.convert(path, points=(1, 5), time=(0, 1))), morvane.InvalidRequest)
    assert isinstance(kind_of(lambda: morvane.convert(path, frames=(3, 2))), morvane.InvalidRequest)
    assert isinstance(kind_of(lambda: morvane.convert(path, every=0)), morvane.InvalidRequest)
    with pytest.raises(TypeError):
        morvane.convert(path, colour="red")
    no_folder = kind_of(lambda: morvane.convert(path, output=tmp_path / "none" / "out.csv"))
    assert isinstance(no_folder, morvane.CannotCreateOutput) and no_folder.file == str(tmp_path / "none" / "out.csv")
    onto_itself = kind_of(lambda: morvane.convert(path, to="csv", output=path))
    assert isinstance(onto_itself, morvane.CannotCreateOutput)
    # A picture of a size that cannot be drawn fails the conversion, and leaves an earlier output as it was.
    earlier = tmp_path / "in.png"
    earlier.write_bytes(b"earlier")
    failed = kind_of(lambda: morvane.convert(path, to="png", size=(10, 10)))
    assert isinstance(failed, morvane.ConversionFailed) and failed.reasons
    assert earlier.read_bytes() == b"earlier"


READ_WITH_A_FAULT = """
import json, sys, warnings
import numpy as np
import morvane
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    with morvane.open(sys.argv[1]) as scope:
        values = scope.values(threads=3)
        delivery = scope.delivery
    output = morvane.convert(sys.argv[1], to="mlab", output=sys.argv[2], nan="nan", exact=True)
print(json.dumps({"nan": np.flatnonzero(np.isnan(values)).tolist(), "delivery": delivery,
                  "warnings": [type(w.message).__name__ for w in caught]}))
"""


def test_a_read_error_costs_only_what_it_hits(tmp_path, make_wfm):
    shim = os.environ.get("MORVANE_FAULT_SHIM")
    if not shim:
        pytest.skip("MORVANE_FAULT_SHIM is not set: run the tests through ctest")
    path = make_wfm(tmp_path / "in.wfm", "--points", 200000, "--pattern", "random")
    # A bad sector at point 100000: what a read of it would have delivered from there is lost.
    fault = HEADER_END[3] + 2 * 100000
    run = python_with({"LD_PRELOAD": shim, "FAULT_SHIM_READ_FILE": path, "FAULT_SHIM_READ_OFFSET": str(fault)},
                      READ_WITH_A_FAULT, path, tmp_path / "out.dat")
    assert run.returncode == 0, run.stderr
    result = json.loads(run.stdout)
    lost = result["nan"]
    assert lost and lost[0] == 100000 and lost == list(range(100000, 100000 + len(lost)))
    delivery = result["delivery"]
    assert delivery["lost_to_read_errors"] == len(lost) and delivery["read_failure_count"] >= 1
    assert delivery["read_failures"][0]["offset"] == fault and delivery["read_failures"][0]["first"] == 100000
    assert result["warnings"] == ["ReadErrorWarning", "ReadErrorWarning"]
    # The conversion writes the same points as missing, and every other one.
    written = np.loadtxt(tmp_path / "out.dat")
    np.testing.assert_array_equal(np.flatnonzero(np.isnan(written)), lost)
    with morvane.open(path) as scope:
        whole = scope.values()
    kept = np.setdiff1d(np.arange(200000), lost)
    np.testing.assert_array_equal(written[kept], whole[kept])
