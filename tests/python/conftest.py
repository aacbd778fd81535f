"""Shared fixtures of the Python package's tests: the built program and make_wfm (named by the
environment that ctest gives, see tests/CMakeLists.txt), and files made with them."""

import os
import subprocess
import sys

import pytest

HEADER_END = {1: 820, 2: 822, 3: 838}
ENCODINGS = {"int8": "i1", "int16": "i2", "int32": "i4", "float32": "f4", "float64": "f8"}


def tool(name):
    path = os.environ.get(name)
    if not path:
        pytest.skip(f"{name} is not set: run the tests through ctest")
    return path


@pytest.fixture(scope="session")
def morvane_binary():
    return tool("MORVANE_BINARY")


@pytest.fixture(scope="session")
def make_wfm():
    maker = tool("MORVANE_MAKE_WFM")

    def make(path, *options):
        subprocess.run([maker, str(path), *map(str, options)], check=True)
        return str(path)

    return make


@pytest.fixture(scope="session")
def run_morvane(morvane_binary):
    def run(*arguments, check=True):
        return subprocess.run([morvane_binary, *map(str, arguments)], check=check, capture_output=True)

    return run


def python_with(environment, script, *arguments):
    """Runs `script` in a fresh interpreter with the package importable and `environment` added."""
    env = dict(os.environ, **environment)
    return subprocess.run([sys.executable, "-c", script, *map(str, arguments)], env=env, capture_output=True,
                          text=True)
