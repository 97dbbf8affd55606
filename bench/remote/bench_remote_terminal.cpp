// What a long-running script costs the panel's memory: queries through the
// remote-control port against an instrument on a pseudo-terminal, each echoed
// with its reply in the command terminal. Prints the program's resident size
// (RSS) before and after, and the terminal's line count.
//
//   build/bench/remote/bench_remote_terminal [count]     (default 20000 queries)
#include <QTextEdit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/support/PtyPanel.h"

namespace {

long RssKiB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Asks `n` queries through the port; the number of wrong replies.
int Ask(ScriptClient &client, int n) {
  int bad = 0;
  RunClient([&] {
    for (int i = 0; i < n; ++i)
      if (client.Ask("*IDN?") != PtyPanel::kIdn) ++bad;
  }, 10);
  return bad;
}

}  // namespace

int main(int argc, char **argv) {
  const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
  PtyPanel panel(argc, argv, 25125);
  if (!panel.ready) return 1;
  ScriptClient &client = panel.client;
  // A first few hundred, so what every run allocates once is in the "before".
  int bad = Ask(client, 200);
  const long before = RssKiB();
  bad += Ask(client, count / 2);
  const long half = RssKiB();
  bad += Ask(client, count - count / 2);
  const long after = RssKiB();
  std::printf("%d queries through the remote port (115200 baud, pty; TCP on 127.0.0.1):\n", count);
  std::printf("  RSS before %ld KiB, after half %ld KiB, after all %ld KiB: %+ld KiB (%.3f KiB a query);"
              " second half %+ld KiB\n",
              before, half, after, after - before, double(after - before) / count, after - half);
  std::printf("  terminal lines %d\n", panel.form.ResponseList ? panel.form.ResponseList->document()->blockCount() : -1);
  std::printf("  wrong replies %d\n", bad);
  return bad ? 1 : 0;
}
