#!/usr/bin/env python3
"""VM5200_TANGO's figures against the simulator (file database, python3-tango).

Usage: /usr/bin/python3 bench/tango/bench_tango.py BUILD_DIR [writes]

Prints: a client's write from call to return against the panel's own edit
floor (the link's 30 ms pacing plus one exchange on the same line, measured
with pyserial); a read's p50/p99; a change made by SendCommand seen by an
event subscriber; 3 clients x 50 writes (errors, lost writes, the unit's
final state); the server's CPU while idle.
"""
import os
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "tango"))
import serial  # noqa: E402
import tango  # noqa: E402
from tango_harness import Bench, wait  # noqa: E402

PACING_S = 0.030


def pct(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def edit_floor(bench, n):
    """The panel's edit without the program: the 30 ms pacing (as this
    machine sleeps it) and one command with its reply on the same line."""
    times, wires = [], []
    with serial.Serial(os.path.join(bench.ports, "COM1"), 115200, timeout=2) as port:
        for i in range(n):
            start = time.perf_counter()
            time.sleep(PACING_S)
            sent = time.perf_counter()
            port.write(b":PULS4:DEL 0.0000%02d00000\r\n" % (i % 90 + 10))
            port.read_until(b"\r")
            end = time.perf_counter()
            times.append(end - start)
            wires.append(end - sent)
    return statistics.median(times), statistics.median(wires)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    build = sys.argv[1]
    writes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    bench = Bench(build)
    try:
        bench.start_sim()
        floor, wire = edit_floor(bench, 50)
        server = bench.server().start()
        p = server.proxy()
        server.wait_state(p, [tango.DevState.ON])

        times = []
        for i in range(writes):
            start = time.perf_counter()
            p.write_attribute("DelayA", (i % 1000 + 1) * 1e-9)
            times.append(time.perf_counter() - start)
        p50 = statistics.median(times)
        print("write: p50 %.1f ms, p99 %.1f ms; floor %.1f ms (30 ms pacing as slept here + %.2f ms exchange); "
              "p50/floor %.2f (goal <= 1.10)" % (p50 * 1e3, pct(times, 99) * 1e3, floor * 1e3, wire * 1e3, p50 / floor))

        reads = []
        for _ in range(1000):
            start = time.perf_counter()
            p.read_attribute("DelayA")
            reads.append(time.perf_counter() - start)
        print("read: p50 %.3f ms, p99 %.3f ms (goal p99 <= 2 ms)" % (statistics.median(reads) * 1e3,
                                                                       pct(reads, 99) * 1e3))

        heard = []
        p.subscribe_event("DelayB", tango.EventType.CHANGE_EVENT,
                          lambda ev: heard.append((time.perf_counter(), ev.attr_value.value if ev.attr_value else None)))
        lags = []
        for i in range(10):
            value = (i + 1) * 1e-6
            start = time.perf_counter()
            p.SendCommand(":PULS2:DEL %.11f" % value)
            wait(lambda: any(v is not None and abs(v - value) < 1e-12 for _, v in heard), 5, "the event")
            at = next(t for t, v in heard if v is not None and abs(v - value) < 1e-12)
            lags.append(at - start)
        print("SendCommand -> event: p50 %.1f ms, max %.1f ms (goal: one exchange + 100 ms = %.1f ms)" % (
            statistics.median(lags) * 1e3, max(lags) * 1e3, (floor + 0.1) * 1e3))

        errors = []
        last = {}

        def client(name):
            d = tango.DeviceProxy(server.address())
            for i in range(50):
                value = (i + 1) * 1e-7
                try:
                    d.write_attribute(name, value)
                    last[name] = value
                except tango.DevFailed as e:
                    errors.append(e.args[0].desc)

        start = time.perf_counter()
        threads = [threading.Thread(target=client, args=(n,)) for n in ("DelayA", "DelayC", "WidthD")]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        took = time.perf_counter() - start
        held = {}
        for name, line in (("DelayA", ":PULS1:DEL?"), ("DelayC", ":PULS3:DEL?"), ("WidthD", ":PULS4:WIDT?")):
            held[name] = float(p.SendCommand(line))
        lost = sum(1 for n, v in last.items() if abs(held[n] - v) > 1e-12 or abs(p.read_attribute(n).value - v) > 1e-12)
        print("3 clients x 50 writes: %.1f s, %d errors, %d attributes not at their last write" % (took, len(errors), lost))

        pid = server.proc.pid
        time.sleep(2)
        c0, t0 = cpu_seconds(pid), time.monotonic()
        time.sleep(10)
        cpu = (cpu_seconds(pid) - c0) / (time.monotonic() - t0)
        print("idle CPU: %.2f%% (goal <= 0.5%%; the status poll once a second)" % (cpu * 100))
    finally:
        bench.close()


if __name__ == "__main__":
    main()
