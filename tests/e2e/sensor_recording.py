#!/usr/bin/env python3
"""A light sensor's recording of the --marker patch, made up from a session's record.

    sensor_recording.py record RECORD.csv              write a made-up record of run 1 (60 Hz steps)
    sensor_recording.py wav RECORD.csv OUT.wav SYNC LAG JITTER [DROP] [--key-sound]
                                                         the patch's changes of run 1 at SYNC + LAG +
                                                         shown_ms (ms, Gaussian jitter of SD JITTER),
                                                         step DROP (1-based) never shown, as a sound
                                                         card's 48 kHz 16-bit mono recording
                                                         --key-sound: stereo, channel 2 a microphone
                                                         by the keyboard: the room's noise and hum,
                                                         the Enter's click at SYNC and its release,
                                                         another key before, Escape after the run,
                                                         and the sensor's signal faintly across
"""
import csv
import math
import random
import struct
import sys
import wave

RATE = 48000


def made_up_record(path):
    random.seed(3)
    frame, rows = 1000, []
    for step in range(1, 61):
        frame += random.choice([3, 6, 12, 30])
        rows.append([1, step, "", "word" if step % 2 else "blank", frame * 1000 / 60 - 10, frame])
    with open(path, "w", encoding="utf-8-sig", newline="") as f:
        out = csv.writer(f, lineterminator="\r\n")
        out.writerow(["participant", "run", "step", "stimulus", "event", "shown_ms", "frame"])
        out.writerow(["P01", 1, "", "", "key", "", ""])
        for run, step, stimulus, event, shown, fr in rows:
            out.writerow(["P01", run, step, stimulus, event, "%.3f" % shown, fr])


def run_steps(path):
    steps, seen = [], set()
    with open(path, encoding="utf-8-sig", newline="") as f:
        for row in csv.DictReader(f):
            if row["run"] != "1" or not row["step"] or not row["shown_ms"] or row["event"] in ("key", "error_box"):
                continue
            if row["step"] in seen:
                continue
            seen.add(row["step"])
            steps.append(float(row["shown_ms"]))
    return steps


def click(t, at, loud):
    """A key's click heard close by: a 3 kHz ring from `at` (ms), dying in a few ms, and a rattle."""
    d = t - at
    if d < 0 or d > 40:
        return 0.0
    ring = math.exp(-d / 3) * math.sin(2 * math.pi * 3.0 * d)
    rattle = 0.4 * math.exp(-(d - 9) / 2) * math.sin(2 * math.pi * 4.7 * (d - 9)) if d >= 9 else 0.0
    return loud * (ring + rattle)


def make_wav(record, out, sync, lag, jitter, drop, key_sound):
    random.seed(5)
    shown = run_steps(record)
    changes = [sync + lag + s + random.gauss(0, jitter) for i, s in enumerate(shown, 1) if i != drop]
    end = changes[-1] + 500
    # The microphone's sounds: a key before the Enter, the Enter and its release, Escape at the end.
    sounds = [(sync - 2500, 9000), (sync, 14000), (sync + 115, 6000), (changes[-1] + 300, 11000)]
    sounds = [(at, loud) for at, loud in sounds if at >= 0]
    samples, level, k, tau = [], 0.0, 0, 0.5
    starts = [c - tau * math.log(2) for c in changes]
    target = 0.0
    for n in range(int(end / 1000 * RATE)):
        t = n * 1000 / RATE
        while k < len(starts) and starts[k] <= t:
            target = 1.0 - target
            k += 1
        level += (target - level) * (1 - math.exp(-1000 / RATE / tau))  # a first-order rise
        sensor = 12000 * (level - 0.5)
        samples.append(int(max(-32767, min(32767, sensor + random.gauss(0, 100)))))
        if key_sound:
            heard = sum(click(t, at, loud) for at, loud in sounds if at <= t <= at + 40)
            heard += 300 * math.sin(2 * math.pi * 0.05 * t) + 0.01 * sensor + random.gauss(0, 60)
            samples.append(int(max(-32767, min(32767, heard))))
    with wave.open(out, "wb") as w:
        w.setnchannels(2 if key_sound else 1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))
    print(len(shown))


if __name__ == "__main__":
    if sys.argv[1] == "record":
        made_up_record(sys.argv[2])
    else:
        args = [a for a in sys.argv[2:] if a != "--key-sound"]
        make_wav(args[0], args[1], float(args[2]), float(args[3]), float(args[4]),
                 int(args[5]) if len(args) > 5 else 0, "--key-sound" in sys.argv)
