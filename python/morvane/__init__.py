"""Read oscilloscope waveform files (.wfm) into numpy arrays, and convert them as the morvane
program does.

    import morvane
    with morvane.open("scope.wfm") as scope:
        volts = scope.values()      # float64, the very doubles that the text layouts print
        seconds = scope.time()
    morvane.convert("scope.wfm", to="npy", frames=(1, 4))

Every failure raises a morvane.Error of its kind (see morvane.KINDS).
"""

from __future__ import annotations

import builtins as _builtins
import json as _json
import math as _math
import operator as _operator
import os as _os
import warnings as _warnings

from . import _morvane
from ._errors import (KINDS, CannotCreateOutput, CannotOpenInput, ConversionFailed, Error, InvalidRequest,
                      NotConvertible, ReadErrorWarning)

__version__ = _morvane.__version__

__all__ = [
    "open", "convert", "formats", "Waveform", "ORIENTATIONS", "KINDS", "Error", "CannotOpenInput",
    "NotConvertible", "CannotCreateOutput", "ConversionFailed", "InvalidRequest", "ReadErrorWarning",
]

# The database traversals, by the names that --orientation takes.
ORIENTATIONS = {"rows-up": 1, "rows-down": 2, "columns-up": 3, "columns-down": 4}


def _orientation_code(orientation):
    if isinstance(orientation, str):
        if orientation not in ORIENTATIONS:
            raise InvalidRequest(f"orientation {orientation!r} is none of {', '.join(ORIENTATIONS)}")
        return ORIENTATIONS[orientation]
    code = _operator.index(orientation)
    if not 1 <= code <= 4:
        raise InvalidRequest(f"orientation {code} is none of 1 to 4")
    return code


def _threads(threads):
    """0 lets the library take one thread per CPU that the process may use."""
    if threads is None:
        return 0
    count = _operator.index(threads)
    if count < 1:
        raise InvalidRequest(f"threads {count} is below 1")
    return count


