#!/usr/bin/env python3
"""Writes a generated problem: generate.py SHAPE N [OUT]. Shapes:

chain       schemes a_k,a_k+1 (k < n), dependencies a_k+1->a_k+2 in order
reversed    the same chain with its dependency lines reversed
star        schemes key,a_k, dependencies key->a_k
random      n schemes of 3 to 6 names over n/2 names, n dependencies of 1 to 2 names a side
random_reached  random with every name on some right side, so that no row is ruled out
            before the test runs (in random, some name is on none)

Shapes that once made the marking test slow, each with every name reached where it would
otherwise be decided before the test (see reached_by_all):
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

Shapes that once made lossless-explain slow:
trivial        schemes K,r_k and n copies of the trivial K->K: preservation once scanned every
               scheme holding K for each of them
long_names     40 schemes over 20 names, n characters each, that differ only at the end; one
               dependency per name: name comparisons once counted as one step each
two_rows       schemes A..H and I..P, and n copies of A,I->B: the repair search once ran a
               full chase over all n dependencies for each scheme it tried
inside         one scheme of the names a_k,b_k, schemes a_k,b_k, and c; a_k->b_k: the check
               for redundant schemes and the preservation test once walked the wide scheme
               for each small one

Shapes built against the engine's own data structures:
gaps           schemes k,a_k,y_k and one k,a_0..a_n-1; k->a_0..a_n-1 fills every row with the
               a's, k->y_0..y_n-1 never passes: every row lacks the y's of all the others
repeats        K,V n times, then K,W; K->W
dead_rules     schemes g,r_k, g,y and u_k; g->y marks y in every row, u_k->y never passes
flood          rows that gain one column, picked so that their (row, column) keys share the top
               bits of an unseeded multiplicative hash; the others lone names
sparse_bits    schemes k,r_k and one k,a_0..a_A (A = n/400); k->a_j: every row gains the same
               A names, a small share of rows x columns
wide_chain     a chain, with one dependency whose right side names every link
frequent_left  schemes P,p_k, Q,q_k, u_k,x_k and P,Q,z; dependencies P,Q,u_k->x_k, each u_k in one row:
               P and Q frequent one by one, rare together
key_lone       schemes key,a_k beside n lone schemes b_k; key->a_k
shared_left    schemes f,r_k and f,y; dependencies f,v_k->w_k: one frequent left column
ring           schemes r_k,r_k+1 around a ring, r_k->r_k+1, and lone schemes s_k beside it
pairs          schemes k,a_k,b_k; one dependency k->a_*,b_*... whose right side no two rows cover
steps          schemes a_0,b and a_0..a_n; a_k->a_k+1: each dependency passes only once the one
               before it fired, so the test takes n rounds
steps_wide     steps where the first scheme also holds w_0..w_n: a wide row gains a mark per round
steps_ring     steps with a ring r_k->r_k+1 beside it, a_k->r_k, and the r's in the full scheme:
               one more dependency of the ring fires each round
steps_rows     steps with n/2 more schemes a_0,b_k: every round closes again n/2 rows
steps_named    steps_rows with b_k named: schemes b_k,x and b_k->x, so the rows a_0,b_k differ
               in a column a rule uses, and every round still closes each of them again
steps_listed   steps_named with each b_k also in schemes b_k,x_1..b_k,x_5 (x_j->x): the column
               the rows a_0,b_k differ in is no longer in two schemes only
steps_combos   steps with schemes a_0,u_i,v_j,w_k for i, j, k below n^(1/3), each u, v and w
               named (u_i,x and u_i->x): rows that differ in three frequent columns
key_last       schemes a_k,a_k+1 in order from k = 1, then a_0,a_1; a_k->a_k+1: each row closes
               to a different tail of the chain, the first one to the longest, and only the last
               row is full (a 3NF synthesis of a chain looks so)
tails_alone    schemes a_0..a_n and a_k,d_k; a_k->a_k+1: each row closes to a tail of the chain
               at once, and holds a column of its own that no rule uses
tails_shared   tails_alone with c in every row but the first, and a_k,c->d_k
steps_own      steps with schemes a_0,b,c, a_0,e,c,d_0..d_n and d_k,s_k; a_k,c->d_k: a row
               gains a column of its own each round, beside the nodes of the chain
steps_gained   steps with schemes a_0,e_k and a_0,e_k,z; a_k,e_k->z: z is gained every round,
               and each rule on it passes only once its left side is reached, in round k
steps_distinct steps_gained with z_k for z: each row gains a column of its own in round k,
               which keeps a set of its own, brought up every round after
steps_onward   steps_gained with a scheme z,w and z->w: rows gain z and w in different rounds
steps_rhs      steps with schemes p,x1, p,x2 and q,y; p->a_1..a_n,q: a wide right side gains a
               mark every round, in rows the left side is not in
star_alone     schemes k,u_i,v_j (distinct, over 6,000 names) and k,a_0..a_43; k->a_0..a_43:
               every row gains the same 44 names, each row closed alone
combos         schemes u_i,v_j for every pair, u_i,w.. and v_j,x..; u_i->28 w's, v_j->29 x's from
               pools of 4000: every row gains a set of its own, too sparse for bits
"""
import random
import sys

