"""Installs the build into a fresh prefix and checks that both programs, both manual
pages, the examples and (when built) the page land there, and that the installed
programs run."""
import os
import subprocess
import sys
import tempfile

build = os.environ["LOSSLESS_BUILD_DIR"]
examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
with tempfile.TemporaryDirectory() as prefix:
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)
    expected = ["bin/lossless", "bin/lossless-explain", "share/man/man1/lossless.1",
                "share/man/man1/lossless-explain.1"]
    expected += [f"share/lossless/examples/{name}" for name in sorted(os.listdir(examples))]
    if os.environ.get("LOSSLESS_WEB") == "1":
        expected.append("share/lossless/lossless.html")
    missing = [path for path in expected if not os.path.isfile(os.path.join(prefix, path))]
    if missing:
        sys.exit(f"not installed: {missing}")
    for program in ("lossless", "lossless-explain"):
        result = subprocess.run([os.path.join(prefix, "bin", program), "--version"], capture_output=True)
        if result.returncode != 0 or not result.stdout.startswith(program.encode() + b" "):
            sys.exit(f"installed {program} does not run: {result}")
print("installed", len(expected), "files")