class Waveform:
    """An open waveform file; made by morvane.open. Indices count from 0, as numpy's do.

    A selection of frames or points is None (what the file holds), an int (one of them: that axis is
    dropped, as in numpy), a slice (clipped to the record, as in numpy) or a range (whose every index
    must lie within it). An int or a range outside the record, or a step below 1, raises
    morvane.InvalidRequest.
    """

    def __init__(self, path):
        self._file = _morvane.File(_os.fspath(path))
        try:
            self._header = self._file.header()
        except BaseException:
            self._file.close()
            raise

    # -- the file

    @property
    def path(self) -> str:
        """The path that the file was opened by."""
        return self._file.path

    @property
    def closed(self) -> bool:
        return self._file.closed

    def close(self) -> None:
        """Closes the file; every later read raises morvane.InvalidRequest. Closing twice is harmless."""
        self._file.close()

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, traceback):
        self.close()

    def __repr__(self):
        state = "closed" if self.closed else ("database" if self.is_database else "waveform")
        return f"<morvane.Waveform {self.path!r} ({state})>"

    @property
    def info(self) -> dict:
        """What `morvane --info --json` says of the file, as a dict with the same keys and values."""
        return _json.loads(self._file.info_json())

    @property
    def header(self) -> dict:
        """The header's main quantities, as the library's WaveformInfo has them."""
        return dict(self._header)

    @property
    def is_database(self) -> bool:
        """Whether the file holds a database of hit counts rather than frames of samples."""
        return self._header["is_database"]

    @property
    def delivery(self) -> dict:
        """What the reads so far asked of the file, and what a cut file or a read error left
        missing: asked, missing, lost_to_read_errors, read_failure_count and the first
        read_failures (offset, reason, cells, frame, first, last)."""
        return self._file.delivery()

    # -- arrays

    def values(self, frames=None, points=None, *, threads=None):
        """The scaled values (raw * scale + offset) as float64, bit for bit the doubles that the
        text layouts print; NaN for a point that the file does not hold.

        The shape is (frames, points), or (points,) for one frame: frames=None gives every frame
        that begins in the file (the header may claim more), points=None the points of the record
        up to where the file ends. threads: how many threads read (default: one per CPU).
        """
        return self._samples(self._file.values, frames, points, threads)

    def raw(self, frames=None, points=None, *, threads=None):
        """The samples as stored, unscaled, in their own dtype (int8, int16, int32, float32 or
        float64), laid out as values() lays them out; 0 for a sample that the file does not hold
        (delivery says how many)."""
        return self._samples(self._file.stored, frames, points, threads)

    def time(self, points=None):
        """The times of the points (of a database, of its columns) relative to the trigger, in the
        record's horizontal units (seconds), as float64 of shape (points,)."""
        if points is None:
            if self.is_database:
                first, count = 0, self._file.counts_shape(1)[1]
            else:
                _, _, first, count = self._held()
            run, keep = (first, count, 1), True
        else:
            run, keep = self._run(points, self._header["record_length"], "points")
        times = self._file.times(*run)
        return times if keep else times[0]

    def counts(self, orientation=1, *, threads=None):
        """A database's hit counts as int64 of shape (lines, counts per line), the matrix of the
        mlab layout: orientation 1 ("rows-up") and 2 ("rows-down") give a line per row, 3
        ("columns-up") and 4 ("columns-down") a line per column. The rows and columns that begin
        beyond the end of the file are left out; a cell that it holds in part counts 0."""
        code = _orientation_code(orientation)
        if not self.is_database:
            raise InvalidRequest(f"{self.path} holds a waveform, not counts: see values()", self.path)
        return self._read_warning_of_errors(lambda: self._file.counts(code, _threads(threads)))

    def row_values(self):
        """The vertical value of each row of a database, as float64 of shape (rows,)."""
        import numpy

        return numpy.array(self._file.row_values(), dtype=numpy.float64)

    # -- the selections

    def _held(self):
        return self._file.held()

    def _run(self, selection, size, what):
        """The (first, count, step) of a selection among `size`, and whether it keeps its axis."""
        if isinstance(selection, slice):
            first, stop, step = selection.indices(size)
            if step < 1:
                raise InvalidRequest(f"a step of {step} between {what} is below 1", self.path)
            return (first, len(_builtins.range(first, stop, step)), step), True
        if isinstance(selection, _builtins.range):
            if selection.step < 1:
                raise InvalidRequest(f"a step of {selection.step} between {what} is below 1", self.path)
            if len(selection) and (selection.start < 0 or selection[-1] >= size):
                raise InvalidRequest(f"{what} {selection.start} to {selection[-1]} lie outside the {size} of "
                                     f"{self.path}", self.path)
            return (selection.start, len(selection), selection.step), True
        try:
            index = _operator.index(selection)
        except TypeError:
            raise TypeError(f"{what} must be None, an int, a slice or a range, not "
                            f"{type(selection).__name__}") from None
        position = index + size if index < 0 else index
        if not 0 <= position < size:
            raise InvalidRequest(f"{what} {index} lies outside the {size} of {self.path}", self.path)
        return (position, 1, 1), False

    def _samples(self, read, frames, points, threads):
        if self.is_database:
            raise InvalidRequest(f"{self.path} is a database, which holds no samples: see counts()", self.path)
        held_first_frame, held_frames, held_first_point, held_points = self._held()
        if frames is None:
            frame_run, keep_frames = (held_first_frame, held_frames, 1), held_frames != 1
        else:
            frame_run, keep_frames = self._run(frames, held_frames, "frames")
        if points is None:
            point_run, keep_points = (held_first_point, held_points, 1), True
        else:
            point_run, keep_points = self._run(points, self._header["record_length"], "points")
        array = self._read_warning_of_errors(lambda: read(*frame_run, *point_run, _threads(threads)))
        shape = tuple(n for n, keep in ((frame_run[1], keep_frames), (point_run[1], keep_points)) if keep)
        return array.reshape(shape) if shape else array[0, 0]

    def _read_warning_of_errors(self, read):
        before = self._file.delivery()["read_failure_count"]
        array = read()
        failed = self._file.delivery()["read_failure_count"] - before
        if failed:
            _warnings.warn(ReadErrorWarning(f"{self.path}: {failed} read errors; what they hit is missing "
                                            f"(see .delivery)"), stacklevel=3)
        return array


def open(path) -> Waveform:  # noqa: A001 - the module's reader, as builtins.open is the file's
    """Opens a waveform file (.wfm) and reads its header.

    Raises morvane.CannotOpenInput when it cannot be opened, morvane.NotConvertible when it holds
    nothing that can be converted. Use it in a with statement, or close() it.
    """
    return Waveform(path)


def formats() -> list[dict]:
    """The formats that convert() writes, in the order of the help text: name, code, extension,
    description, and whether it is text, has a table, is a picture or writes header values."""
    return _morvane.formats()


def _number_range(value, what):
    """The (first, last) of --frames or --points, counted from 1; last 0 means through the last."""
    if value is None or value == "all":
        return 1, 0
    if isinstance(value, tuple) and len(value) == 2:
        first = 1 if value[0] is None else _operator.index(value[0])
        last = 0 if value[1] is None else _operator.index(value[1])
    elif isinstance(value, str):
        raise InvalidRequest(f"{what} must be 'all', N or (FIRST, LAST), not {value!r}")
    else:
        first = last = _operator.index(value)
    if first < 1 or last < 0 or (last != 0 and last < first):
        raise InvalidRequest(f"{what} {value!r} is no range of numbers from 1 (FIRST to LAST, LAST not below FIRST)")
    return first, last


def _pair(value, what):
    if not (isinstance(value, (tuple, list)) and len(value) == 2):
        raise TypeError(f"{what} must be a pair, not {value!r}")
    return value


