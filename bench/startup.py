#!/usr/bin/env python3
"""Exec to the first complete menu on a pty, the program beside a bare C
writer that sends the same menu in one write(2): both run through pty_run,
taking turns, so that both see the same machine; medians of many runs,
each from the spawn of pty_run to its end.

  startup.py BUILD_DIR [--quick]
"""
import os
import statistics
import sys
import time

build = os.path.abspath(sys.argv[1])
quick = "--quick" in sys.argv[2:]
pty_run = os.path.join(build, "bench", "pty_run")
menu = "Enter the number of your choice."
commands = {"bare writer": os.path.join(build, "bench", "bare_writer"),
            "lexvocab": os.path.join(build, "app", "lexvocab")}
warmup, runs = (5, 50) if quick else (20, 300)

quiet = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
times = {name: [] for name in commands}
for i in range(warmup + runs):
    for name, program in commands.items():
        argv = [pty_run, "--until", menu, "--", program]
        start = time.perf_counter()
        pid = os.posix_spawn(pty_run, argv, os.environ, file_actions=quiet)
        _, status = os.waitpid(pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            raise SystemExit(f"{' '.join(argv)} failed")
        if i >= warmup:
            times[name].append(time.perf_counter() - start)

bare, ours = (statistics.median(times[name]) for name in commands)
ratio = ours / bare
print(f"start-up (median of {runs}): bare writer {bare * 1e3:.2f} ms, lexvocab {ours * 1e3:.2f} ms, {ratio:.2f}x "
      f"(goal at most 1.2x): {'met' if ratio <= 1.2 else 'not met'}")
sys.exit(0 if ratio <= 1.2 else 1)
