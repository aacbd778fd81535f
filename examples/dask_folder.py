#!/usr/bin/env python3
"""Converts, or summarises, every .wfm file of a folder on a Dask cluster: each file is one task.

    dask_folder.py FOLDER --to csv --output-dir OUT        convert every file into OUT
    dask_folder.py FOLDER --summary                        one JSON line per file

By default the tasks run on a LocalCluster of --workers processes on this machine; --scheduler
ADDRESS runs the same tasks on the workers of a running cluster (dask-scheduler, dask-ssh, a job
queue), which must see FOLDER and OUT at the same paths and import morvane.
"""

import argparse
import glob
import json
import os
import sys

import numpy as np
from dask.distributed import Client, LocalCluster

import morvane


def convert_one(path, to, output_dir, threads):
    """Converts one file into output_dir; answers the output's name."""
    return morvane.convert(path, to=to, output_dir=output_dir, threads=threads)


def summarise_one(path, threads):
    """What a file holds, in a few numbers: a waveform's extremes, mean and RMS over every frame it
    holds, or a database's total hits and busiest cell."""
    with morvane.open(path) as wfm:
        info = wfm.info
        summary = {"file": path, "label": info.get("label", ""), "data": info["data"]}
        if wfm.is_database:
            counts = wfm.counts(1, threads=threads)
            summary["hits"] = int(counts.sum())
            summary["busiest_cell"] = int(counts.max(initial=0))
        else:
            values = wfm.values(threads=threads)
            held = values[~np.isnan(values)]
            summary["points"] = int(values.size)
            summary["missing"] = int(values.size - held.size)
            if held.size:
                summary.update(lowest=float(held.min()), highest=float(held.max()), mean=float(held.mean()),
                               rms=float(np.sqrt(np.mean(held * held))))
        return summary


def run(client, paths, arguments, threads):
    if arguments.summary:
        futures = client.map(summarise_one, paths, threads=threads, pure=False)
    else:
        futures = client.map(convert_one, paths, to=arguments.to, output_dir=arguments.output_dir, threads=threads,
                             pure=False)
    # In the order of the files, whichever worker finished first.
    return client.gather(futures)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--to", default="csv", help="the format to convert to (default csv)")
    parser.add_argument("--output-dir", help="where the outputs go (default: beside each input)")
    parser.add_argument("--summary", action="store_true", help="summarise each file instead of converting it")
    parser.add_argument("--workers", type=int, default=4, help="worker processes of the local cluster (4)")
    parser.add_argument("--scheduler", help="the address of a running cluster's scheduler, instead")
    arguments = parser.parse_args(argv)

    paths = sorted(glob.glob(os.path.join(arguments.folder, "*.wfm")))
    if not paths:
        parser.error(f"no .wfm file in {arguments.folder}")
    if arguments.output_dir:
        os.makedirs(arguments.output_dir, exist_ok=True)
    if arguments.scheduler:
        # Each worker of a cluster decides its threads: morvane's default, one per CPU it may use.
        with Client(arguments.scheduler) as client:
            results = run(client, paths, arguments, None)
    else:
        # Processes, not threads: each worker converts on its share of the CPUs.
        threads = max(1, len(os.sched_getaffinity(0)) // arguments.workers)
        with LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            results = run(client, paths, arguments, threads)
    for result in results:
        print(json.dumps(result) if arguments.summary else result)
    return 0


if __name__ == "__main__":
    sys.exit(main())
