// The exchange round trip through a serial-device server against the same
// instrument on its local pseudo-terminal: write "*IDN?", read the reply,
// as the program does (purge first), many times over each.
//
//   build/bench/serial/bench_net_port PORT_DIR COM_N URL [exchanges] [rounds]
//   (the simulator behind COM_N in PORT_DIR, the server at URL in front of
//   the same pseudo-terminal; the local port is closed while the URL runs)
//
// A pty's round trip is tens of microseconds, so the load of a shared machine
// moves it by whole multiples: a ratio of the two round trips says little.
// The two sides are measured in alternating rounds (so load falls on both),
// each figure is the median over all its exchanges, and the ratio given is
// that of the whole exchange as the program makes it, its 30 ms pause
// included: what the user waits for.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "serial/VMComPort.h"

namespace {

constexpr double kPauseUs = 30000;  // the pause before every exchange of the program

void Exchange(TVMComPort &port, int n, std::vector<double> *us, int *fails) {
  for (int i = 0; i < n; ++i) {
    QElapsedTimer t;
    t.start();
    port.Flush();
    port.Write(QByteArray("*IDN?\r\n"));
    const QByteArray reply = port.Read();
    us->push_back(double(t.nsecsElapsed()) / 1000.0);
    if (!reply.endsWith('\r')) ++*fails;
  }
}

// A server may hold the pseudo-terminal a little after its connection ended
// (and take replies meant for us meanwhile), and a new connection negotiates
// first: the round's exchanges count from the first whole reply on.
bool OpenSoon(TVMComPort &port) {
  for (int i = 0; i < 100; ++i) {
    if (port.Open()) {
      std::vector<double> unused;
      for (int k = 0; k < 20; ++k) {
        int fails = 0;
        Exchange(port, 1, &unused, &fails);
        if (fails == 0) return true;
      }
      return false;
    }
    QThread::msleep(20);
  }
  return false;
}

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[size_t(q * double(v.size() - 1))];
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PORT_DIR COM_N URL [exchanges] [rounds]\n", argv[0]);
    return 2;
  }
  qputenv("VM5200_PORT_DIR", argv[1]);
  const int n = argc > 4 ? std::max(1, std::atoi(argv[4])) : 400;
  const int rounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 8;
  TVMComPort port;
  port.setShowErrors(false);
  port.setBaud(115200);
  port.setEndOfResponse("\r");
  port.setResponseTime(1000);

  std::vector<double> local, net;
  int localFails = 0, netFails = 0;
  const int each = std::max(1, n / rounds);
  for (int r = 0; r < rounds; ++r) {
    port.setPortUrl({});
    port.setPort(std::atoi(argv[2]));
    if (!OpenSoon(port)) return std::fprintf(stderr, "local port does not open\n"), 1;
    Exchange(port, each, &local, &localFails);
    port.Close();
    port.setPortUrl(QString::fromLocal8Bit(argv[3]));
    if (!OpenSoon(port)) return std::fprintf(stderr, "%s: %s\n", argv[3], qPrintable(port.LastOpenReason())), 1;
    Exchange(port, each, &net, &netFails);
    port.Close();
  }
  const double l = Quantile(local, 0.5), u = Quantile(net, 0.5);
  std::printf("exchanges: %d each, in %d alternating rounds\n"
              "local pty:  median %.0f us, 90th percentile %.0f us (%d failed)\n"
              "%s: median %.0f us, 90th percentile %.0f us (%d failed)\n"
              "added by the server: %.0f us per exchange\n"
              "exchange ratio (with the 30 ms pause): %.3f\n",
              int(local.size()), rounds, l, Quantile(local, 0.9), localFails, argv[3], u, Quantile(net, 0.9),
              netFails, u - l, (kPauseUs + u) / (kPauseUs + l));
  return 0;
}
