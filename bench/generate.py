#!/usr/bin/env python3
"""Writes a generated problem: generate.py SHAPE N [OUT]. Shapes:

chain       schemes a_k,a_k+1 (k < n), dependencies a_k+1->a_k+2 in order
reversed    the same chain with its dependency lines reversed
star        schemes key,a_k, dependencies key->a_k
random      n schemes of 3 to 6 names over n/2 names, n dependencies of 1 to 2 names a side

Shapes that once made the marking test slow:
star_lone      the star and one more scheme z: every row but one fills up, none is full
chain_last     the chain with its scheme lines reversed, so the full row comes last
chain_shuffled the chain with both sections in a random order
copies         schemes K,r_k and K,Z, and n copies of K->Z
wide_right     schemes K,r_k and one dependency K->r_0,...,r_n-1
apart          schemes P,p_k,x_k and Q,q_k and one P,Q; dependencies P,Q->x_k: P and Q each
               stand in half the rows, both together in one
wide_left      schemes holding the same 200 names and x_k, plus z; dependencies with those
               200 names on the left and x_k on the right
returns        a scheme line ending in n carriage returns, which trimming removes: the
               warnings once searched the line again for each of them
"""
import random
import sys

SHAPES = ("chain", "reversed", "star", "random")
ADVERSARIAL = ("star_lone", "chain_last", "chain_shuffled", "copies", "wide_right", "apart", "wide_left",
               "returns")


def chain(n):
    return [f"a{k},a{k + 1}" for k in range(n)], [f"a{k + 1}->a{k + 2}" for k in range(n - 1)]


def sections(shape, n, seed):
    rng = random.Random(seed)
    if shape in ("chain", "reversed", "chain_last", "chain_shuffled"):
        schemes, deps = chain(n)
        if shape == "reversed":
            deps.reverse()
        elif shape == "chain_last":
            schemes.reverse()
        elif shape == "chain_shuffled":
            rng.shuffle(schemes)
            rng.shuffle(deps)
        return schemes, deps
    if shape in ("star", "star_lone"):
        schemes = [f"key,a{k}" for k in range(n)] + (["z"] if shape == "star_lone" else [])
        return schemes, [f"key->a{k}" for k in range(n)]
    if shape == "random":
        names = [f"attr{k:06d}" for k in range(max(1, n // 2))]

        def some(low, high):
            return ",".join(rng.choice(names) for _ in range(rng.randint(low, high)))

        return [some(3, 6) for _ in range(n)], [some(1, 2) + "->" + some(1, 2) for _ in range(n)]
    if shape == "copies":
        return [f"K,r{k}" for k in range(n)] + ["K,Z"], ["K->Z"] * n
    if shape == "wide_right":
        return [f"K,r{k}" for k in range(n)], ["K->" + ",".join(f"r{k}" for k in range(n))]
    if shape == "apart":
        half = max(1, n // 2)
        schemes = [f"P,p{k},x{k}" for k in range(half)] + [f"Q,q{k}" for k in range(half)] + ["P,Q"]
        return schemes, [f"P,Q->x{k}" for k in range(half)]
    if shape == "wide_left":
        core = ",".join(f"k{j}" for j in range(200))
        return [f"{core},x{k}" for k in range(n)] + ["z"], [f"{core}->x{k}" for k in range(n)]
    if shape == "returns":
        return ["A,B" + "\r" * n, "B,C"], ["B->C"]
    raise SystemExit(f"unknown shape {shape!r}; one of {', '.join(SHAPES + ADVERSARIAL)}")


def problem(shape, n, seed=1):
    schemes, deps = sections(shape, n, seed)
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
