#!/usr/bin/env python3
"""Presses and releases one key through the XTest extension and prints when the X server took it.

Usage: send_key.py KEYSYM_NAME   (e.g. Return, Escape)
Prints "SENT <ns> <span_ns>": the middle of the span in which the server handled the press, in
nanoseconds of CLOCK_MONOTONIC (the clock the X server stamps events with), and the span's width.
"""
import ctypes
import ctypes.util
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("send_key.py: cannot open the display")
    keysym = x11.XStringToKeysym(sys.argv[1].encode())
    keycode = x11.XKeysymToKeycode(display, keysym)
    if keysym == 0 or keycode == 0:
        sys.exit("send_key.py: no key " + sys.argv[1])
    x11.XSync(display, 0)  # the connection's set-up is out of the way
    before = time.monotonic_ns()
    xtst.XTestFakeKeyEvent(display, keycode, 1, 0)
    x11.XSync(display, 0)  # the server has handled the press when this returns
    after = time.monotonic_ns()
    time.sleep(0.03)
    xtst.XTestFakeKeyEvent(display, keycode, 0, 0)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    print("SENT %d %d" % ((before + after) // 2, after - before), flush=True)


if __name__ == "__main__":
    main()
