#!/usr/bin/env python3
"""Rewrites the golden accounts of lossless-explain from a build.

    python3 tests/regenerate_goldens.py BUILD          rewrite every golden
    python3 tests/regenerate_goldens.py --check BUILD  only say which differ

BUILD is a build directory (or the lossless-explain program itself). For each NAME in
tests/explain/cases it writes NAME.expected from `lossless-explain NAME.txt` and
NAME.json from `lossless-explain --json NAME.txt`; a file whose bytes do not change is
left alone. Files in tests/explain that belong to no listed case are named, and make the
run fail: delete them or list their case. Status 0 when every golden is (now) current.
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FOLDER = os.path.join(HERE, "explain")
# The golden of each format, and the options that make it.
FORMATS = ((".expected", []), (".json", ["--json"]))


def cases():
    with open(os.path.join(FOLDER, "cases"), encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def program(build):
    if os.path.isfile(build):
        return build
    for place in ("lossless-explain", os.path.join("explain", "lossless-explain")):
        path = os.path.join(build, place)
        if os.access(path, os.X_OK):
            return path
    sys.exit(f"regenerate_goldens: no lossless-explain in '{build}': build it first")


def account(explain, options, problem):
    # From the folder, by bare name: an account names no paths, but an error would.
    result = subprocess.run([explain, *options, problem], cwd=FOLDER, capture_output=True, timeout=600)
    if result.returncode != 0 or result.stderr:
        sys.exit(f"regenerate_goldens: lossless-explain {' '.join(options + [problem])} failed "
                 f"(status {result.returncode}): {result.stderr.decode(errors='replace')}")
    return result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="change nothing; fail if a golden is out of date")
    parser.add_argument("build", help="the build directory, or the lossless-explain program")
    args = parser.parse_args()
    explain = os.path.abspath(program(args.build))

    names = cases()
    owned = {"cases"} | {name + suffix for name in names for suffix in (".txt", ".expected", ".json")}
    faults = [f"tests/explain/{file} belongs to no case in tests/explain/cases"
              for file in sorted(set(os.listdir(FOLDER)) - owned)]
    faults += [f"{name} is listed twice" for name in sorted({n for n in names if names.count(n) > 1})]
    stale = []
    for name in names:
        if not os.path.isfile(os.path.join(FOLDER, name + ".txt")):
            faults.append(f"case {name} has no problem tests/explain/{name}.txt")
            continue
        for suffix, options in FORMATS:
            golden = os.path.join(FOLDER, name + suffix)
            fresh = account(explain, options, name + ".txt")
            old = None
            if os.path.exists(golden):
                with open(golden, "rb") as f:
                    old = f.read()
            if old == fresh:
                continue
            stale.append(f"tests/explain/{name}{suffix}")
            if not args.check:
                with open(golden, "wb") as f:
                    f.write(fresh)

    for line in stale:
        print(("out of date: " if args.check else "rewrote ") + line)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults or (args.check and stale) else 0


if __name__ == "__main__":
    sys.exit(main())
