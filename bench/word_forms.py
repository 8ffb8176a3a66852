#!/usr/bin/env python3
"""The forms without the screen, each beside its peer (the shell pipeline a
user would write instead) and its limit (a small C pass in bench/ that does
only the work itself), in one run on the same files: medians of many runs,
the three taking turns in a changing order so that all see the same machine.
Then the peak memory of --add for inputs without a bound.

  word_forms.py BUILD_DIR [--quick]
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1])
quick = "--quick" in sys.argv[2:]
lexvocab = os.path.join(build, "app", "lexvocab")
list_limit = os.path.join(build, "bench", "list_limit")
add_limit = os.path.join(build, "bench", "add_limit")
peak_memory = os.path.join(build, "bench", "peak_memory")
rounds = 7 if quick else 41
utf8_env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
c_env = dict(os.environ, LANG="C", LC_ALL="C")

# Words of 3 to 12 characters: mostly ASCII, some of the upper half.
rng = random.Random(17)
letters = [c for c in range(97, 123)] * 8 + [0x82, 0x84, 0x8A, 0x94, 0x81, 0xE1, 0xA4]


def words(count):
    return [bytes(rng.choice(letters) for _ in range(rng.randint(3, 12))) for _ in range(count)]


class Command:
    """A command to time: an argument list run directly with standard input
    and output from files, or a shell line (a peer's pipeline) run by sh."""

    def __init__(self, argv, stdin=os.devnull, stdout=os.devnull, env=utf8_env, before=None):
        self.argv = argv if isinstance(argv, list) else ["/bin/sh", "-c", argv]
        self.stdin, self.stdout, self.env = stdin, stdout, env
        self.before = before  # made ready before each run, untimed
        self.wall, self.cpu = [], []

    def run(self, cwd):
        if self.before:
            self.before()
        actions = [(os.POSIX_SPAWN_OPEN, 0, self.stdin, os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 1, self.stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
        here = os.getcwd()
        os.chdir(cwd)
        try:
            start = time.perf_counter()
            pid = os.posix_spawn(self.argv[0], self.argv, self.env, file_actions=actions)
            _, status, usage = os.wait4(pid, 0)
            self.wall.append(time.perf_counter() - start)
        finally:
            os.chdir(here)
        self.cpu.append(usage.ru_utime + usage.ru_stime)
        if os.waitstatus_to_exitcode(status) != 0:
            raise SystemExit(f"{' '.join(self.argv)} failed")

    def instructions(self, cwd):
        """The instructions one run executes, counted by callgrind: the same
        on a busy machine as on an idle one (the time in the kernel left out)."""
        if self.before:
            self.before()
        with open(os.path.join(cwd, self.stdin)) as stdin, open(os.path.join(cwd, self.stdout), "w") as stdout:
            run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + self.argv,
                                 cwd=cwd, env=self.env, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                                 text=True, check=True)
        refs = [line for line in run.stderr.splitlines() if "refs:" in line]
        return int(refs[0].split()[-1].replace(",", ""))

    def median_ms(self):
        return statistics.median(self.wall) * 1e3

    def cpu_ms(self):
        return statistics.median(self.cpu) * 1e3


def side_by_side(cwd, commands):
    for i in range(rounds):
        turn = commands[i % len(commands):] + commands[:i % len(commands)]
        for command in turn:
            command.run(cwd)


results = []  # (figure, program, peer, limit, goals, met)
counted = []  # (figure, the program's instructions, the limit's)
count_instructions = not quick and shutil.which("valgrind") is not None


def record(figure, program, peer, limit, goals, cwd):
    """goals: (which, at most) pairs, which being "peer" or "limit"."""
    against = {"peer": peer.median_ms(), "limit": limit.median_ms()}
    met = [program.median_ms() / against[which] <= most for which, most in goals]
    results.append((figure, program, peer, limit, goals, all(met)))
    if count_instructions:
        counted.append((figure, program.instructions(cwd), limit.instructions(cwd)))


def same_files(cwd, names, what):
    contents = [open(os.path.join(cwd, n), "rb").read() for n in names]
    if any(c != contents[0] for c in contents):
        print(f"{what}: the program, its peer and its limit made different bytes")
        return False
    return True


def forms(work):
    ok = True
    with open(os.path.join(work, "big.dat"), "wb") as f:
        f.write(b"".join(w + b"\r\n" for w in words(10**6)))

    program = Command([lexvocab, "--list", "big"], stdout="list.program")
    peer = Command("iconv -f CP437 -t UTF-8 big.dat | tr -d '\\r'", stdout="list.peer")
    limit = Command([list_limit, "big.dat"], stdout="list.limit")
    side_by_side(work, [program, peer, limit])
    record("--list 10^6 words, UTF-8, to a file", program, peer, limit, [("limit", 1.5)], work)
    ok &= same_files(work, ["list.program", "list.peer", "list.limit"], "--list")

    program = Command([lexvocab, "--list", "big"], stdout="list.program", env=c_env)
    peer = Command("tr -d '\\r' <big.dat", stdout="list.peer", env=c_env)
    limit = Command([list_limit, "--bytes", "big.dat"], stdout="list.limit", env=c_env)
    side_by_side(work, [program, peer, limit])
    record("--list, LANG=C", program, peer, limit, [("limit", 1.5)], work)
    ok &= same_files(work, ["list.program", "list.peer", "list.limit"], "--list with LANG=C")

    with open(os.path.join(work, "new.txt"), "wb") as f:
        f.write(b"".join(w.decode("cp437").encode("utf-8") + b"\n" for w in words(10**5)))
    names = ["program.dat", "peer.dat", "limit.dat"]

    def fresh(name):
        def write():
            with open(os.path.join(work, name), "wb") as f:
                f.write(b"cat\r\ndog\r\n")
        return write

    program = Command([lexvocab, "--add", "program"], stdin="new.txt", before=fresh(names[0]))
    peer = Command("iconv -f UTF-8 -t CP437 <new.txt | sed 's/$/\\r/' >>peer.dat && sync peer.dat",
                   before=fresh(names[1]))
    limit = Command([add_limit, "limit.dat"], stdin="new.txt", before=fresh(names[2]))
    side_by_side(work, [program, peer, limit])
    record("--add 10^5 words from standard input", program, peer, limit, [("peer", 0.8), ("limit", 1.5)], work)
    ok &= same_files(work, names, "--add")
    return ok


def show_table():
    print(f"{'figure':<38} {'lexvocab':>9} {'peer':>9} {'limit':>9} {'/peer':>6} {'/limit':>6}  goal")
    for figure, program, peer, limit, goals, met in results:
        p, q, lim = program.median_ms(), peer.median_ms(), limit.median_ms()
        goal = " and ".join(f"<= {most}x the {which}" for which, most in goals)
        print(f"{figure:<38} {p:7.1f}ms {q:7.1f}ms {lim:7.1f}ms {p / q:5.2f}x {p / lim:5.2f}x  "
              f"{goal}: {'met' if met else 'not met'}")
    print(f"(wall time, median of {rounds} runs each; the CPU time of the same runs, user and system:")
    for figure, program, peer, limit, _, _ in results:
        print(f"  {figure}: {program.cpu_ms():.1f} / {peer.cpu_ms():.1f} / {limit.cpu_ms():.1f} ms)")
    print("the peers run through sh; the program and the limits run directly")
    for figure, ours, limit in counted:
        print(f"{figure}: {ours / 1e6:.1f} million instructions, the limit {limit / 1e6:.1f} million: "
              f"{ours / limit:.2f}x (callgrind, user space only)")


def memory(work):
    """--add's peak memory for inputs of any size: the words wait in memory
    until each is checked, so this is where a bound shows or does not."""
    ok = True
    line = os.path.join(work, "line.txt")
    with open(line, "wb") as f:
        f.write(b"a" * 200_000_000 + b"\n")
    short = os.path.join(work, "short.txt")
    subprocess.run(f"yes word | head -n 10000000 >{short}", shell=True, check=True)
    bound = 8 * 1024
    for what, source, seconds in (("one line of 200 MB", line, 60), ("10^7 short lines", short, 60),
                                  ("/dev/zero, stopped after 1 s", "/dev/zero", 1)):
        with open(os.path.join(work, "memory.dat"), "wb") as f:
            f.write(b"cat\r\n")
        got = subprocess.run([peak_memory, str(seconds), source, lexvocab, "--add", "memory"], cwd=work,
                             env=utf8_env, check=True, capture_output=True, text=True).stdout.strip()
        kib = int(got.split()[0])
        print(f"--add from {what}: VmHWM {kib / 1024:.1f} MiB ({got}); goal at most {bound // 1024} MiB: "
              f"{'met' if kib <= bound else 'not met'}")
        ok &= kib <= bound
    for name in (line, short):
        os.remove(name)
    return ok


with tempfile.TemporaryDirectory(dir=build, prefix="forms-") as work:
    ok = forms(work)
    show_table()
    ok &= all(met for *_, met in results)
    print()
    ok &= memory(work)
sys.exit(0 if ok else 1)
