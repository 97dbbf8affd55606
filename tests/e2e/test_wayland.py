"""The real program under a Wayland compositor (weston, headless): the window
shows and the instrument sees the start-up. The keys held at start are read
from an X server only; under Wayland a Shift held on an X display still left
in the environment must not send the program into demonstration mode."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_main  # noqa: E402
from vmprobe import ProbeSession  # noqa: E402

SOCKET = "vm5200-wayland"


class WaylandSession(ProbeSession):
    runtime = None

    def env(self):
        e = super().env()
        e["QT_QPA_PLATFORM"] = "wayland"
        e["XDG_RUNTIME_DIR"] = self.runtime
        e["WAYLAND_DISPLAY"] = SOCKET
        return e


class WaylandTest(unittest.TestCase):
    def start_weston(self):
        if not shutil.which("weston"):
            self.fail("weston is missing: scripts/install-deps.sh installs it")
        runtime = tempfile.mkdtemp(prefix="vm5200-xdg-")
        os.chmod(runtime, 0o700)
        self.addCleanup(shutil.rmtree, runtime, True)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        env.pop("WAYLAND_DISPLAY", None)
        log = open(os.path.join(runtime, "weston.log"), "wb")
        self.addCleanup(log.close)
        weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=" + SOCKET, "--idle-time=0",
             "--width=1280", "--height=1024"], env=env, stdout=log, stderr=log)
        self.addCleanup(weston.wait)
        self.addCleanup(weston.terminate)
        deadline = time.time() + 20
        while not os.path.exists(os.path.join(runtime, SOCKET)):
            if weston.poll() is not None or time.time() > deadline:
                with open(os.path.join(runtime, "weston.log"), errors="replace") as f:
                    self.fail("weston did not start:\n" + f.read()[-2000:])
            time.sleep(0.05)
        return runtime

    def test_window_shows_and_instrument_sees_the_start_up(self):
        s = WaylandSession(e2e_main.BUILD, model="5208")
        self.addCleanup(s.cleanup)
        self.addCleanup(s.stop)
        s.runtime = self.start_weston()
        # An X display with left Shift held (demonstration mode under X11).
        s.start_display()
        holder = subprocess.Popen(["xdotool", "keydown", "Shift_L", "sleep", "20", "keyup",
                                   "Shift_L"], env=dict(os.environ, DISPLAY=s.display))
        self.addCleanup(holder.wait)
        self.addCleanup(holder.terminate)
        time.sleep(0.5)
        s.start_sim()
        s.start_app()

        s.wait_transcript(r" RX \*IDN\?$", 40)
        s.wait_transcript(r" RX \*CFG\? 8\?", 60)

        def shown():
            try:
                w = s.probe(timeout=2)
            except TimeoutError:
                return None
            return w if w.shown("ChPageControl") and w.shown("MainClient") else None
        w = s._wait(shown, 40, "the main window with its pages", s.report)
        self.assertEqual(w.window[2], 678)
        self.assertFalse(w.modal)
        self.assertIsNone(s.app.poll(), s.report())


if __name__ == "__main__":
    e2e_main.main()
