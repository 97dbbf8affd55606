#pragma once
// What the benchmarks that drive the main window against the simulator share:
// the simulator started on a port directory of its own, the window's
// messages printed rather than shown, and the wait for a finished start-up.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "instrument/Instrument.h"
#include "main/Main.h"
#include "serial/VMComPort.h"
#include "ui/Dialogs.h"

namespace bench {

// Runs the event loop until `done` holds or `ms` have passed. The loop sleeps
// between events; a 1 ms timer wakes it to look at `done` (a file that grows,
// a flag a slot set), so what a benchmark times is the program's own event
// loop, not a loop of ours spinning beside it. `done` is asked until it first
// holds, never after (it may consume what it found).
inline bool WaitFor(const std::function<bool()> &done, int ms) {
  if (done()) return true;
  bool met = false;
  QEventLoop loop;
  QTimer look, deadline;
  look.setTimerType(Qt::PreciseTimer);
  deadline.setSingleShot(true);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (!met && done()) {
      met = true;
      loop.quit();
    }
  });
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  look.start(1);
  deadline.start(ms);
  loop.exec();
  return met || done();
}

// Starts the simulated 5208 as COM1 of `ports` (VM5200_PORT_DIR is set to
// it) with `extra` arguments; message boxes are printed and answered No.
inline bool StartSimulator(QProcess &sim, const QString &exe, const QString &ports,
                           const QStringList &extra = {}) {
  sim.start(exe, QStringList{"--port-dir", ports, "--port", "1", "--model", "5208"} + extra);
  if (!sim.waitForStarted(5000) ||
      !WaitFor([&] { return QFile::exists(ports + "/COM1"); }, 10000)) {
    std::fprintf(stderr, "the simulator did not start\n");
    return false;
  }
  qputenv("VM5200_PORT_DIR", ports.toLocal8Bit());
  vm::SetMessageHook([](const vm::MessageRequest &r) {
    std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
    return QMessageBox::No;
  });
  return true;
}

// The window found the instrument, read it and polls; with `polls` false the
// status poll is stopped once it is idle.
inline bool StartedUp(TMainForm &w, bool polls) {
  if (w.Instrument.ExitRequested()) {
    std::fprintf(stderr, "the program did not find the simulator\n");
    return false;
  }
  const bool ready = WaitFor(
      [&] {
        return w.ChannelTabsCreated && w.Instrument.findChild<QTimer *>("StatusTimer")->isActive() && !w.Instrument.ComPort()->InUse() &&
               w.Instrument.Tasks().PendingCommands().empty();
      },
      60000);
  if (!ready) {
    std::fprintf(stderr, "the program did not finish its start-up\n");
    return false;
  }
  if (!polls) {
    w.Instrument.StopPolling();
    WaitFor([&] { return !w.Instrument.Running(vm::Work::StatusPoll) && !w.Instrument.ComPort()->InUse(); }, 5000);
  }
  return true;
}

}  // namespace bench
