"""Start-up paths of the real program: the scan finds the simulator (also at a
slow rate), demonstration mode by switch and by a held left Shift key, the
log switch, a signal while a start-up box waits, and an identity and a note
that hold markup."""
import errno
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_main  # noqa: E402
from vmharness import Session  # noqa: E402
from vmprobe import ProbeSession, rect_centre  # noqa: E402

DEMO_CAPTION = " Model 5204  SW Version: 0.0.4.0 ComPort: Demo"


class StartupTest(unittest.TestCase):
    def session(self, **kw):
        s = Session(e2e_main.BUILD, **kw)
        self.addCleanup(s.cleanup)
        self.addCleanup(s.stop)
        return s

    def test_scan_finds_the_instrument_and_names_it(self):
        s = self.session(model="5208", app_args=["-log"])
        s.start()
        wid = s.wait_window("Velmora Model 5208", timeout=40)
        self.assertEqual(s.window_name(wid),
                         "Velmora Model 5208  SW Version: 0.0.4.0 ComPort: 1 Baud: 115200")
        s.wait_transcript(r" RX \*IDN\?$")
        # The log switch started the log before the scan.
        logs = glob.glob(os.path.join(s.dir, "SystemLogFile_*.txt"))
        self.assertEqual(len(logs), 1, logs)
        with open(logs[0], encoding="latin-1") as f:
            text = f.read()
        self.assertIn("*IDN?", text)

    def test_scan_tries_slower_rates_until_the_instrument_answers(self):
        s = self.session(model="5204", sim_args=["--baud", "9600"])
        s.start()
        wid = s.wait_window("Velmora Model 5204", timeout=60)
        self.assertTrue(s.window_name(wid).endswith("ComPort: 1 Baud: 9600"))
        rates = []
        for line in s.transcript_lines():
            parts = line.split()
            if len(parts) >= 3 and parts[2] in ("RX", "NOREPLY"):
                if not rates or rates[-1] != parts[1]:
                    rates.append(parts[1])
        # Fastest first, and 9600 only after the faster ones were tried.
        self.assertEqual(rates[:5], ["115200", "57600", "38400", "19200", "9600"])

    def test_demo_switch_opens_no_port(self):
        s = self.session(app_args=["-DEMO"])
        s.start()
        s.answer_box("^VM5200_GUI$")  # "Entering Demo Mode"
        wid = s.wait_window("ComPort: Demo", timeout=30)
        self.assertEqual(s.window_name(wid), DEMO_CAPTION)
        time.sleep(1.5)
        self.assertFalse([l for l in s.transcript_lines() if " RX " in l])

    def test_held_left_shift_starts_demonstration_mode(self):
        s = self.session()
        s.start_display()
        s.start_sim()
        # A key counts as held only while the xdotool process that pressed it runs.
        holder = subprocess.Popen(["xdotool", "keydown", "Shift_L", "sleep", "8", "keyup", "Shift_L"],
                                  env=s.env())
        self.addCleanup(holder.wait)
        time.sleep(0.5)
        s.start_app()
        s.answer_box("^VM5200_GUI$")  # "Entering Demo Mode"
        wid = s.wait_window("ComPort: Demo", timeout=30)
        self.assertEqual(s.window_name(wid), DEMO_CAPTION)

    def test_signal_ends_the_program_while_a_start_up_box_waits(self):
        s = self.session(sim_args=["--silent"])  # the scan ends in "No device found"
        s.start()
        s.wait_window("^Warning$", timeout=60)
        s.app.send_signal(signal.SIGTERM)
        self.assertEqual(s.app.wait(timeout=10), 0)

    def test_identity_and_note_with_markup_are_shown_as_written(self):
        # Markup naming a FIFO: a rich-text widget would open it for an image
        # and block for good. The path holds no hyphen, which ends the
        # identity's firmware field.
        fifo_dir = tempfile.mkdtemp(prefix="vmfifo")
        self.addCleanup(shutil.rmtree, fifo_dir, ignore_errors=True)
        fifo = os.path.join(fifo_dir, "pipe")
        os.mkfifo(fifo)
        tag = "<img src=%s>" % fifo
        s = ConfiguredSession(e2e_main.BUILD, model="5208",
                              sim_args=["--idn", "VM,5208,1234,%s-1.25" % tag])
        self.addCleanup(s.cleanup)
        self.addCleanup(s.stop)
        # A recent file saved with a note that holds the same markup.
        conf = os.path.join(s.config, "VM5200_GUI", "VM5200_GUI.conf")
        os.makedirs(os.path.dirname(conf))
        with open(conf, "w") as f:
            f.write('[Storage]\nRecentFiles=%s\nRecentNotes="%s hello"\n'
                    % (os.path.join(s.dir, "kept.txt"), tag))
        s.start()
        s.wait_window("Velmora Model 5208", timeout=60)
        s.wait_transcript(r"RX \*SS\?", 60)  # the start-up's readback is over
        w = s.wait_ready(30)
        self.assertEqual(w.labels["FWVersionlbl"], "Firmware Ver: " + tag)
        # The pointer rests on the recent file's entry until its tip shows.
        s.choose("Storage1", "RecentFiles1")
        deadline = time.time() + 10
        while "RecentFile1" not in w.actions and time.time() < deadline:
            time.sleep(0.05)
            w = s.probe()
        x, y = rect_centre(w.actions["RecentFile1"])
        s.xdo("mousemove", x - 5, y, "sleep", "0.3", "mousemove", x, y)
        time.sleep(2.5)
        s.probe()  # still answering
        # Nobody ever opened the FIFO for reading.
        with self.assertRaises(OSError) as e:
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
        self.assertEqual(e.exception.errno, errno.ENXIO)
        s.key("Escape", "Escape")


class ConfiguredSession(ProbeSession):
    """A session whose program keeps its settings in a folder of its own."""

    def __init__(self, *a, **kw):
        super().__init__(*a, **kw)
        self.config = os.path.join(self.dir, "config")

    def env(self):
        e = super().env()
        e["XDG_CONFIG_HOME"] = self.config
        return e


if __name__ == "__main__":
    e2e_main.main()
