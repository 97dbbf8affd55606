"""The instrument behind a serial-device server: ser2net in front of the
simulator's pseudo-terminal, reached over rfc2217:// (the line speed set
from the panel) and over socket:// (raw TCP)."""
import glob
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_main  # noqa: E402
from devserver import start_server  # noqa: E402
from vmprobe import ProbeSession  # noqa: E402


class DeviceServerTest(unittest.TestCase):
    def setUp(self):
        # A machine without the server fails here rather than passing unseen.
        if not shutil.which("ser2net"):
            self.fail("ser2net is missing: scripts/install-deps.sh installs it")

    def session(self, **kw):
        s = ProbeSession(e2e_main.BUILD, **kw)
        self.addCleanup(s.cleanup)
        self.addCleanup(s.stop)
        return s

    def edit_reaches_the_instrument(self, s):
        w = s._wait(lambda: (lambda v: v if v.idle() else None)(s.probe()), 30, "an idle window", s.report)
        before = s.dump_state()
        s.click(*w.centre("PeriodAdj/fUpButton"))
        s.wait_transcript(r"RX :PULS0:PER ", 20)
        self.assertNotEqual(s.dump_state(), before)

    def test_rfc2217_scan_finds_a_slow_instrument_and_edits_reach_it(self):
        # The server's line starts at 115200; the instrument answers only at
        # 9600, so only a rate the panel sets through the server can find it.
        s = self.session(model="5204", sim_args=["--baud", "9600"])
        s.start_display()
        s.start_sim()
        port, _ = start_server(s, "telnet(rfc2217),tcp", "115200n81")
        url = "rfc2217://127.0.0.1:%d" % port
        s.app_args = ["-port=" + url, "-log"]
        s.start_app()
        wid = s.wait_window("Velmora Model 5204", timeout=60)
        self.assertEqual(s.window_name(wid),
                         "Velmora Model 5204  SW Version: 0.0.4.0 ComPort: %s Baud: 9600" % url)
        with open(glob.glob(os.path.join(s.dir, "SystemLogFile_*.txt"))[0], encoding="latin-1") as f:
            log = f.read()
        self.assertIn("Trying on port: %s, baud:115200" % url, log)
        self.assertIn("Trying on port: %s, baud:9600" % url, log)
        self.assertNotIn("Trying on port: 1,", log)  # the local port list is never scanned
        self.edit_reaches_the_instrument(s)

    def test_raw_socket_named_by_the_environment(self):
        s = self.session(model="5208")
        s.start_display()
        s.start_sim()
        port, _ = start_server(s, "tcp", "115200n81")
        url = "socket://127.0.0.1:%d" % port
        env = s.env
        s.env = lambda: dict(env(), VM5200_PORT=url)
        s.start_app()
        wid = s.wait_window("Velmora Model 5208", timeout=60)
        self.assertTrue(s.window_name(wid).endswith("ComPort: %s Baud: 115200" % url))
        self.edit_reaches_the_instrument(s)


if __name__ == "__main__":
    e2e_main.main()
