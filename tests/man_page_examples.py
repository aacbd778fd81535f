#!/usr/bin/env python3
"""Runs the examples of the man page's EXAMPLES section, as the README's recipes are run: each
block of commands in a bash, in a folder holding the shipped examples under the names the page
uses, with the built program first on the PATH. Every command must succeed, print no error line,
and leave what its caption says.

Usage: man_page_examples.py --man morvane.1 --morvane BIN --make-wfm BIN --examples DIR
Exits with 1 when an example fails.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(condition, what):
    print(("ok      " if condition else "FAILED  ") + what)
    if not condition:
        failures.append(what)


def unroff(line):
    """A line of an .EX block as the reader of the page sees it."""
    return line.replace("\\-", "-").replace("\\(aq", "'").replace("\\(dq", '"').replace("\\e", "\\")


def examples(page):
    """(caption, commands) for each .EX block of the EXAMPLES section, in order."""
    text = open(page, encoding="utf-8").read()
    start = text.index(".SH EXAMPLES")
    end = text.find("\n.SH ", start + 1)
    section = text[start:end if end >= 0 else len(text)].split("\n")
    found = []
    caption = []
    block = None
    for line in section[1:]:
        if line == ".EX":
            block = []
        elif line == ".EE":
            found.append((" ".join(caption).strip(), "\n".join(block)))
            block = None
            caption = []
        elif block is not None:
            block.append(unroff(line))
        elif not line.startswith("."):
            caption.append(unroff(line))
        elif line.startswith(".B") and " " in line:
            caption.append(unroff(line.split(" ", 1)[1]).replace('"', ""))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--man", required=True)
    parser.add_argument("--morvane", required=True)
    parser.add_argument("--make-wfm", required=True)
    parser.add_argument("--examples", required=True)
    args = parser.parse_args()
    bin_dir = tempfile.mkdtemp()
    os.symlink(os.path.abspath(args.morvane), os.path.join(bin_dir, "morvane"))
    env = dict(os.environ, PATH=bin_dir + os.pathsep + "/usr/bin:/bin")
    found = examples(args.man)
    check(len(found) >= 5, f"the EXAMPLES section has its examples ({len(found)})")
    for caption, commands in found:
        with tempfile.TemporaryDirectory() as work:
            shutil.copy(os.path.join(args.examples, "scope.wfm"), work)
            shutil.copy(os.path.join(args.examples, "scope.wfm"), os.path.join(work, "second.wfm"))
            # A database wide enough for the columns the examples name.
            subprocess.run([args.make_wfm, os.path.join(work, "db.wfm"), "--database", "--columns", "400",
                            "--rows", "8"], check=True, stdout=subprocess.DEVNULL)
            if "-S host1" in commands:
                # Other machines are not at hand: bash is only asked whether that command parses,
                # and the lines before it run.
                parsed = subprocess.run(["bash", "-n", "-c", commands], capture_output=True, text=True)
                check(parsed.returncode == 0, f"{commands!r} parses (the run on other hosts skipped)")
                commands = commands[:commands.index("parallel -S")]
            run = subprocess.run(["bash", "-c", commands], cwd=work, env=env, capture_output=True, text=True)
            what = f"{caption!r}: {commands!r}"
            check(run.returncode == 0, f"{what} succeeds (status {run.returncode}: {run.stderr.strip()})")
            check("Fatal Error" not in run.stderr and "Usage error" not in run.stderr, f"{what} prints no error")
            check(re.search(r"Warning", run.stderr) is None, f"{what} prints no warning")
            outputs = set(os.listdir(work)) - {"scope.wfm", "second.wfm", "db.wfm"}
            for name in re.findall(r"\b([\w/]+\.(?:csv|npy|dat|txt))\b", caption):
                check(os.path.exists(os.path.join(work, name)), f"{what} leaves {name}")
            if "-d out" in commands:
                check(sorted(os.listdir(os.path.join(work, "out"))) == ["db.txt", "scope.txt", "second.txt"],
                      f"{what} fills out/")
            if "--points 200:300" in commands:
                lines = open(os.path.join(work, "db.csv"), encoding="ascii", newline="").read().split("\r\n")
                # One line per row, each with its two leading cells and the 101 columns asked for.
                check(len(lines[0].split(",")) == 2 + 101, f"{what} exports columns 200 to 300")
            if not outputs and not run.stdout:
                check(False, f"{what} shows or leaves something")
    shutil.rmtree(bin_dir)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
