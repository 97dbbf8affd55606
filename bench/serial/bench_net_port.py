#!/usr/bin/env python3
"""bench_net_port against the simulator behind ser2net: over rfc2217:// and
socket://, with the documented configuration (chardelay: false) and with
ser2net's default, one line of figures each.

  bench/serial/bench_net_port.py [BUILD_DIR] [--exchanges 400] [--rounds 8]
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from devserver import start_server  # noqa: E402
from vmharness import Session  # noqa: E402


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "..", "build"))
    p.add_argument("--exchanges", type=int, default=400)
    p.add_argument("--rounds", type=int, default=8)
    a = p.parse_args()
    exe = os.path.join(os.path.abspath(a.build), "bench", "serial", "bench_net_port")
    for scheme, accepter in (("rfc2217", "telnet(rfc2217),tcp"), ("socket", "tcp")):
        for chardelay in (False, True):
            s = Session(a.build)
            try:
                s.start_sim()
                port, _ = start_server(s, accepter, "115200n81", chardelay=chardelay)
                url = "%s://127.0.0.1:%d" % (scheme, port)
                out = subprocess.run([exe, s.ports, str(s.port), url, str(a.exchanges), str(a.rounds)],
                                     capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
                print("== %s, chardelay: %s" % (scheme, "true (default)" if chardelay else "false"))
                print(out.stdout + out.stderr, flush=True)
            finally:
                s.stop()
                s.cleanup()


if __name__ == "__main__":
    main()
