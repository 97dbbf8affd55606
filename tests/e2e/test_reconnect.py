"""The instrument goes away and comes back while the program runs: the loss
box closes itself when the same unit answers again (same serial number, the
same COM<n> entry or server address), and another unit is only offered."""
import glob
import os
import re
import shutil
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_main  # noqa: E402
from devserver import start_server  # noqa: E402
from vmprobe import ProbeSession  # noqa: E402

# How each kind of far end is served: None for the simulator's own entry.
ACCEPTERS = {"local": None, "rfc2217": "telnet(rfc2217),tcp", "socket": "tcp"}


class ReconnectTest(unittest.TestCase):
    def session(self, **kw):
        s = ProbeSession(e2e_main.BUILD, **kw)
        self.addCleanup(s.cleanup)
        self.addCleanup(s.stop)
        return s

    @staticmethod
    def idle(s):
        return s._wait(lambda: (lambda v: v if v.idle() else None)(s.probe()), 30, "an idle window",
                       s.report)

    @staticmethod
    def box_shown(s):
        return s.xdo("search", "--onlyvisible", "--name", "^Warning$", check=False) != ""

    @staticmethod
    def log(s):
        with open(glob.glob(os.path.join(s.dir, "SystemLogFile_*.txt"))[0], encoding="latin-1") as f:
            return f.read()

    def end_process(self, s, p):
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=10)
        s._wait(lambda: self.box_shown(s), 20, "the loss box", s.report)

    def back_and_usable(self, s, port_label):
        s._wait(lambda: not self.box_shown(s), 45, "the loss box to close itself", s.report)
        # The last block of the readback after the return answered (the
        # start-up's readback is in the simulator's transcript too). Until
        # then the window takes no input: a click would be missed.
        def read_back():
            log = self.log(s)
            back = log.rfind("Instrument back(")
            return back >= 0 and re.search(r"\*CFG\? 8\?\r?\nReceived\(", log[back:])
        s._wait(read_back, 20, "the readback after the return", s.report)
        w = self.idle(s)
        self.assertFalse(w.modal)
        before = w.spin["PeriodAdj"]["value"]
        s.click(*w.centre("PeriodAdj/fUpButton"))
        try:
            s.wait_transcript(r"RX :PULS0:PER ", 20)
        except TimeoutError:
            self.fail(self.edit_not_received(s, before))
        self.assertRegex(self.log(s), r"Instrument back\(.*\): Model 5208, serial 1234 on %s" % re.escape(port_label))

    def edit_not_received(self, s, before):
        """Tells a click the window never took from an edit that went missing
        after it, and keeps what the desk showed in the artifacts folder."""
        w = s.probe()
        after = w.spin["PeriodAdj"]["value"]
        if after == before:
            verdict = "the click was missed: Period still shows %s" % before
        else:
            verdict = "the edit was lost: Period went from %s to %s, queue %r, modal %s" % (
                before, after, w.queue, w.modal)
        lines = self.log(s).splitlines()
        hits = [i for i, l in enumerate(lines) if "PULS0:PER" in l or "Instrument back" in l]
        start = max(0, (hits[-1] if hits else len(lines)) - 5)
        around = "\n".join(lines[start:start + 60])
        keep = os.path.join(e2e_main.ARTIFACTS, "reconnect-%s-%s" % (self._testMethodName,
                                                                     time.strftime("%Y%m%d-%H%M%S")))
        os.makedirs(keep, exist_ok=True)
        for name in glob.glob(os.path.join(s.dir, "*.txt")) + glob.glob(os.path.join(s.dir, "*.log")) + \
                [os.path.join(s.probe_dir, "window.txt")]:
            if os.path.exists(name):
                shutil.copy(name, keep)
        try:
            s.screenshot(os.path.join(keep, "desk.png"))
        except Exception:  # noqa: BLE001 - the evidence above is what counts
            pass
        with open(os.path.join(keep, "verdict.txt"), "w") as f:
            f.write(verdict + "\n\nlog around it:\n" + around + "\n\n" + s.report() + "\n")
        return "no :PULS0:PER reached the instrument: %s (kept in %s)\nlog around it:\n%s\n%s" % (
            verdict, keep, around, s.report())

    def returns(self, kind):
        """The far end goes away and comes back under the same name: the
        simulator replaced on its COM1 entry, or the device server in front
        of it stopped and started again on the same address."""
        s = self.session()
        s.start_display()
        s.start_sim()
        accepter = ACCEPTERS[kind]
        if accepter and not shutil.which("ser2net"):
            self.fail("ser2net is missing: scripts/install-deps.sh installs it")
        if accepter:
            port, server = start_server(s, accepter, "115200n81")
            label = "%s://127.0.0.1:%d" % (kind, port)
            s.app_args = ["-port=" + label, "-log"]
        else:
            label = "COM1"
            s.app_args = ["-log"]
        s.start_app()
        s.wait_window("Velmora Model 5208", timeout=60)
        self.idle(s)
        if accepter:
            self.end_process(s, server)
            start_server(s, accepter, "115200n81", port)
        else:
            self.end_process(s, s.sim)
            s.start_sim()  # a new process, the same serial number, the same COM1 entry
        self.back_and_usable(s, label)

    def test_same_unit_under_the_same_entry_is_taken_back(self):
        self.returns("local")

    def test_server_stopped_and_started_again(self):
        self.returns("rfc2217")

    def test_raw_server_stopped_and_started_again(self):
        self.returns("socket")

    def test_unit_that_only_tells_who_it_is_keeps_the_box_until_a_readback(self):
        # Found and recognised at once, every other reply too late: the
        # start-up's readback is cut short, and each return starts it again.
        s = self.session(app_args=["-log"], sim_args=["--slow-replies-ms", "3500"])
        s.start()
        s._wait(lambda: self.box_shown(s) and self.log(s).count("Instrument back") >= 2, 40,
                "a second return", s.report)
        self.assertTrue(self.box_shown(s))
        self.assertEqual(s.xdo("search", "--onlyvisible", "--name", "^Error$", check=False), "")
        self.end_process(s, s.sim)
        s.sim_args = []
        s.start_sim()
        self.back_and_usable(s, "COM1")

    def test_another_unit_is_offered_not_adopted(self):
        s = self.session(app_args=["-log"])
        s.start()
        s.wait_window("Velmora Model 5208", timeout=60)
        self.idle(s)
        self.end_process(s, s.sim)
        s.sim_args = ["--serial", "999"]
        s.start_sim()
        s._wait(lambda: "serial 999 answers on COM1" in self.log(s), 20, "the offer", s.report)
        # Only asked who it is, never read nor set; the box still waits.
        self.assertEqual(set(s.received()), {"*IDN?"})
        self.assertTrue(self.box_shown(s))
        self.assertIsNone(s.app.poll())


if __name__ == "__main__":
    e2e_main.main()
