"""The arrays of the package against the program's own outputs: the --exact text, the mlab matrix of
each orientation and --info --json, over files of every version, byte order, encoding, frame count
and database storage order."""

import json

import numpy as np
import pytest

import morvane
from conftest import ENCODINGS, HEADER_END

WAVEFORMS = [
    pytest.param((version, order, encoding, frames), id=f"v{version}-{order}-{encoding}-{frames}f")
    for version in (1, 2, 3)
    for order in ("little", "big")
    for encoding in ENCODINGS
    for frames in (1, 3)
    # Each encoding in each version and byte order once; frame counts over the int16 files.
    if frames == 1 or encoding == "int16"
]


@pytest.fixture
def waveform_file(tmp_path, make_wfm, request):
    version, order, encoding, frames = request.param
    options = ["--version", version, "--encoding", encoding, "--frames", frames, "--points", 257,
               "--pattern", "random", "--scale", "0.1", "--offset", "-0.3", "--hoffset", "-1.3e-4",
               "--interval", "1e-6"]
    if order == "big":
        options.append("--big-endian")
    return make_wfm(tmp_path / "in.wfm", *options), request.param


def text_matrix(run_morvane, path, *options):
    """The numbers of an --exact text output, NaN for a missing value, as float64 (lines x columns)."""
    text = run_morvane("-q", "-o", "-", "--exact", "--nan", "nan", *options, path).stdout.decode()
    return np.array([[float(cell) for cell in line.split("\t")] for line in text.splitlines()], dtype=np.float64)


def same_doubles(actual, expected):
    assert actual.shape == expected.shape
    assert actual.dtype == np.float64
    # Bit for bit: the same NaNs, and no two numbers that differ only in their last digit.
    np.testing.assert_array_equal(actual.view(np.uint64), expected.view(np.uint64))


@pytest.mark.parametrize("waveform_file", WAVEFORMS, indirect=True)
def test_values_raw_time_and_info_are_those_of_the_program(waveform_file, run_morvane):
    path, (version, order, encoding, frames) = waveform_file
    # A column per frame, as the math layouts give the points-by-frames matrix.
    matrix = text_matrix(run_morvane, path, "-t", "mlab", "--table")
    with morvane.open(path) as scope:
        values = scope.values()
        assert values.shape == ((257,) if frames == 1 else (frames, 257))
        same_doubles(values.reshape(frames, 257), matrix.T.copy())

        raw = scope.raw()
        dtype = np.dtype((">" if order == "big" else "<") + ENCODINGS[encoding])
        data = np.fromfile(path, dtype=dtype, offset=HEADER_END[version], count=frames * 257)
        assert raw.dtype == dtype.newbyteorder("=")
        np.testing.assert_array_equal(raw.reshape(-1), data)
        # The values are the stored samples scaled, by the same two operations.
        same_doubles(values.reshape(-1), data.astype(np.float64) * 0.1 + -0.3)

        table = np.genfromtxt(run_morvane("-q", "-t", "csv", "--table", "--exact", "-o", "-", path).stdout.splitlines(),
                              delimiter=",", skip_header=1)
        same_doubles(scope.time(), table[:, 0].copy())
        assert scope.info == json.loads(run_morvane("--info", "--json", path).stdout)


def test_selections_are_those_of_numpy(tmp_path, make_wfm):
    path = make_wfm(tmp_path / "in.wfm", "--frames", 4, "--points", 100, "--pattern", "random")
    with morvane.open(path) as scope:
        every = scope.values()
        for frames, points in [(None, slice(10, 90, 7)), (slice(1, None, 2), None), (2, None), (-1, slice(None)),
                               (range(0, 4, 3), range(5, 50, 5)), (slice(None, None, 2), 99), (1, 2)]:
            index_frames = slice(None) if frames is None else frames
            index_points = slice(None) if points is None else points
            expected = every[index_frames if not isinstance(index_frames, range) else list(index_frames)]
            if isinstance(index_points, range):
                expected = expected[..., list(index_points)]
            else:
                expected = expected[..., index_points]
            same_doubles(np.asarray(scope.values(frames, points)), np.asarray(expected))
        # On any number of threads, the same doubles.
        same_doubles(scope.values(threads=1), scope.values(threads=5))
        np.testing.assert_array_equal(scope.raw(slice(1, 3), slice(4, 9)), scope.raw()[1:3, 4:9])
        same_doubles(scope.time(slice(3, 9, 2)), scope.time()[3:9:2])
        assert scope.time(-1) == scope.time()[-1]


