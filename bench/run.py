#!/usr/bin/env python3
"""Times lossless and the literal pass-by-pass build on generated problems, and
lossless-explain on a few.

bench/run.py [BUILD_DIR] [--sizes 100,300,...] [--literal-limit SECONDS] [--explain-sizes 2000]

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


def spawn(command, timeout):
    """(seconds, exit code) of one run of the whole process, or None past the timeout."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        # A group of its own, so that a timeout also ends the child of a wrapper.
        pid = os.posix_spawn(command[0], command, os.environ, setpgroup=0,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null.fileno(), 1),
                                           (os.POSIX_SPAWN_DUP2, null.fileno(), 2)])
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return time.perf_counter() - start, os.waitstatus_to_exitcode(status)
        if time.perf_counter() - start > timeout:
            os.killpg(pid, 9)
            os.waitpid(pid, 0)
            return None
        time.sleep(0.0002 if time.perf_counter() - start < 0.1 else 0.01)


def with_peak(command, scratch):
    """The command run under GNU time, which writes the peak resident memory to a file:
    a child of this script would also count the script's own memory, which a fork
    carries into the child."""
    if not os.path.exists("/usr/bin/time"):
        return command, None
    out = os.path.join(scratch, "peak.txt")
    return ["/usr/bin/time", "-f", "%M", "-o", out, *command], out


def read_peak(out):
    if out is None:
        return None
    with open(out) as f:
        return int(f.read().split()[-1]) / 1024


def measure(command, timeout, scratch, budget=1.0, most=20):
    """(best seconds, peak MiB, exit code): timed without a wrapper, as many runs as fit
    in `budget` seconds (3 to `most`), plus one run for the peak memory."""
    runs = []
    while len(runs) < most and (len(runs) < 3 or sum(r[0] for r in runs) < budget):
        run = spawn(command, timeout)
        if run is None:
            return None
        runs.append(run)
    wrapped, out = with_peak(command, scratch)
    spawn(wrapped, timeout)
    return min(r[0] for r in runs), read_peak(out), runs[0][1]


def measure_once(command, timeout, scratch):
    """(seconds, peak MiB, exit code) of one run, or None past the timeout; for runs of
    seconds, where the wrapper's own start-up does not count."""
    wrapped, out = with_peak(command, scratch)
    run = spawn(wrapped, timeout)
    return None if run is None else (run[0], read_peak(out), run[1])


def mib(value):
    return "n/a" if value is None else f"{value:.1f} MiB"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--sizes", default="100,300,1000,3000,20000,100000")
    parser.add_argument("--literal-limit", type=float, default=60)
    parser.add_argument("--explain-sizes", default="2000",
                        help="sizes at which lossless-explain is timed too")
    args = parser.parse_args()
    tool = os.path.join(args.build, "lossless")
    literal = os.path.join(args.build, "bench", "lossless-literal")
    explain = os.path.join(args.build, "lossless-explain")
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
                fast = measure([tool, path, fast_report], 600, scratch)
                if fast[2] != 0:
                    sys.exit(f"lossless failed on {shape} {n}")
                with open(fast_report, "rb") as f:
                    report = f.read()
                verdict = "lossy" if report.endswith(b"nem vesztes\xe9gmentes\n") else "lossless"
                slow = None
                if not literal_gave_up:
                    slow_report = os.path.join(scratch, "slow.txt")
                    slow = measure_once([literal, path, slow_report], args.literal_limit, scratch)
                    if slow is None:
                        literal_gave_up = True
                    else:
                        with open(slow_report, "rb") as f:
                            if f.read() != report:
                                sys.exit(f"reports differ on {shape} {n}")
                size = os.path.getsize(path)
                size_text = f"{size / 1e6:.1f} MB" if size >= 1e6 else f"{size / 1e3:.0f} kB"
                row = [shape, str(n), size_text, f"{fast[0] * 1000:.1f} ms", mib(fast[1])]
                if slow is None:
                    why = f"> {args.literal_limit:g} s" if literal_gave_up else ""
                    row += [why, "", "", verdict]
                else:
                    row += [f"{slow[0]:.3f} s", mib(slow[1]), f"{slow[0] / fast[0]:.0f}x",
                            verdict]
                print("| " + " | ".join(row) + " |", flush=True)

        print()
        print("| shape | n | lossless-explain time | lossless-explain peak |")
        print("|---|---:|---:|---:|")
        for shape in SHAPES:
            for n in [int(s) for s in args.explain_sizes.split(",") if s]:
                path = os.path.join(scratch, f"explain-{shape}-{n}.txt")
                with open(path, "w") as f:
                    f.write(problem(shape, n))
                run = measure_once([explain, path], 600, scratch)
                if run is None or run[2] != 0:
                    sys.exit(f"lossless-explain failed on {shape} {n}")
                print(f"| {shape} | {n} | {run[0]:.2f} s | {mib(run[1])} |", flush=True)


if __name__ == "__main__":
    main()
