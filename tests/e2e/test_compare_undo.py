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
from vmprobe import ProbeSession, settings_state as state  # noqa: E402


class CompareUndoTest(unittest.TestCase):
    def setUp(self):
        self.s = ProbeSession(e2e_main.BUILD, model="5208")
        self.addCleanup(self.s.cleanup)
        self.addCleanup(self.s.stop)
        self.s.start()
        self.wid = self.s.wait_window(r"Velmora Model 5208", 60)
        self.s.wait_ready()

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

        self.s.choose("Storage1", "PreviewChanges1")
        self.s.wait_ready()
        self.s.choose("Storage1", "RestoreSettingsFromFile1")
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
        self.s.wait_ready()
        keys = ("channel.2.delay", "system.period")
        restored = self.wait_state(lambda g: all(g[k] != before[k] for k in keys),
                                   "the file's settings did not arrive")

        # Ctrl+Z with a spin edit focused: the instrument is back where it was.
        w = self.s.wait_ready()
        self.assertTrue(w.checked["PreviewChanges1"][0])
        s.xdo("windowfocus", "--sync", self.wid, check=False)
        s.click(*w.centre("PeriodAdj"))
        self.assertEqual(s.probe().focus, "PeriodAdj")
        s.key("ctrl+z")
        self.wait_state(lambda g: g == before, "the restore was not undone")
        w = self.s.wait_ready()
        self.assertEqual(w.ch[2]["Delay"], 0)
        self.assertEqual(w.spin["PeriodAdj"]["value"], Decimal("0.001"))

        # Redo from the menu: the file's settings again.
        self.s.choose("Storage1", "Redo1")
        self.wait_state(lambda g: g == restored, "the restore was not redone")

if __name__ == "__main__":
    e2e_main.main()
