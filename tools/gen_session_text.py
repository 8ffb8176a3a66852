#!/usr/bin/env python3
"""Writes app/session_text.ld: the object files whose code a screen session
runs, which the release link puts side by side ahead of the rest.

The kernel maps a program's code some 64 KiB around each page it first runs,
so code that a session runs, scattered among code it never runs (the forms,
printf's floating point, the C library's other string variants), makes the
whole binary resident. Gathered in one place it costs its own size.

The session is bench/run.sh's memory session (the menu, the display of a
file, quit), followed one instruction at a time by bench/text_trace; the
link map of the same build says which object file each
instruction came from. Where the C library picks a string function's variant
by the processor (AVX2 or AVX-512), all those variants are taken, so the
code stays together on either kind of machine. Run it again when the session's
code moves to other files (the memory figure of bench/run.sh shows it); it
takes about ten minutes.

Usage: tools/gen_session_text.py [OUTPUT]   (default: app/session_text.ld)
"""

import bisect
import fcntl
import os
import pathlib
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "bench"
PROGRAM = BUILD / "app" / "lexvocab"
# The shape of bench/run.sh's session on a shorter file, since each step runs
# some thousand times slower under the tracer: its 1,000 lines are 91 pages
# of 11, the last one short; these 54 lines are 5 such pages.
LINES = 54
KEYS = ["3words\r"] + ["x"] * 5 + ["\r", "4"]
CODE_SECTIONS = (".init", ".plt", ".text.session", ".text", ".fini")


def build():
    subprocess.run(
        ["cmake", "--preset", "release", "-B", BUILD, "-DLEXVOCAB_TESTS=OFF", "-DLEXVOCAB_BENCH=ON"],
        cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)


def input_sections(map_text):
    """(address, size, object file) of every input section of the code."""
    lines = map_text.split("\n")
    lines = lines[lines.index("Linker script and memory map"):]
    found, output = [], None
    for i, line in enumerate(lines):
        if re.match(r"^\S", line):
            output = line.split()[0]
        if output not in CODE_SECTIONS:
            continue
        m = re.match(r"^ \.\S+(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*))?$", line)
        if not m:
            continue
        if m.group(1) is None:  # a long name, its place on the next line
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", lines[i + 1] if i + 1 < len(lines) else "")
            if not m:
                continue
        address, size = int(m.group(1), 16), int(m.group(2), 16)
        if size:
            found.append((address, size, m.group(3).strip()))
    return sorted(found)


def pattern(object_file):
    """The linker script's name for an object file: archive:member or the file."""
    m = re.match(r"^(.*)\((.*)\)$", object_file)
    return f"*{os.path.basename(m.group(1))}:{m.group(2)}" if m else f"*{os.path.basename(object_file)}"


def tracee_waits(tracer):
    """True once the traced program sleeps in a system call (waiting for a key)."""
    try:
        children = pathlib.Path(f"/proc/{tracer}/task/{tracer}/children").read_text().split()
        return bool(children) and pathlib.Path(f"/proc/{children[0]}/stat").read_text().split(") ")[1][0] == "S"
    except OSError:
        return False


def ended(pid):
    """The wait status once the tracer has ended, else None."""
    done, status = os.waitpid(pid, os.WNOHANG)
    return status if done else None


def drain(fd):
    while select.select([fd], [], [], 0)[0]:
        try:
            if not os.read(fd, 65536):
                return
        except OSError:
            return


def trace_session(low, high, work):
    """The addresses the session ran, under the tracer on an 80x25 pty."""
    trace = work / "trace.txt"
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.chdir(work)
        os.environ.update(TERM="xterm-256color", LANG="C.UTF-8")
        tracer = str(BUILD / "bench" / "text_trace")
        os.execv(tracer, [tracer, str(trace), f"{low:x}", f"{high:x}", str(PROGRAM)])
    status = None
    for key in [""] + KEYS:
        os.write(fd, key.encode())
        # Waiting for the next key: asleep at three looks in a row.
        steady = 0
        while steady < 3 and status is None:
            drain(fd)
            time.sleep(0.05)
            steady = steady + 1 if tracee_waits(pid) else 0
            status = ended(pid)
    while status is None:
        drain(fd)
        time.sleep(0.05)
        status = ended(pid)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"the traced session ended with status {os.waitstatus_to_exitcode(status)}")
    return [int(line, 16) for line in trace.read_text().split()]


def with_other_variants(objects, linked):
    """With each string variant for AVX2 or AVX-512 the others of its function
    (memmove-avx-unaligned-erms.o beside memmove-evex-unaligned-erms.o), where
    linked; those for transactional memory or without vzeroupper are left
    out, as few processors take them."""
    def variant(o):
        m = re.match(r"^\*libc\.a:([a-z_0-9]+)-((?:avx|evex)[a-z0-9-]*)\.o$", o)
        return (m.group(1), m.group(2)) if m and not re.search("rtm|vzeroupper", m.group(2)) else None

    functions = {variant(o)[0] for o in objects if variant(o)}
    return set(objects) | {o for o in linked if variant(o) and variant(o)[0] in functions}


def main():
    output = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "app" / "session_text.ld"
    build()
    sections = input_sections((BUILD / "app" / "lexvocab.map").read_text())
    low, high = sections[0][0], sections[-1][0] + sections[-1][1]
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        (work / "words.dat").write_bytes(b"".join(b"word%d\r\n" % i for i in range(1, LINES + 1)))
        ran = trace_session(low, high, work)
    starts = [s[0] for s in sections]
    hot = set()
    for address in ran:
        k = bisect.bisect_right(starts, address) - 1
        if k >= 0 and address < sections[k][0] + sections[k][1]:
            hot.add(pattern(sections[k][2]))
    linked = {pattern(s[2]) for s in sections}
    hot = sorted(with_other_variants(hot, linked))
    size = sum(s[1] for s in sections if pattern(s[2]) in hot)
    body = "\n".join(f"    {p}(.text .text.*)" for p in hot)
    output.write_text(f"""\
/* The object files whose code a screen session runs (the menu, the display
   of a file, quit), side by side ahead of the rest of the code, so
   that what the kernel maps around the code a session runs is that code and
   not the rest: {len(hot)} files, {size // 1024} KiB. Written by
   tools/gen_session_text.py; an object file not linked matches nothing. */
SECTIONS
{{
  .text.session :
  {{
{body}
  }}
}}
INSERT BEFORE .text;
""")
    print(f"{output}: {len(hot)} object files, {size // 1024} KiB of code")


if __name__ == "__main__":
    main()
