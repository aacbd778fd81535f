#!/usr/bin/env python3
"""Times Waveform.values() of the Python package against the numpy one-liner that a user would
write from the raw curve, on all the CPUs given and on the first two of them:

    np.fromfile(path, dtype="<i2", offset=..., count=...) * scale + offset

Both read the same warm file, in alternating runs; the report gives the medians, the ratio of
values() to the one-liner, and checks that both give the very same doubles.

    bench/python_values.py [--points N] [--runs N] [--cpus LIST] [--dir DIR]

Needs the default preset built (build/default: make_wfm and the package) and Debian's python3.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "default")
sys.path.insert(0, os.path.join(BUILD, "python"))

import numpy as np  # noqa: E402

import morvane  # noqa: E402

HEADER_END = 838  # of a version 3 file, where make_wfm puts the first sample


def cpu_list(text):
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return sorted(cpus)


def timed(function):
    started = time.perf_counter()
    result = function()
    return time.perf_counter() - started, result


def measure(path, points, scale, offset, runs):
    """Median seconds of values() and of the one-liner, alternating, after a warm-up of each."""
    with morvane.open(path) as wfm:
        def module():
            return wfm.values()

        def one_liner():
            return np.fromfile(path, dtype="<i2", offset=HEADER_END, count=points) * scale + offset

        ours, theirs = module(), one_liner()
        if not np.array_equal(ours.view(np.uint64), theirs.view(np.uint64)):
            raise SystemExit("values() and the one-liner give different doubles")
        del ours, theirs
        module_times, numpy_times = [], []
        for _ in range(runs):
            module_times.append(timed(module)[0])
            numpy_times.append(timed(one_liner)[0])
    return statistics.median(module_times), statistics.median(numpy_times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=int, default=10_000_000)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--cpus", help="the CPUs to run on, as taskset lists them (default: all the process may use)")
    parser.add_argument("--dir", help="where the input goes (default: a temporary folder)")
    arguments = parser.parse_args()

    cpus = cpu_list(arguments.cpus) if arguments.cpus else sorted(os.sched_getaffinity(0))
    with tempfile.TemporaryDirectory(dir=arguments.dir) as scratch:
        path = os.path.join(scratch, "int16.wfm")
        scale, offset = 0.000123, -0.25
        subprocess.run([os.path.join(BUILD, "make_wfm"), path, "--points", str(arguments.points), "--encoding",
                        "int16", "--pattern", "random", "--scale", repr(scale), "--offset", repr(offset)], check=True)
        print(f"values() of {arguments.points:,} int16 points, against np.fromfile(...) * scale + offset; "
              f"medians of {arguments.runs} alternating runs\n")
        print("| CPUs | values() | one-liner | ratio |")
        print("|---|---|---|---|")
        for label, chosen in ((f"all ({len(cpus)})", cpus), ("2", cpus[:2])):
            # Threads that the library starts take the affinity of this one, and count its CPUs.
            os.sched_setaffinity(0, chosen)
            ours, theirs = measure(path, arguments.points, scale, offset, arguments.runs)
            print(f"| {label} | {ours * 1e3:.1f} ms | {theirs * 1e3:.1f} ms | {ours / theirs:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
