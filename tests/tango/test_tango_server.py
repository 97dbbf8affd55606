#!/usr/bin/env python3
"""VM5200_TANGO against the simulator, with python3-tango clients and the file database.

Usage: test_tango_server.py --build BUILD_DIR [NAME...]
"""
import argparse
import math
import os
import signal
import subprocess
import sys
import threading
import time
import traceback

import tango

from tango_harness import Bench, Database, DbServer, free_port, wait


def refused(call, *args):
    try:
        call(*args)
    except tango.DevFailed as e:
        return e.args[0].desc
    raise AssertionError("accepted: %r %r" % (call, args))


def test_attributes_reach_the_instrument(bench):
    bench.start_sim()
    server = bench.server().start()
    p = server.proxy()
    server.wait_state(p, [tango.DevState.ON])
    assert p.Model == "5208" and p.SerialNumber == 1234 and p.ChannelCount == 8, p.status()
    names = {a.lower() for a in p.get_attribute_list()}
    assert "delayh" in names and "inputclock" in names, names
    for a in p.get_attribute_list():
        p.read_attribute(a)  # every attribute reads
    info = p.get_attribute_config("DelayA")
    assert info.unit == "s" and float(info.max_value) == 2000.0, (info.unit, info.max_value)
    writes = [("Period", 0.001, ":PULS0:PER 0.001000000"), ("Mode", 2, ":PULS0:MOD BURS"),
              ("Threshold", 3.25, ":PULS0:EXT:LEV 3.25"), ("AutoStart", True, ":SYST:AUT 1"),
              ("InputClock", 1, ":PULS0:ICL 10"),
              ("DelayA", 1.5e-6, ":PULS1:DEL 0.00000150000"), ("WidthC", 2e-6, ":PULS3:WIDT 0.00000200000"),
              ("EnabledH", False, ":PULS8:STAT 0"), ("BurstCountB", 12, ":PULS2:BCO 12"),
              ("SyncSourceB", 1, ":PULS2:SYNC CHA"), ("MuxA", 5, ":PULS1:MUX 5")]
    for name, value, line in writes:
        p.write_attribute(name, value)
        assert bench.settings_sent()[-1] == line, (name, bench.settings_sent()[-3:])
        got = p.read_attribute(name).value
        assert (abs(got - value) < 1e-12) if isinstance(value, float) else got == value, (name, got)
    p.Start()
    server.wait_state(p, [tango.DevState.RUNNING], 5)
    p.Stop()
    server.wait_state(p, [tango.DevState.ON], 5)


def test_bad_input_sends_nothing(bench):
    bench.start_sim(model="5204")
    # A device path names the port as well as its COM<n> entry.
    server = bench.server(port=os.path.realpath(os.path.join(bench.ports, "COM1"))).start()
    p = server.proxy()
    server.wait_state(p, [tango.DevState.ON])
    before = len(bench.settings_sent())
    assert "maximum" in refused(p.write_attribute, "DelayA", 3000.0)
    assert "resolution" in refused(p.write_attribute, "DelayA", 1.1e-10)
    assert "NaN" in refused(p.write_attribute, "WidthA", math.nan)
    refused(p.write_attribute, "Period", math.inf)
    refused(p.write_attribute, "ModeA", 7)
    assert "adjustable" in refused(p.write_attribute, "OutputModeA", 1)
    try:
        p.write_attribute("DelayA", "soon")
        raise AssertionError("a text taken for a number")
    except (tango.DevFailed, TypeError, ValueError):
        pass
    assert "6" in refused(p.RecallBin, 9)
    assert "control byte" in refused(p.SendCommand, ":PULS1:DEL 1\r*SAVC")
    assert "longer" in refused(p.SendCommand, "A" * 5000)
    assert "service" in refused(p.SendCommand, ":SYST:SEC 73952")
    assert "calibration" in refused(p.SendCommand, ":PULS1:CAL:DEL 40")
    assert len(bench.settings_sent()) == before, bench.settings_sent()[before:]
    assert p.state() == tango.DevState.ON  # still serving
    p.write_attribute("DelayA", 1e-6)


def test_events_follow_every_change(bench):
    bench.start_sim()
    server = bench.server().start()
    p = server.proxy()
    server.wait_state(p, [tango.DevState.ON])
    seen = []
    lock = threading.Lock()

    def heard(ev):
        if not ev.err and ev.attr_value is not None:
            with lock:
                seen.append(ev.attr_value.value)

    # A client that subscribes and vanishes changes nothing for the others.
    gone = subprocess.Popen([sys.executable, "-c", "import sys, time, tango; d = tango.DeviceProxy(%r); "
                             "d.subscribe_event('DelayB', tango.EventType.CHANGE_EVENT, lambda e: None); "
                             "print('in', flush=True); time.sleep(60)" % server.address()],
                            stdout=subprocess.PIPE, text=True)
    assert gone.stdout.readline().strip() == "in"
    gone.kill()
    gone.wait()
    sub = p.subscribe_event("DelayB", tango.EventType.CHANGE_EVENT, heard)
    archive = []
    p.subscribe_event("DelayB", tango.EventType.ARCHIVE_EVENT, lambda ev: archive.append(ev))

    def expect(value, what):
        wait(lambda: any(abs(v - value) < 1e-12 for v in seen), 5, "%s event (%s)" % (what, seen))

    p.write_attribute("DelayB", 3e-6)
    expect(3e-6, "write")
    assert p.SendCommand(":PULS2:DEL 0.00000400000") == "OK"
    expect(4e-6, "SendCommand")
    p.SaveBin(2)
    p.write_attribute("DelayB", 5e-6)
    expect(5e-6, "write")
    p.RecallBin(2)
    expect(4e-6, "recall")
    assert archive, "no archive event"
    p.unsubscribe_event(sub)


