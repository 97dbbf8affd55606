// What a long-running script costs the panel's memory: queries through the
// remote-control port against an instrument on a pseudo-terminal, each echoed
// with its reply in the command terminal. Prints the program's resident size
// (RSS) before and after, and the terminal's line count.
//
//   build/bench/remote/bench_remote_terminal [count]     (default 20000 queries)
#include <QApplication>
#include <QEventLoop>
#include <QTextEdit>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bench/support/BenchPort.h"
#include "bench/support/ScriptClient.h"
#include "main/Main.h"
#include "support/PtyResponder.h"

namespace {

const char kIdn[] = "VM,5204,1234,1.00-1.25";

long RssKiB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Asks `n` queries from a thread of its own while the panel's event loop
// serves them; the number of wrong replies.
int Ask(ScriptClient &client, int n) {
  std::atomic<int> bad{0};
  std::atomic<bool> done{false};
  std::thread th([&] {
    for (int i = 0; i < n; ++i)
      if (client.Ask("*IDN?") != kIdn) ++bad;
    done = true;
  });
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done) loop.quit();
  });
  poll.start(10);
  loop.exec();
  th.join();
  return bad;
}

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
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
  if (!OpenBenchPort(form.ComPort)) return 1;
  ScriptClient client;
  if (!StartScriptPort(form.Instrument, &form, 25125, &app, client)) return 1;
  // A first few hundred, so what every run allocates once is in the "before".
  int bad = Ask(client, 200);
  const long before = RssKiB();
  bad += Ask(client, count);
  const long after = RssKiB();
  std::printf("%d queries through the remote port (115200 baud, pty; TCP on 127.0.0.1):\n", count);
  std::printf("  RSS before %ld KiB, after %ld KiB: %+ld KiB (%.3f KiB a query)\n", before, after,
              after - before, double(after - before) / count);
  std::printf("  terminal lines %d\n", form.ResponseList ? form.ResponseList->document()->blockCount() : -1);
  std::printf("  wrong replies %d\n", bad);
  return bad ? 1 : 0;
}
