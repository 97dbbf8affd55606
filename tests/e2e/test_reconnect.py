"""The instrument goes away and comes back while the program runs: the loss
box closes itself when the same unit answers again (same serial number, the
same COM<n> entry or server address), and another unit is only offered."""
import glob
import os
import shutil
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_main  # noqa: E402
from devserver import start_server  # noqa: E402
from vmprobe import ProbeSession  # noqa: E402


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
        s._wait(lambda: not self.box_shown(s), 20, "the loss box to close itself", s.report)
        s.wait_transcript(r"RX \*CFG\? 8\?", 20)  # the last block of the readback
        w = self.idle(s)
        self.assertFalse(w.modal)
        s.click(*w.centre("PeriodAdj/fUpButton"))
        s.wait_transcript(r"RX :PULS0:PER ", 20)
        self.assertRegex(self.log(s), r"Instrument back\(.*\): Model 5208, serial 1234 on %s" % port_label)

    def test_same_unit_under_the_same_entry_is_taken_back(self):
        s = self.session(app_args=["-log"])
        s.start()
        s.wait_window("Velmora Model 5208", timeout=60)
        self.idle(s)
        self.end_process(s, s.sim)
        s.start_sim()  # a new process, the same serial number, the same COM1 entry
        self.back_and_usable(s, "COM1")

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

    def test_server_stopped_and_started_again(self):
        if not shutil.which("ser2net"):
            self.fail("ser2net is missing: scripts/install-deps.sh installs it")
        s = self.session()
        s.start_display()
        s.start_sim()
        port, server = start_server(s, "telnet(rfc2217),tcp", "115200n81")
        url = "rfc2217://127.0.0.1:%d" % port
        s.app_args = ["-port=" + url, "-log"]
        s.start_app()
        s.wait_window("Velmora Model 5208", timeout=60)
        self.idle(s)
        self.end_process(s, server)
        start_server(s, "telnet(rfc2217),tcp", "115200n81", port)
        self.back_and_usable(s, url)


if __name__ == "__main__":
    e2e_main.main()
