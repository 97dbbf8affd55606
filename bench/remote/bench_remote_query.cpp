// A script's query round trip through the remote-control port against the
// panel's own QueryText round trip, measured in the same run against an
// instrument on a pseudo-terminal. The two alternate in blocks so a change in
// the machine's load falls on both. Prints p50 and p99 of each and the ratio
// (goal: remote p99 at most 1.15 x the QueryText p99).
//
//   build/bench/remote/bench_remote_query [count]     (default 300 of each)
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/support/PtyPanel.h"
#include "link/InstrumentLink.h"

int main(int argc, char **argv) {
  const int count = argc > 1 ? std::max(20, std::atoi(argv[1])) : 300;
  PtyPanel panel(argc, argv, 25025);
  if (!panel.ready) return 1;
  const QString idn = PtyPanel::kIdn;
  std::vector<double> local, viaPort;
  int bad = 0;
  const int block = 25;
  while (int(local.size()) < count) {
    for (int i = 0; i < block; ++i) {
      QElapsedTimer t;
      t.start();
      if (panel.form.Instrument.Link().QueryText("*IDN") != idn) ++bad;
      local.push_back(t.nsecsElapsed() / 1e6);
    }
    RunClient([&] {
      for (int i = 0; i < block; ++i) {
        QElapsedTimer t;
        t.start();
        if (panel.client.Ask("*IDN?") != PtyPanel::kIdn) ++bad;
        viaPort.push_back(t.nsecsElapsed() / 1e6);
      }
    });
  }
  const double lp50 = At(local, 0.5), lp99 = At(local, 0.99);
  const double rp50 = At(viaPort, 0.5), rp99 = At(viaPort, 0.99);
  std::printf("Query round trip, %d of each (115200 baud, pty; TCP on 127.0.0.1):\n", count);
  std::printf("  QueryText in the panel   p50 %.2f ms   p99 %.2f ms\n", lp50, lp99);
  std::printf("  script via remote port   p50 %.2f ms   p99 %.2f ms\n", rp50, rp99);
  std::printf("  ratio                    p50 %.3f x    p99 %.3f x   (goal p99 <= 1.15 x)\n",
              rp50 / lp50, rp99 / lp99);
  std::printf("  wrong replies %d\n", bad);
  return bad ? 1 : 0;
}
