// The scan tool's pace against VM5200_SIM on a pseudo-terminal: a scan of N
// steps at a dwell of d takes at least N * (d + one exchange). One exchange
// is measured in the same run (the median of 20 commands through the queue,
// as a scan's step goes); then Tools > "Scan…" steps channel A's delay N
// times at d = 0.1 s and 0.5 s, from the Start click to the scan's end.
//
//   bench_scan [steps=20] [--without-polls]
//
// With --without-polls the status timer is stopped, which shows what the
// polls falling inside the dwells cost.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "instrument/Instrument.h"
#include "main/Main.h"
#include "main/ScanTool.h"
#include "serial/VMComPort.h"
#include "ui/Dialogs.h"
#include "bench/support/PanelBench.h"

namespace {

using bench::WaitFor;

// Seconds from queueing a command to its reply, the median of `n`.
double OneExchange(TInstrument &instrument, int n) {
  std::vector<double> s;
  uint64_t waiting = 0;
  QElapsedTimer t;
  QObject context;
  // Timed where the reply arrives, not where the wait next looks.
  QObject::connect(&instrument, &TInstrument::CommandAnswered, &context,
                   [&](uint64_t ticket, const QString &) {
                     if (ticket != waiting) return;
                     waiting = 0;
                     s.push_back(double(t.nsecsElapsed()) * 1e-9);
                   });
  for (int i = 0; i < n; ++i) {
    t.start();
    waiting = instrument.QueueAnsweredCommand(QStringLiteral(":PULS1:DEL 0.00000000000"));
    if (!WaitFor([&] { return waiting == 0; }, 10000)) return -1;
    WaitFor([] { return false; }, 20);
  }
  std::sort(s.begin(), s.end());
  return s[s.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int steps = 20;
  bool polls = true;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--without-polls")
      polls = false;
    else
      steps = std::max(2, atoi(argv[i]));
  }

  QTemporaryDir dir;
  const QString ports = dir.path() + "/ports";
  QProcess sim;
  if (!bench::StartSimulator(sim, QStringLiteral(VM_SIM_EXE), ports)) return 2;

  int rc = 0;
  {
    TMainForm w;
    if (!bench::StartedUp(w, polls)) return 2;
    const double exchange = OneExchange(w.Instrument, 20);
    if (exchange <= 0) {
      std::fprintf(stderr, "a command was not answered\n");
      return 2;
    }
    std::printf("one exchange (median of 20): %.1f ms\n", exchange * 1000);
    w.ScanClick();
    forms::TScanControls &ui = w.ScanTool->Ui;
    ui.Channel->setCurrentIndex(1);
    ui.Setting->setCurrentIndex(0);  // Ch A delay
    ui.Folder->setText(dir.path());
    ui.Start->setText("0.000001");
    ui.Step->setText("0.000000001");
    for (const double dwell : {0.1, 0.5}) {
      ui.Stop->setText(QString::number(1e-6 + (steps - 1) * 1e-9, 'g', 15));
      ui.Dwell->setText(QString::number(dwell));
      QElapsedTimer t;
      t.start();
      // The time between two replies: a step's dwell and its exchange.
      std::vector<double> at;
      QObject context;
      QObject::connect(
          &w.Instrument, &TInstrument::CommandAnswered, &context,
          [&](uint64_t, const QString &) { at.push_back(double(t.nsecsElapsed()) * 1e-6); });
      // The end is timed where the scan ends, not where the wait next looks.
      double took = -1;
      const auto ended = w.ScanTool->Ended;
      w.ScanTool->Ended = [&, ended](const QString &name) {
        took = double(t.nsecsElapsed()) * 1e-9;
        if (ended) ended(name);
      };
      ui.StartBtn->click();
      const bool done = WaitFor([&] { return took >= 0; }, int(steps * (dwell + 1) * 1000));
      w.ScanTool->Ended = ended;
      if (!done) {
        std::fprintf(stderr, "the scan did not end\n");
        rc = 1;
        break;
      }
      double slowest = 0;
      for (size_t k = 1; k < at.size(); ++k) slowest = std::max(slowest, at[k] - at[k - 1]);
      const double floor = steps * (dwell + exchange);
      std::printf(
          "scan of %d steps at dwell %.1f s: %.3f s, floor N*(d + one exchange) %.3f s, "
          "ratio %.3f (goal <= 1.03); slowest step %.1f ms\n",
          steps, dwell, took, floor, took / floor, slowest);
    }
    w.ExitApp();
  }
  sim.terminate();
  sim.waitForFinished(5000);
  return rc;
}
