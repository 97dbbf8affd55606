"""Compare and undo in the real window against the simulator: a settings file
restored through the compare table (preview on) changes the instrument; Ctrl+Z
puts it back as it was; the Storage menu's Redo applies the file again."""
import os
import sys
import time
import unittest
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_main  # noqa: E402
from vmprobe import ProbeSession  # noqa: E402


class OwnSettingsSession(ProbeSession):
    """The remembered choices (the preview switch) in the session's folder."""

    def env(self):
        e = super().env()
        e["XDG_CONFIG_HOME"] = os.path.join(self.dir, "config")
        return e


def state(dump):
    return {k: v for k, v in (l.split("=", 1) for l in dump.splitlines() if "=" in l)
            if k != "counter.count" and not k.startswith("status.")}


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


class CompareUndoTest(unittest.TestCase):
    def setUp(self):
        self.s = OwnSettingsSession(e2e_main.BUILD, model="5208")
        self.addCleanup(self.s.cleanup)
        self.addCleanup(self.s.stop)
        self.s.start()
        self.wid = self.s.wait_window(r"Velmora Model 5208", 60)
        self.idle()

    def idle(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            w = self.s.probe()
            if w.idle() and not w.modal and w.spin.get("PeriodAdj", {}).get("enabled"):
                return w
            time.sleep(0.05)
        self.fail("the window did not become idle")

    def menu(self, item):
        w = self.s.probe()
        self.s.click(*centre(w.menus["Storage1"]))
        deadline = time.time() + 10
        while item not in w.actions:
            if time.time() > deadline:
                self.fail("menu item %s did not show" % item)
            time.sleep(0.05)
            w = self.s.probe()
        self.s.click(*centre(w.actions[item]))

    def wait_state(self, done, what):
        deadline = time.time() + 30
        while time.time() < deadline:
            got = state(self.s.dump_state())
            if done(got):
                return got
            time.sleep(0.2)
        self.fail(what)

    def test_restore_through_the_compare_table_then_undo_and_redo(self):
        s = self.s
        before = state(s.dump_state())
        path = os.path.join(s.dir, "run7.txt")
        with open(path, "wb") as f:
            f.write(b"// a saved setup\r\n:PULS2:DEL 0.000005\r\n:PULS0:PER 0.002\r\n")

        self.menu("PreviewChanges1")
        self.idle()
        self.menu("RestoreSettingsFromFile1")
        wid = s.wait_window("^Open$", 60)
        s.xdo("windowfocus", "--sync", wid, check=False)
        s.key("ctrl+a")
        s.type_text(path)
        s.key("Return")
        # The table: nothing is sent until its button is pressed.
        deadline = time.time() + 30
        while True:
            w = s.probe()
            if w.usable("CompareAccept"):
                break
            if time.time() > deadline:
                self.fail("the compare table did not show")
            time.sleep(0.05)
        self.assertEqual(state(s.dump_state()), before)
        s.click(*w.centre("CompareAccept"))
        s.answer_box("^VM5200_GUI$", "Return", timeout=60)  # "Settings loaded."
        self.idle()
        keys = ("channel.2.delay", "system.period")
        restored = self.wait_state(lambda g: all(g[k] != before[k] for k in keys),
                                   "the file's settings did not arrive")

        # Ctrl+Z with a spin edit focused: the instrument is back where it was.
        w = self.idle()
        self.assertTrue(w.checked["PreviewChanges1"][0])
        s.xdo("windowfocus", "--sync", self.wid, check=False)
        s.click(*w.centre("PeriodAdj"))
        self.assertEqual(s.probe().focus, "PeriodAdj")
        s.key("ctrl+z")
        self.wait_state(lambda g: g == before, "the restore was not undone")
        w = self.idle()
        self.assertEqual(w.ch[2]["Delay"], 0)
        self.assertEqual(w.spin["PeriodAdj"]["value"], Decimal("0.001"))

        # Redo from the menu: the file's settings again.
        self.menu("Redo1")
        self.wait_state(lambda g: g == restored, "the restore was not redone")

if __name__ == "__main__":
    e2e_main.main()
