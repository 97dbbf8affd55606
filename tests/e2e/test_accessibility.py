"""What a screen reader or a GUI test tool sees of the real window through
the accessibility bus (AT-SPI): every control that takes the keyboard focus
has a name of its own, in the main window, the timing diagram and the
service window, and a spin edit's value set through the bus is an edit that
reaches the instrument."""
import os
import re
import subprocess
import sys
import time
import unittest

# The bindings come with Debian's python3; the test runs on a bus of its own.
_MARK = "VM5200_A11Y_BUS"
if os.environ.get(_MARK) != "1":
    try:
        import pyatspi  # noqa: F401
        python = sys.executable
    except ImportError:
        python = "/usr/bin/python3"
    os.environ[_MARK] = "1"
    try:
        os.execvp("dbus-run-session", ["dbus-run-session", "--", python] + sys.argv)
    except OSError as e:
        sys.exit("dbus-run-session is missing (scripts/install-deps.sh installs it): %s" % e)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_main  # noqa: E402
from vmharness import Session  # noqa: E402
from test_service_window import open_service_window  # noqa: E402

try:
    import pyatspi  # noqa: E402
except ImportError:
    sys.exit("pyatspi is missing (Debian: python3-pyatspi; scripts/install-deps.sh installs it)")

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class A11ySession(Session):
    def env(self):
        e = super().env()
        e["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        return e


# Controls whose children are their items (or, for an editable list, its own
# text field and popup): the control is what takes the focus and is named.
WHOLE = {pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_TABLE,
         pyatspi.ROLE_TREE, pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_SPIN_BUTTON,
         pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_TEXT}


def walk(node, whole=WHOLE, depth=0):
    if node is None or depth > 40:
        return
    yield node
    if node.getRole() in whole:
        return
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), whole, depth + 1)


class AccessibilityTest(unittest.TestCase):
    def setUp(self):
        self.launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.launcher.wait)
        self.addCleanup(self.launcher.terminate)
        self.s = A11ySession(e2e_main.BUILD, model="5208")
        self.addCleanup(self.s.cleanup)
        self.addCleanup(self.s.stop)

    def app(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name == "VM5200_GUI":
                    return a
            time.sleep(0.2)
        raise TimeoutError("the program never joined the accessibility bus\n" + self.s.report())

    def frame(self, app, prefix, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for i in range(app.childCount):
                f = app.getChildAtIndex(i)
                if f is not None and f.name.startswith(prefix):
                    return f
            time.sleep(0.2)
        raise TimeoutError("no window " + prefix + "\n" + self.s.report())

    def named(self, frame):
        """The names of the focusable controls of a window (each must have one
        of its own), and every node by name."""
        names, unnamed, nodes = {}, [], {}
        for node in walk(frame):
            nodes.setdefault(node.name, node)
            if node.getRole() == pyatspi.ROLE_MENU_BAR:
                for item in walk(node, whole=()):
                    nodes.setdefault(item.name, item)
            if not node.getState().contains(pyatspi.STATE_FOCUSABLE):
                continue
            if not node.name.strip():
                parent = node.parent
                unnamed.append("%s in %s" % (node.getRoleName(), parent.name if parent else "?"))
            else:
                names.setdefault(node.name, []).append(node.getRoleName())
        self.assertFalse(unnamed, "focusable controls without a name in " + frame.name)
        twice = {n: r for n, r in names.items() if len(r) > 1}
        self.assertFalse(twice, "names given to more than one control in " + frame.name)
        return names, nodes

    def test_focusable_controls_are_named_and_a_spin_value_set_from_the_bus_is_sent(self):
        s = self.s
        s.start()
        main = s.wait_window("Velmora Model 5208", timeout=60)
        s.wait_transcript(re.escape("RX *CFG? 8?"), 60)
        app = self.app()
        names, nodes = self.named(self.frame(app, "Velmora Model 5208"))
        # Every channel's controls, the system page's and the terminal's are there.
        for expected in ("Channel B delay, seconds", "Channel H width, seconds", "Period, seconds",
                         "Pulse mode", "Command to send", "Channel pages"):
            self.assertIn(expected, names)

        delay = nodes["Channel B delay, seconds"]
        self.assertEqual(delay.getRole(), pyatspi.ROLE_SPIN_BUTTON)
        value = delay.queryValue()
        self.assertLessEqual(value.minimumValue, value.currentValue)
        self.assertGreater(value.maximumValue, 0.001)
        self.assertIn("delay", delay.description.lower())
        value.currentValue = 0.000125
        s.wait_transcript(r"RX :PULS2:DEL ", 15)
        sent = [l for l in s.received() if l.startswith(":PULS2:DEL ")]
        self.assertAlmostEqual(float(sent[-1].split()[1]), 0.000125, places=12)
        self.assertAlmostEqual(value.currentValue, 0.000125, places=12)

        # The timing diagram, opened from its menu item through the bus.
        item = nodes["Timing Diagram"]
        item.queryAction().doAction(0)
        names, _ = self.named(self.frame(app, "Timing Diagram"))
        self.assertIn("Timing diagram", names)

        # The service window, opened as a user does: Tools > "Service" and the
        # access code.
        open_service_window(s, main)
        s.wait_transcript(re.escape("RX :PULS8:CAL:OFF?"), 30)
        names, nodes = self.named(self.frame(app, "Service"))
        spin, text = (pyatspi.ROLE_SPIN_BUTTON,), (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
        for name, roles in (("Channel A delay calibration", spin),
                            ("Channel H amplitude offset calibration", spin),
                            ("Trigger/gate input gain calibration", spin),
                            ("Model 5208, 8 channels", (pyatspi.ROLE_RADIO_BUTTON,)),
                            ("Serial number", text),
                            ("Set serial number", (pyatspi.ROLE_PUSH_BUTTON,)),
                            ("Store calibrations", (pyatspi.ROLE_PUSH_BUTTON,))):
            self.assertIn(name, names)
            self.assertIn(nodes[name].getRole(), roles, name)
        self.assertIn("Calibration channel pages", names)
        self.assertIn("calibration", nodes["Store calibrations"].description.lower())

if __name__ == "__main__":
    e2e_main.main()
