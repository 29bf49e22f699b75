#!/usr/bin/env python3
"""The librarian case's host scenario (WindowsLibrarianTest.cpp) run through Wine and watched or
worked from the X server Wine draws on.

properties: with the editor and the librarian up and left alone, the plug-in's windows change
no property of any of their X windows over 10 s. A window that a program rewrites again and
again (its size hints, its decorations) keeps the window manager busy with it, and a manager
that falls behind freezes the pointer for the whole display. The scenario names the X windows
of its shown windows on a line "ready <id> ...", then leaves them alone for 10 s, while this
counts the PropertyNotify events of those windows.

clicks: the scenario's presses and double-clicks come as a person's do, from the X server
(its test extension), where the scenario asks for them ("click <times> <x> <y>"); the scenario
counts what answered.

Usage: windows-under-x.py <properties|clicks> <plug-in name> <wine loader> <test_vsthost.exe>
"""

import ctypes
import ctypes.util
import os
import select
import subprocess
import sys
import time

PROPERTY_CHANGE_MASK = 1 << 22
PROPERTY_NOTIFY = 28
WATCHED_SECONDS = 10.0


def main():
    mode, plugin, loader, program = sys.argv[1:5]
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XPending.argtypes = [ctypes.c_void_p]
    xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
    xlib.XGetAtomName.restype = ctypes.c_void_p
    xlib.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XFree.argtypes = [ctypes.c_void_p]
    # A window that goes meanwhile is no fault of this count: X errors are ignored.
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    ignore_errors = handler_type(lambda display, error: 0)
    xlib.XSetErrorHandler(ignore_errors)

    display = xlib.XOpenDisplay(None)
    if not display:
        print("no X display")
        return 1

    if mode == "clicks":
        return clicks(xlib, display, plugin, loader, program)

    environment = dict(os.environ, QV_WINDOWS_LIBRARIAN_SCENARIO=plugin + ":idle")
    host = subprocess.Popen(
        [loader, program, "--gtest_color=no",
         "--gtest_filter=WindowsLibrarianScenario.HostsTheLibrarian"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment, text=True)
    output = []
    windows = None
    deadline = time.monotonic() + 180
    while windows is None and time.monotonic() < deadline:
        line = host.stdout.readline()
        if not line:
            break
        output.append(line)
        if line.startswith("ready"):
            windows = [int(word) for word in line.split()[1:]]
    if not windows:
        host.kill()
        print("".join(output) + host.stdout.read())
        print("the host never had the librarian up, or Wine named no X windows")
        return 1

    for window in windows:
        xlib.XSelectInput(display, window, PROPERTY_CHANGE_MASK)
    xlib.XSync(display, 0)
    event = (ctypes.c_long * 24)()
    changes = {}
    times = []
    connection = xlib.XConnectionNumber(display)
    end = time.monotonic() + WATCHED_SECONDS
    while True:
        while xlib.XPending(display):
            xlib.XNextEvent(display, event)
            if event[0] & 0xffffffff == PROPERTY_NOTIFY:
                # XPropertyEvent: type, serial, send_event, display, window, atom, ...
                name_pointer = xlib.XGetAtomName(display, event[5])
                name = ctypes.string_at(name_pointer).decode() if name_pointer else "?"
                if name_pointer:
                    xlib.XFree(name_pointer)
                key = "%s on 0x%x" % (name, event[4])
                changes[key] = changes.get(key, 0) + 1
                times.append(WATCHED_SECONDS - (end - time.monotonic()))
        remaining = end - time.monotonic()
        if remaining <= 0:
            break
        select.select([connection], [], [], remaining)

    rest, _ = host.communicate(timeout=180)
    output.append(rest)
    total = sum(changes.values())
    print("".join(output))
    print("[ figures  ] %d property changes on the %d X windows of the plug-in's shown windows "
          "in %.0f s%s" % (total, len(windows), WATCHED_SECONDS,
                           "".join("\n    %s: %d" % item for item in sorted(changes.items()))))
    if times:
        print("    the first at %.2f s, the last at %.2f s" % (times[0], times[-1]))
    if total != 0:
        print("the plug-in's windows changed properties of their X windows while left alone")
        return 1
    return 0


def clicks(xlib, display, plugin, loader, program):
    xtest = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_int, ctypes.c_ulong]
    xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                           ctypes.c_ulong]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    environment = dict(os.environ, QV_WINDOWS_LIBRARIAN_SCENARIO=plugin + ":clicks",
                       QV_WINDOWS_CLICKS_FROM_X="1")
    host = subprocess.Popen(
        [loader, program, "--gtest_color=no",
         "--gtest_filter=WindowsLibrarianScenario.HostsTheLibrarian"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment, text=True)
    output = []
    for line in host.stdout:
        output.append(line)
        words = line.split()
        if len(words) != 4 or words[0] != "click":
            continue
        times, x, y = (int(word) for word in words[1:])
        xtest.XTestFakeMotionEvent(display, -1, x, y, 0)
        xlib.XFlush(display)
        time.sleep(0.05)
        for _ in range(times):
            xtest.XTestFakeButtonEvent(display, 1, 1, 0)
            xtest.XTestFakeButtonEvent(display, 1, 0, 0)
            xlib.XFlush(display)
            time.sleep(0.08)
    code = host.wait()
    print("".join(output))
    return code


if __name__ == "__main__":
    sys.exit(main())
