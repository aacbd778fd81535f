"""The exceptions of the morvane package: one class per kind of failure, all of them morvane.Error."""

from __future__ import annotations


class Error(Exception):
    """A failure of the library, with what failed and why.

    kind    -- one of KINDS: "cannot_open_input", "not_convertible", "cannot_create_output",
               "conversion_failed" or "invalid_request"; each has a subclass of its own
    file    -- the file concerned ("" when none)
    reasons -- the system's or the reader's own words, in the order they arose
    errno   -- the system's error number of a file that could not be opened, or 0
    """

    kind = ""

    def __init__(self, message: str, file: str = "", reasons: list[str] | None = None, errno: int = 0):
        super().__init__(message)
        self.file = file
        self.reasons = list(reasons or [])
        self.errno = errno


class CannotOpenInput(Error):
    """The input cannot be opened for reading."""

    kind = "cannot_open_input"


class NotConvertible(Error):
    """The input holds nothing that can be converted: not a waveform file, a cut header, ..."""

    kind = "not_convertible"


class CannotCreateOutput(Error):
    """An output cannot be created, or names the input itself."""

    kind = "cannot_create_output"


class ConversionFailed(Error):
    """Writing the output failed; nothing of it is left under its name."""

    kind = "conversion_failed"


class InvalidRequest(Error, ValueError):
    """The request cannot be carried out: a read outside the record, an unknown format, a setting
    that a format does not take, a closed file. It is a ValueError too."""

    kind = "invalid_request"


class ReadErrorWarning(UserWarning):
    """Some points or cells could not be read for a read error of the system and are missing
    (NaN, or 0): the file's delivery says which."""


_BY_KIND = {cls.kind: cls for cls in (CannotOpenInput, NotConvertible, CannotCreateOutput, ConversionFailed,
                                      InvalidRequest)}
KINDS = tuple(_BY_KIND)


def from_native(message: str, kind: str, file: str, reasons: list[str], errno: int) -> Error:
    """The exception of a failure that the compiled module reports."""
    return _BY_KIND[kind](message, file, reasons, errno)
