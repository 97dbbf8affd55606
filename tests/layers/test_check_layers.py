#!/usr/bin/env python3
"""The layer check itself: a window that includes the link's or the port's
header, or lists vm_link, fails it; link/core's formats pass."""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FILES = {
    "serial/VMComPort.h": "",
    "link/InstrumentLink.h": '#include "serial/VMComPort.h"\n',
    "link/core/LogFormat.h": "",
    "instrument/Instrument.h": '#include "link/InstrumentLink.h"\n',
    "main/Main.cpp": '#include "instrument/Instrument.h"\n#include "link/core/LogFormat.h"\n',
}


def layer(d, link, core=False):
    return {"dir": d, "core": core, "archive": "", "link": link, "qt": []}


def check(extra_include="", main_links=("vm_instrument",)):
    with tempfile.TemporaryDirectory() as root:
        os.mkdir(os.path.join(root, "qt"))
        for rel, text in FILES.items():
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text + (extra_include if rel == "main/Main.cpp" else ""))
        table = {"source": root, "qt_include": os.path.join(root, "qt"), "qt": {}, "layers": {
            "vm_serial": layer("serial", []),
            "vm_link_core": layer("link/core", [], core=True),
            "vm_link": layer("link", ["vm_serial", "vm_link_core"]),
            "vm_instrument": layer("instrument", ["vm_link"]),
            "vm_main": layer("main", list(main_links)),
        }}
        path = os.path.join(root, "layers.json")
        with open(path, "w") as f:
            json.dump(table, f)
        run = subprocess.run([sys.executable, os.path.join(HERE, "check_layers.py"), path],
                             capture_output=True, text=True)
        return run.returncode, run.stdout


def main():
    failures = []
    code, out = check()
    if code != 0:
        failures.append("link/core flagged:\n" + out)
    for header in ("link/InstrumentLink.h", "serial/VMComPort.h"):
        code, out = check(f'#include "{header}"\n')
        if code == 0 or f"main/Main.cpp: includes {header}" not in out:
            failures.append(f"a window including {header} passed:\n" + out)
    code, out = check(main_links=("vm_instrument", "vm_link"))
    if code == 0 or "lists vm_link" not in out:
        failures.append("a window listing vm_link passed:\n" + out)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
