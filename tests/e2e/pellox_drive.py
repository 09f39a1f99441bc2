#!/usr/bin/env python3
"""Drives pellox where a shell cannot easily: on a pseudo-terminal, on pipes, and under memory watch.

Usage: pellox_drive.py MODE PELLOX [INPUT]
  terminal     output on a terminal shows up before the program has its input; Enter ends it
  held         output on a pipe is held until the program ends
  closed-pipe  standard output is a pipe nobody reads: run-time error 32 (EPIPE), not SIGPIPE
  memory FILE  the program reads FILE (one long line) without its memory growing with the line

Prints one "FAIL: ..." line per failed check and exits 1 if any failed. Every wait has a deadline.
"""
import errno
import os
import re
import resource
import select
import subprocess
import sys
import termios
import time

EXPECTED = b"x=10\r\nx*2=20\r\n"
failures = []

# Under Wine (E2E_WINE=1, set by tests/wine/linux_e2e.sh) the program runs on Windows' terms:
# - on a terminal its console is Wine's, which draws on the terminal with control sequences (the
#   cursor hidden while it writes), takes the terminal's Enter key (CR) as Enter where LF is Ctrl+J,
#   and echoes the line typed, as a Windows console does: the sequences are dropped before the
#   comparisons and the echoed CR LF is the console's, not the program's;
# - a pipe nobody reads gives Windows' error number, ERROR_NO_DATA (232), which Wine reports as
#   ERROR_PIPE_NOT_CONNECTED (233).
WINE = os.environ.get("E2E_WINE") == "1"
CONSOLE_SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


def check(ok, what):
    if not ok:
        failures.append(what)
        print(f"FAIL: {what}", flush=True)


def read_for(fd, seconds, want=None):
    """Reads fd until `want` bytes arrived, end of file, or `seconds` passed."""
    got = b""
    deadline = time.monotonic() + seconds
    while want is None or len(got) < want:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError as e:  # EIO: the terminal's other side is closed
            if e.errno != errno.EIO:
                raise
            chunk = b""
        if not chunk:
            break
        got += chunk
    return got


def stop(proc):
    if proc.poll() is None:
        proc.kill()
        proc.wait(timeout=10)


def shown_on_terminal(data):
    return CONSOLE_SEQUENCE.sub(b"", data) if WINE else data


def terminal(pellox):
    master, slave = os.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST  # output bytes pass unchanged (no LF -> CR LF)
    attrs[3] &= ~termios.ECHO  # what we type is not echoed into the output
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    proc = subprocess.Popen([pellox], stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    try:
        shown = b""
        deadline = time.monotonic() + 10
        while len(shown_on_terminal(shown)) < len(EXPECTED) and time.monotonic() < deadline:
            part = read_for(master, deadline - time.monotonic(), want=1)
            if not part:
                break
            shown += part
        shown += read_for(master, 0.3)
        check(shown_on_terminal(shown) == EXPECTED, f"terminal: before any input, expected {EXPECTED!r}, saw {shown!r}")
        check(proc.poll() is None, f"terminal: program ended (code {proc.returncode}) without waiting for Enter")
        os.write(master, b"\r" if WINE else b"\n")
        try:
            code = proc.wait(timeout=10)
            check(code == 0, f"terminal: exit code {code} after Enter, expected 0")
        except subprocess.TimeoutExpired:
            check(False, "terminal: program still running 10 s after Enter")
        rest = read_for(master, 0.5)
        echo = b"\r\n" if WINE else b""
        check(shown_on_terminal(rest) in (b"", echo), f"terminal: unexpected output after Enter: {rest!r}")
    finally:
        stop(proc)
        os.close(master)


def held(pellox):
    proc = subprocess.Popen([pellox], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        early = read_for(proc.stdout.fileno(), 0.5, want=1)
        check(early == b"", f"held: output on a pipe appeared before the input line: {early!r}")
        check(proc.poll() is None, f"held: program ended (code {proc.returncode}) before its input line")
        out, err = proc.communicate(b"\n", timeout=10)
        check(early + out == EXPECTED, f"held: pipe got {early + out!r}, expected {EXPECTED!r}")
        check(err == b"", f"held: unexpected standard error {err!r}")
        check(proc.returncode == 0, f"held: exit code {proc.returncode}, expected 0")
    except subprocess.TimeoutExpired:
        check(False, "held: program still running 10 s after its input line")
    finally:
        stop(proc)


def closed_pipe(pellox):
    read_end, write_end = os.pipe()
    os.close(read_end)
    # subprocess restores the default SIGPIPE action in the child, so only the program's own
    # handling keeps it alive.
    proc = subprocess.Popen([pellox], stdin=subprocess.DEVNULL, stdout=write_end, stderr=subprocess.PIPE)
    os.close(write_end)
    try:
        _, err = proc.communicate(timeout=10)
        expected = (232, 233) if WINE else (errno.EPIPE,)
        check(proc.returncode in expected, f"closed-pipe: exit code {proc.returncode}, expected one of {expected}")
        check(f"Runtime error {proc.returncode}\r\n".encode() in err,
              f"closed-pipe: no error report on standard error: {err!r}")
    except subprocess.TimeoutExpired:
        check(False, "closed-pipe: program still running after 10 s")
    finally:
        stop(proc)


def memory(pellox, path):
    size_kib = os.path.getsize(path) // 1024
    with open(path, "rb") as line:
        try:
            done = subprocess.run([pellox], stdin=line, stdout=subprocess.DEVNULL, timeout=30)
            check(done.returncode == 0, f"memory: exit code {done.returncode}, expected 0")
        except subprocess.TimeoutExpired:
            check(False, "memory: program still running after 30 s")
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss  # KiB on Linux
    check(peak_kib < size_kib * 3 // 4,
          f"memory: peak resident size {peak_kib} KiB for a {size_kib} KiB line; it grows with the line")


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    mode, pellox = sys.argv[1], sys.argv[2]
    if mode == "terminal":
        terminal(pellox)
    elif mode == "held":
        held(pellox)
    elif mode == "closed-pipe":
        closed_pipe(pellox)
    elif mode == "memory" and len(sys.argv) == 4:
        memory(pellox, sys.argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
