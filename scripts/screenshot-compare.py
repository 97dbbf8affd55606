#!/usr/bin/env python3
"""Makes docs/images/compare-table.png: the real window under Xvfb against the
simulator, Storage -> "Compare With File..." on a small settings file, and a
grab of the table's dialog.

    python3 scripts/screenshot-compare.py [--build build] [--out docs/images/compare-table.png]
"""
import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from vmprobe import ProbeSession  # noqa: E402

FILE = (b"// 12/13/26 09:41:07\r\n// Velmora Model 5208\r\n// Serial Number: 1234\r\n"
        b"// Firmware Version: 1.00\r\n// FPGA Version: 1.25\r\n"
        b"// Note: beam line 2, run 7 timing\r\n"
        b"*CFG 0 0 0.002 NORM 1 1 1 0\r\n:PULS2:DEL 0.000005\r\n:PULS2:WIDT 0.000002\r\n"
        b":PULS3:DEL 0.0000125\r\n:PULS9:WIDT 1\r\n")


class Session(ProbeSession):
    def env(self):
        e = super().env()
        e["XDG_CONFIG_HOME"] = os.path.join(self.dir, "config")
        return e


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def wait(pred, what, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        v = pred()
        if v:
            return v
        time.sleep(0.05)
    sys.exit("screenshot-compare: %s did not show" % what)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    p.add_argument("--out", default=os.path.join(HERE, "..", "docs", "images", "compare-table.png"))
    args = p.parse_args()
    s = Session(os.path.abspath(args.build), model="5208")
    try:
        shoot(s, args.out)
    finally:
        s.stop()
        s.cleanup()
    print(args.out)


def shoot(s, out):
    s.start()
    s.wait_window(r"Velmora Model 5208", 60)
    wait(lambda: (lambda w: w.idle() and not w.modal and
                  w.spin.get("PeriodAdj", {}).get("enabled"))(s.probe()), "an idle window")
    path = os.path.join(s.dir, "run7.txt")
    with open(path, "wb") as f:
        f.write(FILE)
    w = s.probe()
    s.click(*centre(w.menus["Storage1"]))
    w = wait(lambda: (lambda w: "CompareWithFile1" in w.actions and w)(s.probe()), "the menu")
    s.click(*centre(w.actions["CompareWithFile1"]))
    wid = s.wait_window("^Open$", 60)
    s.xdo("windowfocus", "--sync", wid, check=False)
    s.key("ctrl+a")
    s.type_text(path)
    s.key("Return")
    wait(lambda: s.probe().usable("CompareAccept"), "the compare table")
    dialog = s.wait_window("^Compare With File$", 30)
    time.sleep(0.5)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    subprocess.run(["import", "-window", str(dialog), out], env=s.env(), check=True,
                   capture_output=True)


if __name__ == "__main__":
    main()