def test_fault_and_return(bench):
    bench.start_sim(serial=1234)
    server = bench.server().start()
    p = server.proxy()
    server.wait_state(p, [tango.DevState.ON])
    bench.stop_sim()
    server.wait_state(p, [tango.DevState.FAULT], 15)
    assert "COM1" in p.status(), p.status()
    assert "Init" not in refused(p.write_attribute, "DelayA", 1e-6)
    bench.start_sim(serial=999)
    wait(lambda: "999" in p.status(), 10, "the other unit named (%s)" % p.status())
    assert p.state() == tango.DevState.FAULT
    bench.stop_sim()
    bench.start_sim(serial=1234)
    server.wait_state(p, [tango.DevState.ON], 15)


def test_sigterm_closes_the_port(bench):
    bench.start_sim()
    server = bench.server().start()
    p = server.proxy()
    server.wait_state(p, [tango.DevState.ON])
    second = bench.server(name="second", device="test/vm5200/2").start()
    q = second.proxy()
    second.wait_state(q, [tango.DevState.FAULT])
    assert "in use by process %d" % server.proc.pid in q.status(), q.status()
    assert p.state() == tango.DevState.ON
    assert os.listdir(bench.locks), "no lock while serving"
    # The end comes in the middle of a reply wait: the unit is silent.
    bench.sim.send_signal(signal.SIGSTOP)
    threading.Thread(target=lambda: refused(p.write_attribute, "DelayA", 2e-6), daemon=True).start()
    time.sleep(0.5)
    start = time.monotonic()
    server.proc.send_signal(signal.SIGTERM)
    code = server.proc.wait(10)
    took = time.monotonic() - start
    assert code == 0 and took < 3, (code, took, server.output()[-2000:])
    assert not [f for f in os.listdir(bench.locks) if "%d" % server.proc.pid in open(os.path.join(bench.locks, f)).read()], \
        os.listdir(bench.locks)
    bench.sim.send_signal(signal.SIGCONT)
    second.wait_state(q, [tango.DevState.ON], 15)  # the port is free: the second server takes it
    second.proc.send_signal(signal.SIGINT)
    assert second.proc.wait(10) == 0


def test_database_port_lock_and_restart(bench):
    db = Database(bench).start()
    bench.close_also = db
    bench.start_sim()
    server = DbServer(bench, db)
    bench.servers.append(server)
    server.start()
    p = server.proxy()
    server.wait_state(p, [tango.DevState.ON])
    assert "COM1" in p.status(), p.status()  # the Port property, not VM5200_PORT
    # A client's lock keeps other clients' writes out (Tango tells clients
    # apart by process).
    def other_client_writes(value):
        return subprocess.run([sys.executable, "-c", "import tango; tango.DeviceProxy(%r).write_attribute("
                               "'DelayA', %r)" % (server.device, value)], capture_output=True, text=True)
    p.lock()
    other = other_client_writes(2e-6)
    assert other.returncode != 0 and "lock" in other.stderr.lower(), other.stderr[-500:]
    p.write_attribute("DelayA", 3e-6)
    p.unlock()
    assert other_client_writes(4e-6).returncode == 0
    # Polling and event settings are the database's: a restart keeps them.
    p.poll_attribute("DelayA", 3000)
    conf = p.get_attribute_config_ex("DelayA")[0]
    conf.events.ch_event.abs_change = "1e-09"
    p.set_attribute_config([conf])
    server.proc.send_signal(signal.SIGTERM)
    assert server.proc.wait(10) == 0
    server.start()
    p = server.proxy()
    server.wait_state(p, [tango.DevState.ON])
    assert p.get_attribute_poll_period("DelayA") == 3000
    assert p.get_attribute_config_ex("DelayA")[0].events.ch_event.abs_change == "1e-09"
    assert abs(p.DelayA - 4e-6) < 1e-12  # the unit's value: nothing was written at start


def test_database_down_at_start(bench):
    exe = os.path.join(bench.build, "VM5200_TANGO")
    env = dict(bench.env(), TANGO_HOST="127.0.0.1:%d" % free_port())
    run = subprocess.run([exe, "lab"], env=env, capture_output=True, text=True, timeout=60)
    assert run.returncode != 0 and "database" in (run.stdout + run.stderr).lower(), (run.returncode, run.stdout,
                                                                                     run.stderr)


TESTS = [test_database_down_at_start, test_attributes_reach_the_instrument, test_bad_input_sends_nothing, test_events_follow_every_change,
         test_fault_and_return, test_sigterm_closes_the_port, test_database_port_lock_and_restart]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    failed = 0
    for test in TESTS:
        if args.names and test.__name__ not in args.names:
            continue
        bench = Bench(args.build)
        start = time.monotonic()
        try:
            test(bench)
            print("PASS %s (%.1f s)" % (test.__name__, time.monotonic() - start), flush=True)
        except Exception:
            failed += 1
            print("FAIL %s (%.1f s)" % (test.__name__, time.monotonic() - start), flush=True)
            traceback.print_exc()
            for s in bench.servers:
                print("--- %s log:\n%s" % (s.name, s.output()[-3000:]))
        finally:
            if getattr(bench, "close_also", None):
                bench.close_also.stop()
            bench.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
