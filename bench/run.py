#!/usr/bin/env python3
"""Times lossless and the literal pass-by-pass build on generated problems.

bench/run.py [BUILD_DIR] [--sizes 100,300,...] [--literal-limit SECONDS]

Prints, per shape and size, the wall time and peak resident memory of the whole process
for both, and checks that both reports are byte-identical where the literal one finishes.
A shape's literal runs stop after the first that exceeds the limit (60 s by default).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate import SHAPES, problem  # noqa: E402


def measure(command, timeout):
    """(seconds, peak MiB, returncode) of one run, or None past the timeout."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = start + timeout
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            elapsed = time.perf_counter() - start
            return elapsed, usage.ru_maxrss / 1024, os.waitstatus_to_exitcode(status)
        if time.perf_counter() > deadline:
            process.kill()
            os.wait4(process.pid, 0)
            return None
        time.sleep(0.0005)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--sizes", default="100,300,1000,3000,20000,100000")
    parser.add_argument("--literal-limit", type=float, default=60)
    parser.add_argument("--repeat", type=int, default=3, help="best of this many runs")
    args = parser.parse_args()
    tool = os.path.join(args.build, "lossless")
    literal = os.path.join(args.build, "bench", "lossless-literal")
    sizes = [int(s) for s in args.sizes.split(",")]

    print("| shape | n | problem | lossless time | lossless peak | literal time | literal peak | speed-up | verdict |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---|")
    with tempfile.TemporaryDirectory() as scratch:
        for shape in SHAPES:
            literal_gave_up = False
            for n in sizes:
                path = os.path.join(scratch, f"{shape}-{n}.txt")
                with open(path, "w") as f:
                    f.write(problem(shape, n))
                fast_report = os.path.join(scratch, "fast.txt")
                runs = [measure([tool, path, fast_report], 600) for _ in range(args.repeat)]
                fast = min(runs, key=lambda r: r[0])
                if fast[2] != 0:
                    sys.exit(f"lossless failed on {shape} {n}")
                with open(fast_report, "rb") as f:
                    report = f.read()
                verdict = "lossy" if report.endswith(b"nem vesztes\xe9gmentes\n") else "lossless"
                slow = None
                if not literal_gave_up:
                    slow_report = os.path.join(scratch, "slow.txt")
                    slow = measure([literal, path, slow_report], args.literal_limit)
                    if slow is None:
                        literal_gave_up = True
                    else:
                        with open(slow_report, "rb") as f:
                            if f.read() != report:
                                sys.exit(f"reports differ on {shape} {n}")
                size = os.path.getsize(path)
                size_text = f"{size / 1e6:.1f} MB" if size >= 1e6 else f"{size / 1e3:.0f} kB"
                row = [shape, str(n), size_text, f"{fast[0] * 1000:.1f} ms", f"{fast[1]:.1f} MiB"]
                if slow is None:
                    why = f"> {args.literal_limit:g} s" if literal_gave_up else ""
                    row += [why, "", "", verdict]
                else:
                    row += [f"{slow[0]:.3f} s", f"{slow[1]:.1f} MiB", f"{slow[0] / fast[0]:.0f}x",
                            verdict]
                print("| " + " | ".join(row) + " |", flush=True)


if __name__ == "__main__":
    main()
