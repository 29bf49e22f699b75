#!/usr/bin/env python3
"""The librarian case's host scenario (WindowsLibrarianTest.cpp) run through Wine and watched or
worked from the X server Wine draws on, or measured from the system Wine runs on.

properties: with the editor and the librarian up and left alone, the plug-in's windows change
no property of any of their X windows over 10 s. A window that a program rewrites again and
again (its size hints, its decorations) keeps the window manager busy with it, and a manager
that falls behind freezes the pointer for the whole display. The scenario names the X windows
of its shown windows on a line "ready <id> ...", then leaves them alone for 10 s, while this
counts the PropertyNotify events of those windows.

clicks: the scenario's presses and double-clicks come as a person's do, from the X server
(its test extension), where the scenario asks for them ("click <times> <x> <y>"); the scenario
counts what answered.

rest: what the host costs the machine, measured from /proc for the host's process and the
wineserver of its prefix, which does the work of each message the process sends or waits for:
the processor time of both, and their wake-ups (each thread's context switches). The scenario
names three spans: the plug-in made and resumed with no editor ever opened, then the editor
with the librarian up and left alone, then after effEditClose. Against the first, the editor
at rest may add at most 3 points of a core and 150 wake-ups a second, and after it closed the
host must be back within 1 point and 30 wake-ups a second. The figures come from one run,
each span against the first, so a machine busy with other work moves them alike; as a burst
of other work can still fall into one span, a run over the limits is made again, up to
REST_RUNS runs, and the first within them passes. An editor that costs the host for real is
over them in every run.

playing: the same three spans while the host's audio thread hands the plug-in blocks all the
time, as every host does whether or not its transport runs: first with no patch loaded (the
output silent, nothing on the window moves: the limits of rest), then with Drone playing from
before the first span (the level meters move: at most 6 points and 600 wake-ups a second
shown; closed, as at rest).

Usage: windows-under-x.py <properties|clicks|rest|playing> <plug-in name> <wine loader>
       <test_vsthost.exe>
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


# Against the span with no editor, per scenario: (processor points of a core, wake-ups a second).
REST_LIMITS = {
    "rest": {"shown": (3.0, 150.0), "closed": (1.0, 30.0)},
    "silence": {"shown": (3.0, 150.0), "closed": (1.0, 30.0)},
    "drone": {"shown": (6.0, 600.0), "closed": (1.0, 30.0)},
}
# The scenarios each measuring mode runs.
MEASURED_SCENARIOS = {"rest": ["rest"], "playing": ["silence", "drone"]}
REST_RUNS = 3


def main():
    mode, plugin, loader, program = sys.argv[1:5]
    if mode in MEASURED_SCENARIOS:
        codes = [measure_rest(plugin, scenario, loader, program)
                 for scenario in MEASURED_SCENARIOS[mode]]
        return 1 if any(codes) else 0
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

    host = start_scenario(plugin, "idle", loader, program)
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
    host = start_scenario(plugin, "clicks", loader, program, QV_WINDOWS_CLICKS_FROM_X="1")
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


def start_scenario(plugin, what, loader, program, **variables):
    environment = dict(os.environ, QV_WINDOWS_LIBRARIAN_SCENARIO=plugin + ":" + what,
                       **variables)
    return subprocess.Popen(
        [loader, program, "--gtest_color=no",
         "--gtest_filter=WindowsLibrarianScenario.HostsTheLibrarian"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment, text=True)


def thread_counts(pid):
    """{thread id: (name, wake-ups so far)} of the process's threads now."""
    counts = {}
    try:
        threads = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return counts
    for thread in threads:
        try:
            with open("/proc/%d/task/%s/comm" % (pid, thread)) as comm:
                name = comm.read().strip()
            switches = 0
            with open("/proc/%d/task/%s/status" % (pid, thread)) as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except OSError:
            continue  # ended meanwhile
        counts[thread] = (name, switches)
    return counts


