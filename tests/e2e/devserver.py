"""ser2net in front of the simulator's pseudo-terminal, for the end-to-end
tests of ports behind a serial-device server."""
import os
import socket
import subprocess


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(s, accepter, line, port=None, chardelay=False):
    """ser2net with its own configuration, in front of the simulator's pty of
    session `s`, on `port` (a free one when None); `chardelay` True gives
    ser2net's default instead of the documented setting. Returns (port,
    process)."""
    port = port or free_port()
    pty = os.path.realpath(os.path.join(s.ports, "COM%d" % s.port))
    conf = os.path.join(s.dir, "ser2net.yaml")
    with open(conf, "w") as f:
        f.write("%%YAML 1.1\n---\nconnection: &sim\n"
                "  accepter: %s,127.0.0.1,%d\n"
                "  connector: serialdev,%s,%s,local\n"
                # As docs/serial.md advises: a reply is sent on at once,
                # not held back in case more characters follow.
                "  options:\n"
                "    chardelay: %s\n" % (accepter, port, pty, line, "true" if chardelay else "false"))
    with s._log("ser2net") as err:
        server = subprocess.Popen(["ser2net", "-n", "-d", "-c", conf, "-P",
                                   os.path.join(s.dir, "ser2net.pid")],
                                  stdout=err, stderr=err)
    s.procs.append(server)

    def listening():
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return True
        except OSError:
            return False
    s._wait(listening, 10, "ser2net listening", s.report)
    return port, server
