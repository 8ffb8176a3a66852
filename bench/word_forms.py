#!/usr/bin/env python3
"""--list of 10^6 words beside iconv | tr, and --add of 10^5 words beside
iconv | sed, on the same files in one run: the median of several runs each,
the two commands taking turns so that both see the same machine."""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

lexvocab = os.path.abspath(sys.argv[1])
runs = 11
env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")

# Words of 3 to 12 characters: mostly ASCII, some of the upper half.
rng = random.Random(17)
letters = [c for c in range(97, 123)] * 8 + [0x82, 0x84, 0x8A, 0x94, 0x81, 0xE1, 0xA4]


def words(count):
    return [bytes(rng.choice(letters) for _ in range(rng.randint(3, 12))) for _ in range(count)]


def seconds(command, cwd, before):
    if before:
        before()
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, cwd=cwd, env=env)
    return time.perf_counter() - start


def side_by_side(title, ours, theirs, reference, cwd, before=None):
    ours_t, theirs_t = [], []
    for _ in range(runs):  # taking turns
        ours_t.append(seconds(ours, cwd, before))
        theirs_t.append(seconds(theirs, cwd, before))
    ours_m, theirs_m = statistics.median(ours_t), statistics.median(theirs_t)
    ratio = ours_m / theirs_m
    verdict = "met" if ratio <= 1.0 else "MISSED"
    print(f"{title}: lexvocab {ours_m*1e3:.1f} ms, {reference} {theirs_m*1e3:.1f} ms, "
          f"{ratio:.2f}x (goal at most 1.0x): {verdict}")
    return ratio <= 1.0


with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, "big.dat"), "wb") as f:
        f.write(b"".join(w + b"\r\n" for w in words(10**6)))
    ok = side_by_side("--list of 10^6 words",
                      f"{lexvocab} --list big >/dev/null",
                      "iconv -f CP437 -t UTF-8 big.dat | tr -d '\\r' >/dev/null", "iconv | tr", work)

    new = words(10**5)
    with open(os.path.join(work, "new.txt"), "wb") as f:
        f.write(b"".join(w.decode("cp437").encode("utf-8") + b"\n" for w in new))

    def fresh():
        with open(os.path.join(work, "add.dat"), "wb") as f:
            f.write(b"cat\r\ndog\r\n")

    ok &= side_by_side("--add of 10^5 words",
                       f"{lexvocab} --add add <new.txt",
                       "iconv -f UTF-8 -t CP437 <new.txt | sed 's/$/\\r/' >>add.dat", "iconv | sed", work, fresh)
    # Both made the same file.
    fresh()
    subprocess.run(f"{lexvocab} --add add <new.txt", shell=True, check=True, cwd=work, env=env)
    ours = open(os.path.join(work, "add.dat"), "rb").read()
    fresh()
    subprocess.run("iconv -f UTF-8 -t CP437 <new.txt | sed 's/$/\\r/' >>add.dat", shell=True, check=True,
                   cwd=work, env=env)
    theirs = open(os.path.join(work, "add.dat"), "rb").read()
    if ours != theirs:
        print("--add and iconv | sed made different files: MISSED")
        ok = False
sys.exit(0 if ok else 1)
