#pragma once
// The panel as the remote-port benchmarks drive it: the main window (not
// shown) on COM1, an instrument on a pseudo-terminal that answers the
// identity query, and the remote-control port with a script's client
// connected to it.
#include <QApplication>
#include <cstdio>

#include "bench/support/BenchPort.h"
#include "bench/support/ScriptClient.h"
#include "main/Main.h"
#include "support/PtyResponder.h"

struct PtyPanel {
  static constexpr const char *kIdn = "VM,5204,1234,1.00-1.25";

  // The remote port on the first free loopback port from `firstPort`.
  PtyPanel(int &argc, char **argv, int firstPort) : app(argc, argv), form(Options()) {
    inst.reply("*IDN?", kIdn);
    if (!inst.ok() || !dir.addPort(1, inst.slavePath())) {
      std::fprintf(stderr, "no pseudo-terminal\n");
      return;
    }
    ready = OpenBenchPort(form.Instrument.ComPort()) && StartScriptPort(form.Instrument, &form, firstPort, &app, client);
  }

  bool offscreen = (qputenv("QT_QPA_PLATFORM", "offscreen"), true);
  vmtest::PortDir dir;
  vmtest::PtyResponder inst;
  QApplication app;
  TMainForm form;
  ScriptClient client;
  bool ready = false;

 private:
  static TMainForm::StartOptions Options() {
    TMainForm::StartOptions o;
    o.RunFormCreate = false;
    return o;
  }
};