SHAPES = ("chain", "reversed", "star", "random")
FLOOR_SHAPES = ("random", "random_reached")
ADVERSARIAL = ("star_lone", "chain_last", "chain_shuffled", "copies", "wide_right", "apart", "wide_left", "gaps",
               "repeats", "dead_rules", "flood", "sparse_bits", "wide_chain", "frequent_left", "key_lone",
               "shared_left", "ring", "pairs", "steps", "steps_wide", "steps_ring", "steps_rows", "steps_named",
               "steps_listed", "steps_combos",
               "returns", "trivial", "long_names", "two_rows", "inside", "key_last", "synthesis", "ring_back",
               "star_alone", "combos", "tails_alone", "tails_shared", "steps_own",
               "steps_gained", "steps_distinct", "steps_onward", "steps_rhs")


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
    if shape in ("random", "random_reached"):
        names = [f"attr{k:06d}" for k in range(max(1, n // 2))]

        def some(low, high):
            return ",".join(rng.choice(names) for _ in range(rng.randint(low, high)))

        schemes = [some(3, 6) for _ in range(n)]
        if shape == "random":
            return schemes, [some(1, 2) + "->" + some(1, 2) for _ in range(n)]
        def reaching(k):  # the first name on the right goes round all names
            return ",".join([names[k % len(names)]] + ([rng.choice(names)] if rng.randint(0, 1) else []))

        return schemes, [some(1, 2) + "->" + reaching(k) for k in range(n)]
    if shape == "synthesis":
        # One scheme for each dependency's names, as a 3NF synthesis makes them: the
        # closures are wide and differ from row to row, so the marks are dense.
        names = [f"attr{k:06d}" for k in range(max(1, n // 2))]

        def names_of(low, high):
            return ",".join(rng.choice(names) for _ in range(rng.randint(low, high)))

        deps = [names_of(1, 2) + "->" + names_of(1, 2) for _ in range(n)]
        return [d.replace("->", ",") for d in deps], deps
    if shape == "ring_back":
        # Rows k,u_i,v_j over few names that each gain 44 names, which turns the marks to
        # bits, then a ring c_k -> c_k-1 that runs against the columns' order, entered by
        # rows at places spread around it.
        wide = ",".join(f"a{t:02d}" for t in range(44))
        ring = 2000
        rows = [f"k,u{i % 450},v{(i // 450 + i) % 450}" for i in range(n)] + [f"k,{wide}"]
        rows += [f"c{k:04d},c{(k - 1) % ring:04d}" for k in range(ring)]
        rows += [f"c{(i * 37) % ring:04d},x{i // ring}" for i in range(n)]
        return rows, [f"k->{wide}"] + [f"c{k:04d}->c{(k - 1) % ring:04d}" for k in range(ring)]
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
    if shape == "trivial":
        return [f"K,r{k}" for k in range(n)], ["K->K"] * n
    if shape == "long_names":
        names = ["x" * max(0, n - 2) + f"{k:02d}" for k in range(20)]
        schemes = [",".join(names[(r + 3 * j) % 20] for j in range(7)) for r in range(40)]
        return schemes, [f"{names[k]}->{names[(k * 7 + 1) % 20]}" for k in range(20)]
    if shape == "inside":
        wide = ",".join(f"a{k},b{k}" for k in range(n))
        return [wide] + [f"a{k},b{k}" for k in range(n)] + ["c"], [f"a{k}->b{k}" for k in range(n)]
    if shape == "key_last":
        return [f"a{k},a{k + 1}" for k in range(1, n)] + ["a0,a1"], [f"a{k}->a{k + 1}" for k in range(1, n)]
    if shape == "two_rows":
        return ["A,B,C,D,E,F,G,H", "I,J,K,L,M,N,O,P"], ["A,I->B"] * n
    if shape == "gaps":
        a = ",".join(f"a{k}" for k in range(n))
        y = ",".join(f"y{k}" for k in range(n))
        return [f"k,a{k},y{k}" for k in range(n)] + [f"k,{a}"], [f"k->{a}", f"k->{y}"]
    if shape == "repeats":
        return ["K,V"] * n + ["K,W"], ["K->W"]
    if shape == "dead_rules":
        return [f"g,r{k}" for k in range(n)] + ["g,y"] + [f"u{k}" for k in range(n)], \
            ["g->y"] + [f"u{k}->y" for k in range(n)]
    if shape == "flood":
        # Column y sorts last; a row r's key is r << 32 | column, its slot the top bits of
        # key * 0x9E3779B97F4A7C15, which for one column depend on r * 0x7F4A7C15 mod 2^32.
        picked = [r for r in range(n) if (r * 0x7F4A7C15) % (1 << 32) < (1 << 32) // 64]
        rows = [f"f{r}" for r in range(n)]
        for r in picked:
            rows[r] = f"g,r{r}"
        return rows + ["g,y"], ["g->y"]
    if shape == "sparse_bits":
        width = max(1, n // 400)
        a = ",".join(f"a{j}" for j in range(width))
        return [f"k,r{j}" for j in range(n)] + [f"k,{a}"], [f"k->a{j}" for j in range(width)]
    if shape == "wide_chain":
        schemes, deps = chain(n)
        return schemes, deps + ["a0->" + ",".join(f"a{k}" for k in range(n + 1))]
    if shape == "frequent_left":
        half = max(1, n // 2)
        schemes = [f"P,p{k}" for k in range(half)] + [f"Q,q{k}" for k in range(half)] + ["P,Q,z"]
        schemes += [f"u{k},x{k}" for k in range(half)]
        return schemes, [f"P,Q,u{k}->x{k}" for k in range(half)]
    if shape == "key_lone":
        half = max(1, n // 2)
        return [f"key,a{k}" for k in range(half)] + [f"b{k}" for k in range(half)], \
            [f"key->a{k}" for k in range(half)]
    if shape == "shared_left":
        half = max(1, n // 2)
        schemes = [f"f,r{k}" for k in range(half)] + ["f,y"] + [f"v{k},w{k}" for k in range(half)]
        return schemes, [f"f,v{k}->w{k}" for k in range(half)] + ["f->y"]
    if shape == "ring":
        half = max(2, n // 2)
        schemes = [f"r{k},r{(k + 1) % half}" for k in range(half)] + [f"s{k}" for k in range(half)]
        return schemes, [f"r{k}->r{(k + 1) % half}" for k in range(half)]
    if shape == "star_alone":
        # Rows over 6,000 names, so that the bits would be few enough to turn to.
        schemes = [f"k,u{k % 5000},v{(k // 5000 + k % 5000) % 1000}" for k in range(n)]
        schemes.append("k," + ",".join(f"a{t}" for t in range(44)))
        return schemes, ["k->" + ",".join(f"a{t}" for t in range(44))]
    if shape == "combos":
        across = max(1, round(n ** 0.5))
        down = max(1, n // across)

        def pool(prefix, k, width):
            return ",".join(f"{prefix}{(k * width + t) % 4000}" for t in range(width))

        schemes = [f"u{i},v{j}" for i in range(across) for j in range(down)]
        schemes += [f"u{i},{pool('w', i, 28)}" for i in range(across)] + [f"v{j},{pool('x', j, 29)}" for j in range(down)]
        return schemes, [f"u{i}->{pool('w', i, 28)}" for i in range(across)] + [f"v{j}->{pool('x', j, 29)}" for j in range(down)]
    if shape == "pairs":
        rhs = ",".join(f"a{k},b{k}" for k in range(n))
        return [f"k,a{k},b{k}" for k in range(n)], [f"k->{rhs}"]
    if shape in ("tails_alone", "tails_shared"):
        c = ",c" if shape == "tails_shared" else ""
        schemes = [",".join(f"a{k}" for k in range(n + 1))] + [f"a{k}{c},d{k}" for k in range(n)]
        deps = [f"a{k}->a{k + 1}" for k in range(n)]
        if shape == "tails_shared":
            deps += [f"a{k},c->d{k}" for k in range(n)]
        return schemes, deps
    if shape in ("steps_gained", "steps_distinct", "steps_onward", "steps_rhs"):
        full = ",".join(f"a{k}" for k in range(n + 1))
        deps = [f"a{k}->a{k + 1}" for k in range(n)]
        if shape != "steps_rhs":
            z = (lambda k: f"z{k}") if shape == "steps_distinct" else (lambda k: "z")
            schemes = ["a0,b", full] + [f"a0,e{k}" for k in range(1, n)] + [f"a0,e{k},{z(k)}" for k in range(1, n)]
            deps += [f"a{k},e{k}->{z(k)}" for k in range(1, n)]
            if shape == "steps_onward":
                return schemes + ["z,w"], deps + ["z->w"]
            return schemes, deps
        links = ",".join(f"a{k}" for k in range(1, n + 1))
        return ["a0,b", full, "p,x1", "p,x2", "q,y"], deps + [f"p->{links},q"]
    if shape == "steps_own":
        full = ",".join(f"a{k}" for k in range(n + 1))
        schemes = ["a0,b,c", full, "a0,e,c," + ",".join(f"d{k}" for k in range(n))]
        schemes += [f"d{k},s{k}" for k in range(n)]
        return schemes, [f"a{k}->a{k + 1}" for k in range(n)] + [f"a{k},c->d{k}" for k in range(n)]
    if shape in ("steps", "steps_wide", "steps_ring", "steps_rows", "steps_named", "steps_listed", "steps_combos"):
        full = [f"a{k}" for k in range(n + 1)]
        first = "a0,b" + "".join(f",w{k}" for k in range(n)) if shape == "steps_wide" else "a0,b"
        deps = [f"a{k}->a{k + 1}" for k in range(n)]
        if shape == "steps_ring":
            full += [f"r{k}" for k in range(n)]
            deps += [f"a{k}->r{k}" for k in range(n)] + [f"r{k}->r{(k + 1) % n}" for k in range(n)]
        rows = [f"a0,b{k}" for k in range(n // 2)] if shape in ("steps_rows", "steps_named", "steps_listed") else []
        if shape in ("steps_named", "steps_listed"):
            rows += [f"b{k},x" for k in range(n // 2)]
            deps += [f"b{k}->x" for k in range(n // 2)]
        if shape == "steps_listed":
            rows += [f"b{k},x{j}" for k in range(n // 2) for j in range(1, 6)]
            deps += [f"x{j}->x" for j in range(1, 6)]
        if shape == "steps_combos":
            side = max(1, round(n ** (1 / 3)))
            rows = [f"a0,u{i},v{j},w{k}" for i in range(side) for j in range(side) for k in range(side)]
            for p in "uvw":
                rows += [f"{p}{i},x" for i in range(side)]
                deps += [f"{p}{i}->x" for i in range(side)]
        return [first, ",".join(full)] + rows, deps
    raise SystemExit(f"unknown shape {shape!r}; one of {', '.join(SHAPES + FLOOR_SHAPES[1:] + ADVERSARIAL)}")


def reached_by_all(schemes, deps):
    """A row can end full only if its scheme lists every name on no right side, so where no
    scheme does, lossless decides before the marking test runs. So that the shapes measure
    the test, such a problem gets a scheme q9q of its own and q9q->N,... naming every name
    on no right side: q9q stands in one row, so it never acts, and the verdict stays
    lossy."""
    def names_of(text):
        return [name.strip(" \t\n\v\f\r") for name in text.split(",")]

    names = {name for s in schemes for name in names_of(s)}
    on_right = set()
    for dep in deps:
        lhs, rhs = dep.split("->", 1)
        if all(name in names for name in names_of(lhs) + names_of(rhs)):
            on_right.update(names_of(rhs))
    never = names - on_right
    if any(never <= set(names_of(s)) for s in schemes):
        return schemes, deps
    return schemes + ["q9q"], deps + ["q9q->" + ",".join(sorted(never))]


def problem(shape, n, seed=1):
    schemes, deps = sections(shape, n, seed)
    if shape in ADVERSARIAL:
        schemes, deps = reached_by_all(schemes, deps)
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
