#!/usr/bin/env python3
"""Writes a generated problem: generate.py SHAPE N [OUT]. Shapes:

chain     schemes a_k,a_k+1 (k < n), dependencies a_k+1->a_k+2 in order
reversed  the same chain with its dependency lines reversed
star      schemes key,a_k, dependencies key->a_k
random    n schemes of 3 to 6 names over n/2 names, n dependencies of 1 to 2 names a side
"""
import random
import sys

SHAPES = ("chain", "reversed", "star", "random")


def problem(shape, n, seed=1):
    if shape in ("chain", "reversed"):
        schemes = [f"a{k},a{k + 1}" for k in range(n)]
        deps = [f"a{k + 1}->a{k + 2}" for k in range(n - 1)]
        if shape == "reversed":
            deps.reverse()
    elif shape == "star":
        schemes = [f"key,a{k}" for k in range(n)]
        deps = [f"key->a{k}" for k in range(n)]
    elif shape == "random":
        rng = random.Random(seed)
        names = [f"attr{k:06d}" for k in range(max(1, n // 2))]

        def some(low, high):
            return ",".join(rng.choice(names) for _ in range(rng.randint(low, high)))

        schemes = [some(3, 6) for _ in range(n)]
        deps = [some(1, 2) + "->" + some(1, 2) for _ in range(n)]
    else:
        raise SystemExit(f"unknown shape {shape!r}; one of {', '.join(SHAPES)}")
    return "\n".join(schemes) + "\n\n" + "\n".join(deps) + "\n"


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    text = problem(sys.argv[1], int(sys.argv[2]))
    if len(sys.argv) == 4:
        with open(sys.argv[3], "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
