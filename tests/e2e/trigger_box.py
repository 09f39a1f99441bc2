#!/usr/bin/env python3
"""A trigger box stand-in: a pseudo-terminal whose far end a program opens as its trigger port.

    trigger_box.py NAME_FILE LOG [CLOSE_AFTER]

Writes the port's name (/dev/pts/N) to NAME_FILE, then logs every byte that arrives, one line each:
"<CLOCK_MONOTONIC ns at arrival> <byte>", until it is killed (SIGTERM) or, with CLOSE_AFTER, after
that many bytes other than 0, when it closes the port as an unplugged box would.
"""
import os
import select
import signal
import sys
import termios
import time
import tty

name_file, log_file = sys.argv[1], sys.argv[2]
close_after = int(sys.argv[3]) if len(sys.argv) > 3 else None
master, slave = os.openpty()
tty.setraw(slave)  # bytes pass unchanged either way; the program sets the port raw itself
name = os.ttyname(slave)
log = open(log_file, "w", buffering=1)
stop = False


def on_term(*_):
    global stop
    stop = True


signal.signal(signal.SIGTERM, on_term)
with open(name_file + ".part", "w") as f:
    f.write(name + "\n")
os.rename(name_file + ".part", name_file)
codes = 0
while not stop:
    ready, _, _ = select.select([master], [], [], 0.1)
    if not ready:
        continue
    try:
        data = os.read(master, 256)
    except OSError:
        continue  # the program has not opened its end yet, or closed it
    now = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
    for byte in data:
        log.write("%d %d\n" % (now, byte))
        if byte:
            codes += 1
    if close_after is not None and codes >= close_after:
        break
# Unplugged: the program's next write fails.
os.close(master)
os.close(slave)
log.close()
