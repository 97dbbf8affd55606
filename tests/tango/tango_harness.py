"""The simulator and VM5200_TANGO with the file database, for python3-tango clients."""
import os
import signal
import socket
import subprocess
import tempfile
import time

import tango


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait(pred, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = pred()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Bench:
    """One folder: the ports, the locks, the simulator's transcript, the servers' logs."""

    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.dir = tempfile.mkdtemp(prefix="vm5200-tango-")
        self.ports = os.path.join(self.dir, "ports")
        self.locks = os.path.join(self.dir, "locks")
        os.makedirs(self.ports)
        os.makedirs(self.locks)
        self.transcript = os.path.join(self.dir, "transcript.txt")
        self.sim = None
        self.servers = []

    def env(self):
        e = dict(os.environ)
        e["VM5200_PORT_DIR"] = self.ports
        e["VM5200_LOCK_DIR"] = self.locks
        e.pop("VM5200_PORT", None)
        return e

    def start_sim(self, serial=1234, model="5208", extra=()):
        exe = os.path.join(self.build, "sim", "VM5200_SIM")
        self.sim = subprocess.Popen([exe, "--port-dir", self.ports, "--port", "1", "--model", model,
                                     "--serial", str(serial), "--transcript", self.transcript] + list(extra),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait(lambda: os.path.exists(os.path.join(self.ports, "COM1")), 10, "the simulator's port")

    def stop_sim(self):
        if self.sim and self.sim.poll() is None:
            self.sim.send_signal(signal.SIGTERM)
            self.sim.wait(10)
        self.sim = None

    def received(self):
        """The lines the simulator received, in order."""
        if not os.path.exists(self.transcript):
            return []
        out = []
        with open(self.transcript, encoding="latin-1") as f:
            for line in f:
                parts = line.rstrip("\n").split(" ", 3)
                if len(parts) == 4 and parts[2] == "RX":
                    out.append(parts[3])
        return out

    def settings_sent(self):
        """Lines other than the status poll's and the readback's queries."""
        return [l for l in self.received() if not l.endswith("?")]

    def server(self, name="test", device="test/vm5200/1", port="COM1"):
        s = Server(self, name, device, port)
        self.servers.append(s)
        return s

    def close(self):
        for s in self.servers:
            s.kill()
        self.stop_sim()


class Server:
    def __init__(self, bench, name, device, port):
        self.bench = bench
        self.name = name
        self.device = device
        self.port = free_port()
        self.db = os.path.join(bench.dir, name + ".db")
        with open(self.db, "w") as f:
            f.write('VM5200_TANGO/%s/DEVICE/PulseGenerator: "%s"\n' % (name, device))
            if port:
                f.write("%s->Port: %s\n" % (device, port))
        self.log = os.path.join(bench.dir, name + ".log")
        self.proc = None

    def start(self):
        exe = os.path.join(self.bench.build, "VM5200_TANGO")
        with open(self.log, "ab") as log:
            self.proc = subprocess.Popen([exe, self.name, "-file=" + self.db, "-ORBendPoint",
                                          "giop:tcp:127.0.0.1:%d" % self.port],
                                         cwd=self.bench.dir, env=self.bench.env(), stdout=log, stderr=log)
        return self

    def proxy(self, timeout=40):
        def connect():
            try:
                p = tango.DeviceProxy("tango://127.0.0.1:%d/%s#dbase=no" % (self.port, self.device))
                p.ping()
                return p
            except tango.DevFailed:
                if self.proc.poll() is not None:
                    raise AssertionError("the server ended: " + self.output())
                return None
        return wait(connect, timeout, "the server to answer")

    def wait_state(self, proxy, states, timeout=30):
        return wait(lambda: proxy.state() in states, timeout, "state %s (is %s: %s)" % (
            states, proxy.state(), proxy.status()))

    def output(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read()

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)