def convert(input, to="csv", output=None, *, output_dir=None, frames=None, points=None, time=None, every=None,
            orientation=None, no_header=False, table=False, header_file=None, nan=None, line_ends=None,
            exact=False, fsync=False, size=None, range=None, threads=None) -> str:
    """Converts a waveform file as `morvane -t TO` does, and answers the output's name.

    Every setting of the command line, named after its long option (frames for --frames,
    no_header for --no-header, ...); numbers of frames and points count from 1, as they do there:
      to           the format's name (see formats())
      output       the output's path; by default the input's name with the format's extension,
                   in output_dir when given, else beside the input
      frames       "all" or None (every frame the file holds), N, or (FIRST, LAST), either None
      points       the same, of points or database columns
      time         (START, END) in the record's horizontal units (seconds), either None: the
                   points whose time from the trigger lies between (not with points)
      every        keep every Nth point of the range
      orientation  1 to 4, or "rows-up", "rows-down", "columns-up", "columns-down"
      no_header, table, exact, fsync    as their options
      header_file  where mcad and mlab put their header values
      nan          the text of a missing sample; line_ends "lf" or "crlf"
      size         (WIDTH, HEIGHT) of a picture, in pixels; range (LOW, HIGH) its vertical range
      threads      how many threads format the output (default: one per CPU)

    A setting that the format does not take, or two that contradict each other, raise
    morvane.InvalidRequest, as the command line refuses them; an unknown setting raises TypeError.
    The output is written under a temporary name and takes its name only once it is whole: a
    failed conversion leaves no output, and an existing file of that name as it was. A read error
    gives a morvane.ReadErrorWarning; what it hit is written as missing.
    """
    input = _os.fspath(input)
    code = _morvane.format_code(str(to).lower())
    format_row = next(row for row in _morvane.formats() if row["code"] == code)
    given = {name for name, value in (("output_dir", output_dir), ("time", time), ("points", points),
                                      ("header_file", header_file), ("nan", nan), ("line_ends", line_ends),
                                      ("size", size), ("range", range)) if value is not None}
    given |= {name for name, value in (("no_header", no_header), ("table", table), ("exact", exact)) if value}
    if output is not None and "output_dir" in given:
        raise InvalidRequest("output names the output itself; it takes no output_dir")
    if {"time", "points"} <= given:
        raise InvalidRequest("time and points both choose the points; give one")
    if {"table", "header_file"} <= given:
        raise InvalidRequest("table writes no header values; it takes no header_file")
    for name in ("size", "range"):
        if name in given and not format_row["picture"]:
            raise InvalidRequest(f"{name} applies to pictures only (png or svg), not to {format_row['name']}")
    if not format_row["text"]:
        for name in ("nan", "line_ends", "exact", "no_header", "header_file", "table"):
            if name in given:
                raise InvalidRequest(f"{name} applies to text formats only, not to {format_row['name']}")

    settings = _morvane.ExportSettings()
    settings.firstFrame, settings.lastFrame = _number_range(frames, "frames")
    settings.firstPoint, settings.lastPoint = _number_range(points, "points")
    # Like the converter form: the whole acquisition, a first frame ending where the file ends.
    settings.firstFrameEndsWithFile = True
    if time is not None:
        start, end = _pair(time, "time")
        settings.pointsByTime = True
        settings.firstTime = -_math.inf if start is None else float(start)
        settings.lastTime = _math.inf if end is None else float(end)
        if _math.isnan(settings.firstTime) or _math.isnan(settings.lastTime) or settings.lastTime < settings.firstTime:
            raise InvalidRequest(f"time {time!r} is no range of times, END not before START")
    if every is not None:
        settings.pointStep = _operator.index(every)
        if settings.pointStep < 1:
            raise InvalidRequest(f"every {every!r} is below 1")
    if orientation is not None:
        settings.orientation = _orientation_code(orientation)
    settings.includeHeader = 0 if no_header else 1
    settings.table = bool(table)
    if nan is not None:
        if "\r" in nan or "\n" in nan:
            raise InvalidRequest("nan must be a text without line breaks")
        settings.notANumber = nan
    if line_ends is not None:
        if line_ends not in ("lf", "crlf"):
            raise InvalidRequest(f"line_ends {line_ends!r} is neither 'lf' nor 'crlf'")
        settings.unixLineEnds = line_ends == "lf"
    settings.exactNumbers = bool(exact)
    settings.syncToDisk = bool(fsync)
    if size is not None:
        settings.pictureWidth, settings.pictureHeight = (_operator.index(side) for side in _pair(size, "size"))
    if range is not None:
        low, high = (float(bound) for bound in _pair(range, "range"))
        if not (_math.isfinite(low) and _math.isfinite(high) and low < high):
            raise InvalidRequest(f"range {range!r} is no pair of numbers with LOW below HIGH")
        settings.fixedRange, settings.rangeLow, settings.rangeHigh = True, low, high

    if output is None:
        output = _morvane.derived_output_name(input, code, _os.fspath(output_dir) if output_dir is not None else "")
    output = _os.fspath(output)
    header = "" if header_file is None else _os.fspath(header_file)
    failed = _morvane.convert(input, output, code, header, settings, _threads(threads))
    if failed:
        _warnings.warn(ReadErrorWarning(f"{input}: {failed} read errors; what they hit is written as missing"),
                       stacklevel=2)
    return output
