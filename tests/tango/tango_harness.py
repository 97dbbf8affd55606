"""The simulator and VM5200_TANGO with the file database, for python3-tango clients."""
import os
import shutil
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
        shutil.rmtree(self.dir, ignore_errors=True)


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

    def args(self):
        return ["-file=" + self.db, "-ORBendPoint", "giop:tcp:127.0.0.1:%d" % self.port]

    def address(self):
        return "tango://127.0.0.1:%d/%s#dbase=no" % (self.port, self.device)

    def start(self):
        exe = os.path.join(self.bench.build, "VM5200_TANGO")
        with open(self.log, "ab") as log:
            self.proc = subprocess.Popen([exe, self.name] + self.args(),
                                         cwd=self.bench.dir, env=self.bench.env(), stdout=log, stderr=log)
        return self

    def proxy(self, timeout=40):
        def connect():
            try:
                p = tango.DeviceProxy(self.address())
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


class Database:
    """MariaDB and Tango's database server in the bench's folder, on ports of their own."""

    TABLES = "/usr/share/dbconfig-common/data/tango-db/install/mysql"
    # The database server's program: "DataBaseds" in Tango 9, "Databaseds" in 10.
    SERVERS = ("/usr/lib/tango/DataBaseds", "/usr/lib/tango/Databaseds")

    def __init__(self, bench):
        self.bench = bench
        self.dir = os.path.join(bench.dir, "db")
        os.makedirs(self.dir)
        self.sock = os.path.join(self.dir, "sock")
        self.sql_port = free_port()
        self.port = free_port()
        self.procs = []

    def _run(self, args, **kw):
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)

    def start(self):
        data = os.path.join(self.dir, "data")
        root = ["--user=root"] if os.getuid() == 0 else []
        self._run(["mariadb-install-db", "--no-defaults", "--datadir=" + data,
                   "--auth-root-authentication-method=normal", "--skip-test-db"] + root)
        log = open(os.path.join(self.dir, "mariadb.log"), "wb")
        self.procs.append(subprocess.Popen(
            ["mariadbd", "--no-defaults", "--datadir=" + data, "--socket=" + self.sock,
             "--port=%d" % self.sql_port, "--bind-address=127.0.0.1", "--skip-name-resolve",
             "--pid-file=" + os.path.join(self.dir, "pid"), "--innodb-buffer-pool-size=16M"] + root,
            stdout=log, stderr=log))
        wait(lambda: os.path.exists(self.sock), 30, "MariaDB")
        sql = ["mariadb", "--no-defaults", "-S", self.sock, "-uroot"]
        self._run(sql + ["-e", "CREATE DATABASE tango; CREATE USER 'tango'@'127.0.0.1' IDENTIFIED BY 'tango';"
                               "GRANT ALL ON tango.* TO 'tango'@'127.0.0.1';"])
        with open(self.TABLES, "rb") as tables:
            self._run(sql + ["tango"], stdin=tables, cwd="/usr/share/tango-db")
        env = dict(os.environ, MYSQL_USER="tango", MYSQL_PASSWORD="tango", MYSQL_DATABASE="tango",
                   MYSQL_HOST="127.0.0.1:%d" % self.sql_port)
        dblog = open(os.path.join(self.dir, "databaseds.log"), "wb")
        server = next((p for p in self.SERVERS if os.path.exists(p)), self.SERVERS[0])
        self.procs.append(subprocess.Popen([server, "2", "-ORBendPoint",
                                            "giop:tcp:127.0.0.1:%d" % self.port], env=env,
                                           stdout=dblog, stderr=dblog))
        os.environ["TANGO_HOST"] = "127.0.0.1:%d" % self.port
        self.admin("--ping-database", "30")
        return self

    def admin(self, *args):
        self._run(["tango_admin"] + list(args), env=dict(os.environ))

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        os.environ.pop("TANGO_HOST", None)


class DbServer(Server):
    """VM5200_TANGO registered in a real database (its Port a device property)."""

    def __init__(self, bench, db, name="lab", device="lab/delay/1", port="COM1"):
        self.bench = bench
        self.name = name
        self.device = device
        self.log = os.path.join(bench.dir, name + ".log")
        self.proc = None
        db.admin("--add-server", "VM5200_TANGO/" + name, "PulseGenerator", device)
        if port:
            db.admin("--add-property", device, "Port", port)

    def args(self):
        return []

    def address(self):
        return self.device
