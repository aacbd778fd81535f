#!/usr/bin/env python3
"""The bash completion as a user meets it: an interactive bash on a pseudo-terminal, keys typed,
Tab pressed, and what readline put on the line read back. Calling the completion function directly
cannot show how readline quotes what it inserts ("--to\\=" for "--to=")."""

import os
import pty
import select
import sys
import tempfile
import time

PROMPT = "READY> "


def read_until(fd, wanted=None, timeout=5.0, idle=0.2):
    """Everything the terminal shows until `wanted` appears, or, without `wanted`, until it has
    shown nothing new for `idle` seconds after showing something; at most `timeout` seconds."""
    seen = ""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if wanted is not None and wanted in seen:
            break
        ready, _, _ = select.select([fd], [], [], idle)
        if not ready:
            if wanted is None and seen:
                break
            continue
        try:
            seen += os.read(fd, 4096).decode("utf-8", "replace")
        except OSError:
            break
    return seen


def typed(script, folder, keys):
    """What the terminal shows after `keys` are typed at the prompt of a bash that sourced the
    completion script in `folder`."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "dumb", "HOME": folder,
               "INPUTRC": "/dev/null"}
        os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"], env)
    try:
        os.write(fd, f"source '{script}'; PS1='{PROMPT}'; echo sourced\n".encode())
        read_until(fd, "sourced\r\n" + PROMPT)
        os.write(fd, keys.encode())
        shown = read_until(fd, timeout=2.0)
        os.write(fd, b"\x15exit\n")
        return shown
    finally:
        os.close(fd)
        os.waitpid(pid, 0)


def main():
    script = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for name in ("scope.wfm", "notes.txt"):
            open(os.path.join(folder, name), "w").close()
        os.mkdir(os.path.join(folder, "data"))

        line = typed(script, folder, "morvane --to\t")
        if "morvane --to=" not in line or "\\=" in line:
            failures.append(f"--to<Tab> should give --to= unquoted, the terminal shows {line!r}")

        # Every option that takes a value: its name completes unquoted, and two Tabs after the "="
        # list its values.
        values = {
            "to": ["csv", "txt", "mcad", "mlab"],
            "output": ["scope.wfm", "notes.txt"],
            "output-dir": ["data/"],
            "jobs": ["1"],
            "frames": ["all"],
            "points": ["all"],
            "time": [],
            "every": [],
            "orientation": ["rows-up", "columns-down"],
            "header-file": ["scope.wfm", "notes.txt"],
            "nan": ["nan", "NaN"],
            "line-ends": ["lf", "crlf"],
        }
        for option, expected in values.items():
            # "--output" begins "--output-dir" too: two Tabs list both.
            longer = [other for other in values if other != option and other.startswith(option)]
            line = typed(script, folder, f"morvane --{option}\t" + ("\t" if longer else ""))
            names = [f"--{name}=" for name in [option] + longer]
            if any(name not in line for name in names) or "\\=" in line:
                failures.append(f"--{option}<Tab>: the terminal shows {line!r}")
            listed = typed(script, folder, f"morvane --{option}=\t\t")
            missing = [word for word in expected if word not in listed]
            if missing or "\\=" in listed:
                failures.append(f"--{option}=<Tab><Tab> lacks {missing}: the terminal shows {listed!r}")

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
