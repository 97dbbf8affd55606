#!/usr/bin/env python3
"""The instrument's return: figures of the real program against the simulator.

  bench/main/bench_reconnect.py [BUILD_DIR] [--runs 3] [--cpu-seconds 10]

Each run starts the program on a simulator, ends the simulator and starts a
new one (the same serial number) under the same COM1 entry, and prints:

1. the floor: the readback of a plain start-up in the same run (the
   simulator's first "*CFG? 0?" to its reply to the last channel block);
2. from the new simulator's port appearing to the end of its readback, and
   to the reply to the first edit (a click made as soon as the window is
   usable again), each less the floor;
3. the program's CPU while the loss box is up, from /proc/<pid>/stat, as a
   share of one core, in a run of its own without the window probe (the
   probe looks for requests every 10 ms).

Runs under Xvfb like the end-to-end tests (tests/e2e/vmprobe.py).
"""
import argparse
import os
import re
import signal
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from vmharness import Session  # noqa: E402
from vmprobe import ProbeSession  # noqa: E402


def events(session):
    out = []
    for l in session.transcript_lines():
        p = l.split(" ", 3)
        if len(p) >= 3:
            out.append((float(p[0]), p[2], p[3] if len(p) > 3 else ""))
    return out


def readback_span(ev, last):
    """First "*CFG? 0?" received to the reply to `last`."""
    start = next(e[0] for e in ev if e[1] == "RX" and e[2] == "*CFG? 0?")
    idx = max(i for i, e in enumerate(ev) if e[1] == "RX" and e[2] == last)
    end = next(e[0] for e in ev[idx:] if e[1] == "TX")
    return start, end


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def box_shown(s):
    return s.xdo("search", "--onlyvisible", "--name", "^Warning$", check=False) != ""


def cpu_while_away(build, seconds):
    s = Session(build, model="5208")
    try:
        s.start()
        s.wait_window("Velmora Model 5208", 60)
        s.wait_transcript(re.escape("RX *CFG? 8?"), 60)
        time.sleep(2.0)
        s.sim.send_signal(signal.SIGTERM)
        s.sim.wait(10)
        s._wait(lambda: box_shown(s), 20, "the loss box")
        time.sleep(1.0)
        c0, w0 = cpu_seconds(s.app.pid), time.monotonic()
        time.sleep(seconds)
        c1, w1 = cpu_seconds(s.app.pid), time.monotonic()
        return (c1 - c0) / (w1 - w0) * 100.0
    finally:
        s.stop()
        s.cleanup()


def one_run(build):
    s = ProbeSession(build, model="5208")
    last = "*CFG? 8?"
    try:
        s.start()
        s.wait_window("Velmora Model 5208", 60)
        s._wait(lambda: s.probe().idle(), 30, "an idle window")
        start, end = readback_span(events(s), last)
        floor = end - start
        s.sim.send_signal(signal.SIGTERM)
        s.sim.wait(10)
        s._wait(lambda: box_shown(s), 20, "the loss box")
        s.start_sim()
        back = time.monotonic()  # the COM1 entry leads to the new simulator
        s.wait_transcript(re.escape("RX " + last), 30)
        w = s._wait(lambda: (lambda v: v if v.idle() and not box_shown(s) else None)(s.probe()), 30,
                    "the window usable again")
        s.click(*w.centre("PeriodAdj/fUpButton"))
        s.wait_transcript(r"RX :PULS0:PER ", 20)
        time.sleep(0.2)
        ev = events(s)
        _, read_end = readback_span(ev, last)
        idx = next(i for i, e in enumerate(ev) if e[1] == "RX" and e[2].startswith(":PULS0:PER "))
        edit = next(e[0] for e in ev[idx:] if e[1] == "TX")
        return floor, read_end - back, edit - back
    finally:
        s.stop()
        s.cleanup()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "..", "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cpu-seconds", type=float, default=10)
    a = ap.parse_args()
    over = []
    for r in range(a.runs):
        floor, readback, edit = one_run(a.build)
        over.append(edit - floor)
        print("run %d: readback floor %.3f s; return to readback done %.3f s (+%.3f s), to first edit "
              "accepted %.3f s (+%.3f s over the floor)" % (r + 1, floor, readback, readback - floor, edit,
                                                          edit - floor))
    if a.cpu_seconds > 0:
        print("CPU while the loss box is up (%.0f s, no probe): %.2f %% of one core (goal <= 0.5 %%)"
              % (a.cpu_seconds, cpu_while_away(a.build, a.cpu_seconds)))
    print("median time over the floor to the first edit: %.3f s (goal <= 1.5 s)" % statistics.median(over))
    return 0


if __name__ == "__main__":
    sys.exit(main())