@pytest.mark.parametrize("storage", [4, 5])
def test_counts_are_the_mlab_matrix_of_each_orientation(tmp_path, make_wfm, run_morvane, storage):
    path = make_wfm(tmp_path / "db.wfm", "--database", "--columns", 37, "--rows", 11, "--storage", storage,
                    "--pattern", "random", "--vinterval", "0.25", "--voffset", "-1.5")
    with morvane.open(path) as database:
        assert database.is_database
        for orientation in (1, 2, 3, 4):
            text = run_morvane("-q", "-t", "mlab", "--orientation", orientation, "-o", "-", path).stdout.decode()
            expected = np.array([[int(cell) for cell in line.split("\t")] for line in text.splitlines()],
                                dtype=np.int64)
            counts = database.counts(orientation)
            assert counts.dtype == np.int64
            np.testing.assert_array_equal(counts, expected)
        np.testing.assert_array_equal(database.counts("columns-down"), database.counts(4))
        assert database.time().shape == (37,)
        rows = database.row_values()
        assert rows.shape == (11,) and rows[1] - rows[0] == 0.25


@pytest.mark.parametrize("kind", ["waveform", "database", "frames"])
def test_info_is_that_of_info_json(tmp_path, make_wfm, run_morvane, kind):
    options = {"waveform": ["--big-endian", "--version", 2, "--label", "CH2"],
               "database": ["--database", "--storage", 5],
               "frames": ["--frames", 5, "--encoding", "float32"]}[kind]
    path = make_wfm(tmp_path / "in.wfm", *options)
    expected = json.loads(run_morvane("--info", "--json", path).stdout)
    with morvane.open(path) as scope:
        assert scope.info == expected


def test_a_cut_file_gives_what_it_holds(tmp_path, make_wfm, run_morvane):
    path = make_wfm(tmp_path / "in.wfm", "--frames", 3, "--points", 10, "--pattern", "random")
    data = open(path, "rb").read()
    # The third frame holds 4 of its points.
    cut = tmp_path / "cut.wfm"
    cut.write_bytes(data[:HEADER_END[3] + 2 * (20 + 4)])
    with morvane.open(cut) as scope:
        values = scope.values()
        assert values.shape == (3, 10)
        assert not np.isnan(values[2, :4]).any() and np.isnan(values[2, 4:]).all()
        np.testing.assert_array_equal(scope.raw()[2, 4:], 0)
        # Both reads asked for 30 points, of which the file lacks 6.
        assert scope.delivery["asked"] == 60 and scope.delivery["missing"] == 12
    # As the array formats write it.
    run_morvane("-q", "-t", "npy", "-o", tmp_path / "cut.npy", cut)
    same_doubles(values, np.load(tmp_path / "cut.npy"))


def test_a_read_lets_other_threads_run(tmp_path, make_wfm):
    """While one thread reads, another keeps running: the read does not hold the interpreter's lock."""
    import threading
    import time

    path = make_wfm(tmp_path / "big.wfm", "--points", 30_000_000, "--encoding", "int16")
    with morvane.open(path) as scope:
        span = {}

        def read():
            span["start"] = time.perf_counter()
            scope.values(threads=1)
            span["end"] = time.perf_counter()

        reader = threading.Thread(target=read)
        ticks = []
        reader.start()
        while reader.is_alive():
            ticks.append(time.perf_counter())
        reader.join()
    during = [t for t in ticks if span["start"] <= t <= span["end"]]
    # Holding the lock, the read would leave this thread no tick from its start to its end.
    gaps = np.diff([span["start"], *during, span["end"]])
    assert gaps.max() < 0.5 * (span["end"] - span["start"]), (gaps.max(), span["end"] - span["start"])
