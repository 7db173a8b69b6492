#!/usr/bin/env python3
"""Rewrites the golden accounts of lossless-explain from a build.

    python3 tests/regenerate_goldens.py BUILD          rewrite every golden
    python3 tests/regenerate_goldens.py --check BUILD  only say which differ

BUILD is a build directory (or the lossless-explain program itself). For each NAME in
tests/explain/cases it writes NAME.expected from `lossless-explain NAME.txt` and
NAME.json from `lossless-explain --json NAME.txt`; a file whose bytes do not change is
left alone. Files in tests/explain that belong to no listed case are named, and make the
run fail: delete them or list their case. Status 0 when every golden is (now) current.

tests/explain-answer is kept the same way, each case with a student's answer beside its
problem: NAME.answer, given with --answer (a wrong claim makes the status 1, not a failure).
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# Each folder of goldens: its name, the files a case has besides its goldens, the options
# that add to every run of a case, and the statuses that are not a failure.
FOLDERS = (("explain", (".txt",), lambda name: [], (0,)),
           ("explain-answer", (".txt", ".answer"), lambda name: ["--answer", name + ".answer"], (0, 1)))
# The golden of each format, and the options that make it.
FORMATS = ((".expected", []), (".json", ["--json"]))


def cases(folder):
    with open(os.path.join(folder, "cases"), encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def program(build):
    if os.path.isfile(build):
        return build
    for place in ("lossless-explain", os.path.join("explain", "lossless-explain")):
        path = os.path.join(build, place)
        if os.access(path, os.X_OK):
            return path
    sys.exit(f"regenerate_goldens: no lossless-explain in '{build}': build it first")


def account(explain, folder, options, problem, statuses):
    # From the folder, by bare name: an account names no paths, but an error would.
    result = subprocess.run([explain, *options, problem], cwd=folder, capture_output=True, timeout=600)
    if result.returncode not in statuses or result.stderr:
        sys.exit(f"regenerate_goldens: lossless-explain {' '.join(options + [problem])} failed "
                 f"(status {result.returncode}): {result.stderr.decode(errors='replace')}")
    return result.stdout


def check_folder(explain, check_only, folder, inputs, extra, statuses, faults, stale):
    place = "tests/" + os.path.basename(folder)
    names = cases(folder)
    owned = {"cases"} | {name + suffix for name in names for suffix in inputs + (".expected", ".json")}
    faults += [f"{place}/{file} belongs to no case in {place}/cases"
               for file in sorted(set(os.listdir(folder)) - owned)]
    faults += [f"{name} is listed twice" for name in sorted({n for n in names if names.count(n) > 1})]
    for name in names:
        lacking = [name + suffix for suffix in inputs if not os.path.isfile(os.path.join(folder, name + suffix))]
        if lacking:
            faults.append(f"case {name} has no {place}/{lacking[0]}")
            continue
        for suffix, options in FORMATS:
            golden = os.path.join(folder, name + suffix)
            fresh = account(explain, folder, options + extra(name), name + ".txt", statuses)
            old = None
            if os.path.exists(golden):
                with open(golden, "rb") as f:
                    old = f.read()
            if old == fresh:
                continue
            stale.append(f"{place}/{name}{suffix}")
            if not check_only:
                with open(golden, "wb") as f:
                    f.write(fresh)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="change nothing; fail if a golden is out of date")
    parser.add_argument("build", help="the build directory, or the lossless-explain program")
    args = parser.parse_args()
    explain = os.path.abspath(program(args.build))

    faults, stale = [], []
    for place, inputs, extra, statuses in FOLDERS:
        check_folder(explain, args.check, os.path.join(HERE, place), inputs, extra, statuses, faults, stale)

    for line in stale:
        print(("out of date: " if args.check else "rewrote ") + line)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults or (args.check and stale) else 0


if __name__ == "__main__":
    sys.exit(main())
