// The exchange round trip through a serial-device server against the same
// instrument on its local pseudo-terminal: write "*IDN?", read the reply,
// as the program does (purge first), many times over each.
//
//   build/bench/serial/bench_net_port PORT_DIR COM_N URL [exchanges]
//   (the simulator behind COM_N in PORT_DIR, the server at URL in front of
//   the same pseudo-terminal; the local port is closed while the URL runs)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "serial/VMComPort.h"

namespace {

double MedianUs(TVMComPort &port, int n, int *fails) {
  std::vector<double> us;
  for (int i = 0; i < n; ++i) {
    QElapsedTimer t;
    t.start();
    port.Flush();
    port.Write(QByteArray("*IDN?\r\n"));
    const QByteArray reply = port.Read();
    us.push_back(double(t.nsecsElapsed()) / 1000.0);
    if (!reply.endsWith('\r')) ++*fails;
  }
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PORT_DIR COM_N URL [exchanges]\n", argv[0]);
    return 2;
  }
  qputenv("VM5200_PORT_DIR", argv[1]);
  const int n = argc > 4 ? std::max(1, std::atoi(argv[4])) : 200;
  TVMComPort port;
  port.setShowErrors(false);
  port.setBaud(115200);
  port.setEndOfResponse("\r");
  port.setResponseTime(1000);

  port.setPort(std::atoi(argv[2]));
  int localFails = 0;
  if (!port.Open()) return std::fprintf(stderr, "local port does not open\n"), 1;
  const double local = MedianUs(port, n, &localFails);
  port.Close();

  port.setPortUrl(QString::fromLocal8Bit(argv[3]));
  int netFails = 0;
  if (!port.Open()) return std::fprintf(stderr, "%s: %s\n", argv[3], qPrintable(port.LastOpenReason())), 1;
  const double net = MedianUs(port, n, &netFails);
  std::printf("exchanges: %d each\nlocal pty:  median %.0f us (%d failed)\n%s: median %.0f us (%d failed)\n"
              "ratio: %.2f\n", n, local, localFails, argv[3], net, netFails, net / local);
  return 0;
}
