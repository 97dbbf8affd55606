// A script's query round trip through the remote-control port against the
// panel's own QueryText round trip, measured in the same run against an
// instrument on a pseudo-terminal. The two alternate in blocks so a change in
// the machine's load falls on both. Prints p50 and p99 of each and the ratio
// (goal: remote p99 at most 1.15 x the QueryText p99).
//
//   build/bench/remote/bench_remote_query [count]     (default 300 of each)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "link/InstrumentLink.h"
#include "main/Main.h"
#include "bench/support/ScriptClient.h"
#include "remote/RemoteControl.h"
#include "serial/VMComPort.h"
#include "bench/support/BenchPort.h"
#include "support/PtyResponder.h"

namespace {

const char kIdn[] = "VM,5204,1234,1.00-1.25";


}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const int count = argc > 1 ? std::max(20, std::atoi(argv[1])) : 300;
  vmtest::PortDir dir;
  vmtest::PtyResponder inst;
  inst.reply("*IDN?", kIdn);
  if (!inst.ok() || !dir.addPort(1, inst.slavePath())) {
    std::fprintf(stderr, "no pseudo-terminal\n");
    return 1;
  }
  QApplication app(argc, argv);
  TMainForm::StartOptions o;
  o.RunFormCreate = false;
  TMainForm form(o);
  if (!OpenBenchPort(form.Instrument.ComPort())) return 1;
  ScriptClient client;
  if (!StartScriptPort(form.Instrument, &form, 25025, &app, client)) return 1;
  std::vector<double> local, viaPort;
  int bad = 0;
  const int block = 25;
  while (int(local.size()) < count) {
    for (int i = 0; i < block; ++i) {
      QElapsedTimer t;
      t.start();
      if (form.Instrument.Link().QueryText("*IDN") != kIdn) ++bad;
      local.push_back(t.nsecsElapsed() / 1e6);
    }
    // The client runs on a thread of its own while the panel's event loop
    // (one thread, as always) serves it.
    std::atomic<bool> done{false};
    std::thread th([&] {
      for (int i = 0; i < block; ++i) {
        QElapsedTimer t;
        t.start();
        if (client.Ask("*IDN?") != kIdn) ++bad;
        viaPort.push_back(t.nsecsElapsed() / 1e6);
      }
      done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done) loop.quit();
    });
    poll.start(1);
    loop.exec();
    th.join();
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
