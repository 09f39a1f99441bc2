#!/usr/bin/env python3
"""Checks what a trigger box stand-in (trigger_box.py) logged against the record of the same run.

    check_trigger_log.py RECORD.csv LOG PULSE_MS [TIME_BOUND_MS]

- the codes (the bytes other than 0), in order, are exactly the record's trigger column, row by row;
- the first byte is 0 (the port opened with its lines at 0), and so is the last (lines left clear);
- each code is followed by a 0, or by the next code when that one arrived within PULSE_MS of it
  (a code due before the lines were set back replaces the one on them); with PULSE_MS 0, by the
  next code, the last by the 0 the program leaves;
- with TIME_BOUND_MS: the record's trigger_ms agrees with the arrivals. The rows from the run's
  Enter on (the key row with key 13 and everything after it in the same run) share the run's origin;
  their codes put the record's times and the log's on one clock (the code read soonest after it
  went out: the stand-in reads each byte when it is woken, a little late on a loaded machine, never
  early), and every code must have arrived within TIME_BOUND_MS of its trigger_ms (a loose bound: it
  catches a wrong time, not a slow one), and each of their clears no sooner than PULSE_MS after its
  code went out (the last code's too: its pulse is waited out as the program ends).

Prints what differs and exits 1, or prints one line with what was checked.
"""
import csv
import sys


def main():
    record_path, log_path, pulse_ms = sys.argv[1], sys.argv[2], float(sys.argv[3])
    bound_ms = float(sys.argv[4]) if len(sys.argv) > 4 else None
    with open(record_path, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.DictReader(f))
    log = []
    with open(log_path) as f:
        for line in f:
            ns, byte = line.split()
            log.append((int(ns), int(byte)))
    failures = []

    coded = [r for r in rows if r["trigger"]]
    want = [int(r["trigger"]) for r in coded]
    got = [b for _, b in log if b]
    if got != want:
        failures.append("codes logged %s, the record's trigger column %s" % (got, want))
    if not log or log[0][1] != 0:
        failures.append("the first byte is %s, not 0" % (log[0][1] if log else "missing"))
    if log and log[-1][1] != 0:
        failures.append("the last byte is %d, not 0: the lines were left set" % log[-1][1])
    for i, (ns, byte) in enumerate(log[:-1]):
        if not byte:
            continue
        next_ns, next_byte = log[i + 1]
        if next_byte == 0:
            if pulse_ms == 0 and i + 2 < len(log):
                failures.append("code %d set back to 0 mid-run with no pulse asked for" % byte)
            continue
        if pulse_ms > 0 and (next_ns - ns) / 1e6 > pulse_ms:
            failures.append("code %d is followed by code %d %.3f ms later, with no 0 between" %
                            (byte, next_byte, (next_ns - ns) / 1e6))

    checked_times = 0
    if bound_ms is not None and got == want:
        places = [i for i, e in enumerate(log) if e[1]]
        arrival = {id(r): ns for r, (ns, _) in zip(coded, [log[i] for i in places])}
        after = {id(r): (log[i + 1] if i + 1 < len(log) else None) for r, i in zip(coded, places)}
        enter = next((i for i, r in enumerate(rows) if r["key"] == "13" and r["trigger"]), None)
        if enter is None:
            failures.append("no key row for Enter with a code")
        else:
            run = rows[enter]["run"]
            timed = []
            for r in rows[enter:]:
                if r["run"] != run:
                    break
                if not r["trigger"]:
                    continue
                if not r["trigger_ms"]:
                    failures.append("a row with code %s has no trigger_ms" % r["trigger"])
                    continue
                timed.append(r)
            origin_ns = min((arrival[id(r)] - float(r["trigger_ms"]) * 1e6 for r in timed), default=0)
            for r in timed:
                sent_ns = origin_ns + float(r["trigger_ms"]) * 1e6
                off_ms = (arrival[id(r)] - sent_ns) / 1e6
                checked_times += 1
                if abs(off_ms) > bound_ms:
                    failures.append("code %s (%s, step %s) arrived %+.3f ms from its trigger_ms %s" %
                                    (r["trigger"], r["event"], r["step"], off_ms, r["trigger_ms"]))
                nxt = after[id(r)]
                if pulse_ms > 0 and nxt and nxt[1] == 0 and (nxt[0] - sent_ns) / 1e6 < pulse_ms - 0.1:
                    failures.append("code %s (%s, step %s) set back to 0 %.3f ms after it went out, before its "
                                    "pulse of %g ms" % (r["trigger"], r["event"], r["step"],
                                                        (nxt[0] - sent_ns) / 1e6, pulse_ms))
    if failures:
        for f in failures:
            print("check_trigger_log: " + f)
        return 1
    print("check_trigger_log: %d codes as the record has them, each cleared or replaced; %d trigger_ms checked"
          % (len(got), checked_times))
    return 0


if __name__ == "__main__":
    sys.exit(main())
