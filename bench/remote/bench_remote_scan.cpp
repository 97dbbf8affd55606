// A script's delay scan through the remote-control port against the simulated
// instrument on a pseudo-terminal, as a measurement script runs it: set
// ":PULS1:DEL x", wait for the reply, pause (the dwell), next step. For each
// dwell prints the total time against its floor, steps x (dwell + one
// exchange's round trip, measured in the same run as the p50 of a query
// through the port), and the serial lines per step the scan cost (the status
// poll's lines, which run on their own clock, are counted apart). Without a
// pause the scan cannot hide the status poll, which must run every second:
// its exchanges inside the scan are printed, and a second ratio counts them
// into the floor.
// Goal: at most 1.05 x the floor at every dwell, at most 2 lines per step.
//
//   build/bench/remote/bench_remote_scan [steps]     (default 40)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ui/MessageInfo.h"
#include "link/LinkTestUtil.h"
#include "bench/support/ScriptClient.h"
#include "remote/RemoteControl.h"
#include "sim/engine/Instrument.h"

namespace {


// The simulated instrument behind the pty, counting what it receives.
struct Simulated {
  std::mutex m;
  vmsim::Instrument sim;
  int scanLines = 0;
  int pollLines = 0;
  static bool PollLine(const std::string &l) {
    return l == "*SS?" || l == "*ERS?" || l == ":PULS0:COUN:COUN?";
  }
  std::optional<std::string> Handle(const std::string &line) {
    std::lock_guard<std::mutex> g(m);
    (PollLine(line) ? pollLines : scanLines)++;
    return sim.HandleLine(line, 0);
  }
  void Reset() {
    std::lock_guard<std::mutex> g(m);
    scanLines = pollLines = 0;
  }
};


}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const int steps = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
  vmtest::PortDir dir;
  Simulated inst;
  vmtest::PtyResponder pty;
  pty.handler([&](const std::string &line, int) { return inst.Handle(line); });
  if (!pty.ok() || !dir.addPort(3, pty.slavePath())) {
    std::fprintf(stderr, "no pseudo-terminal\n");
    return 1;
  }
  QApplication app(argc, argv);
  vmtest::Boxes boxes;
  TMessageForm messageForm;
  auto form = vmtest::ConnectedForm(3, 3000);
  form->SetMessageForm(&messageForm);
  vm::InstrumentIdentity id = form->Instrument.Identity();
  id.CompanyBadge = "VM";
  id.ModelNumber = "5204";
  form->Instrument.SetIdentity(id);
  form->Instrument.Launch();

  ScriptClient client;
  if (!StartScriptPort(form->Instrument, form.get(), 25125, &app, client)) return 1;

  // One exchange's round trip: a query through the port, which never makes
  // the panel read anything back.
  std::vector<double> rtt;
  RunClient([&] {
    for (int i = 0; i < 30; ++i) {
      QElapsedTimer t;
      t.start();
      client.Ask(":PULS1:DEL?");
      rtt.push_back(t.nsecsElapsed() / 1e9);
    }
  });
  const double exchange = At(rtt, 0.5);

  std::printf("Delay scan through the remote port, %d steps (115200 baud, pty; simulator)\n", steps);
  std::printf("  one exchange (p50 of 30 queries): %.2f ms\n", exchange * 1e3);
  int bad = 0;
  for (const double dwell : {0.0, 0.25, 1.0}) {
    // Let a follow-up of the previous run end before this one starts.
    QEventLoop settle;
    QTimer::singleShot(800, &settle, &QEventLoop::quit);
    settle.exec();
    inst.Reset();
    std::vector<double> latency;
    double total = 0;
    RunClient([&] {
      QElapsedTimer all;
      all.start();
      for (int i = 0; i < steps; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, ":PULS1:DEL %.11f", (i + 1) * 1e-6 + dwell * 1e-3);
        QElapsedTimer t;
        t.start();
        if (client.Ask(line) != "OK") ++bad;
        latency.push_back(t.nsecsElapsed() / 1e6);
        if (dwell > 0) std::this_thread::sleep_for(std::chrono::duration<double>(dwell));
      }
      total = all.nsecsElapsed() / 1e9;
    });
    int scanLines = 0, pollLines = 0;
    {
      std::lock_guard<std::mutex> g(inst.m);
      scanLines = inst.scanLines;
      pollLines = inst.pollLines;
    }
    const double floor = steps * (dwell + exchange);
    const double withPoll = floor + pollLines * exchange;
    std::printf("  dwell %.2f s: total %.3f s  floor %.3f s  ratio %.3f x (%.3f x with the poll's "
                "%d exchanges in the floor)   step p50 %.1f ms  p99 %.1f ms   serial lines/step "
                "%.2f (+ status poll %.2f)\n",
                dwell, total, floor, total / floor, total / withPoll, pollLines, At(latency, 0.5),
                At(latency, 0.99), double(scanLines) / steps, double(pollLines) / steps);
  }
  std::printf("  goal: ratio <= 1.05 x at every dwell, at most 2 serial lines per step\n");
  if (bad) std::printf("  replies other than OK: %d\n", bad);
  return bad ? 1 : 0;
}