def processor_ticks(pid):
    """The process's user and system time so far, all its threads, in clock ticks."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def prefix_server():
    """The pid of the wineserver of this environment's prefix, or None. The server works in a
    folder named after the prefix's device and inode."""
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    info = os.stat(prefix)
    folder = "server-%x-%x" % (info.st_dev, info.st_ino)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry) as comm:
                if not comm.read().startswith("wineserver"):
                    continue
            if os.path.basename(os.readlink("/proc/%s/cwd" % entry)) == folder:
                return int(entry)
        except OSError:
            continue
    return None


class Sample:
    """The host's and the server's counts at one moment."""

    def __init__(self, host, server):
        self.time = time.monotonic()
        self.ticks = {"host": processor_ticks(host), "wineserver": processor_ticks(server)}
        self.threads = {"host": thread_counts(host), "wineserver": thread_counts(server)}


def span_figures(start, end):
    """{process: (points of a core, wake-ups a second, [(rate, thread) ...])} between two
    samples. A thread that ended meanwhile takes its wake-ups along; one that began counts
    from its start."""
    seconds = end.time - start.time
    tick = os.sysconf("SC_CLK_TCK")
    figures = {}
    for process in ("host", "wineserver"):
        points = 100.0 * (end.ticks[process] - start.ticks[process]) / tick / seconds
        rates = []
        for thread, (name, switches) in end.threads[process].items():
            before = start.threads[process].get(thread, (name, 0))[1]
            rates.append(((switches - before) / seconds, "%s %s" % (thread, name)))
        rates.sort(reverse=True)
        figures[process] = (points, sum(rate for rate, _ in rates), rates)
    return figures


def measure_rest(plugin, scenario, loader, program):
    code = 1
    for run in range(1, REST_RUNS + 1):
        print("[ run      ] %s, %s, run %d" % (plugin, scenario, run))
        code = measure_rest_once(plugin, scenario, loader, program)
        if code != 2:
            break
    return 1 if code else 0


def measure_rest_once(plugin, scenario, loader, program):
    """0: within the limits; 1: the scenario failed; 2: over the limits."""
    host = start_scenario(plugin, scenario, loader, program)
    output = []
    started = {}
    spans = {}
    server = None
    for line in host.stdout:
        output.append(line)
        words = line.split()
        if len(words) != 2 or words[0] not in ("rest", "rested"):
            continue
        if server is None:
            server = prefix_server()
            if server is None:
                host.kill()
                print("".join(output) + "no wineserver of the prefix found")
                return 1
        sample = Sample(host.pid, server)
        if words[0] == "rest":
            started[words[1]] = sample
        elif words[1] in started:
            spans[words[1]] = span_figures(started[words[1]], sample)
    code = host.wait()
    print("".join(output))
    if code != 0 or set(spans) != {"none", "shown", "closed"}:
        print("the host's scenario failed or named other spans: %s" % sorted(spans))
        return 1

    def total(span):
        return (sum(spans[span][p][0] for p in spans[span]),
                sum(spans[span][p][1] for p in spans[span]))

    base_points, base_wakes = total("none")
    failed = False
    for span in ("none", "shown", "closed"):
        points, wakes = total(span)
        print("[ figures  ] %s, %s, %s: host %.1f %% and %.0f wake-ups/s, wineserver %.1f %% "
              "and %.0f/s; together %+.1f points and %+.0f/s against no editor"
              % (plugin, scenario, span, spans[span]["host"][0], spans[span]["host"][1],
                 spans[span]["wineserver"][0], spans[span]["wineserver"][1],
                 points - base_points, wakes - base_wakes))
        for rate, thread in spans[span]["host"][2][:4]:
            print("    host thread %s: %.0f/s" % (thread, rate))
        if span in REST_LIMITS[scenario]:
            point_limit, wake_limit = REST_LIMITS[scenario][span]
            if points - base_points > point_limit or wakes - base_wakes > wake_limit:
                print("    more than %.0f points or %.0f wake-ups a second over no editor"
                      % (point_limit, wake_limit))
                failed = True
    sys.stdout.flush()
    return 2 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
