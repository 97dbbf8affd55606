#include "tango/server/Server.h"

#include <QCoreApplication>
#include <QLocale>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <vector>

#include "instrument/Instrument.h"
#include "tango/DeviceModel.h"
#include "tango/InstrumentDriver.h"
#include "tango/server/PulseGenerator.h"

namespace vm::tg {

int RunServer(int argc, char **argv) {
  // Tango's own signal thread waits for these: no other thread may take
  // them (the default action would end the process with the port locked).
  sigset_t ends;
  sigemptyset(&ends);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ends, s);
  pthread_sigmask(SIG_BLOCK, &ends, nullptr);

  // Tango reads the command line for itself.
  std::vector<char *> tangoArgs(argv, argv + argc);
  tangoArgs.push_back(nullptr);
  int tangoArgc = argc;

  QCoreApplication app(argc, argv);
  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_NUMERIC, "C");

  TInstrument instrument;
  TInstrumentDriver driver(instrument);
  TDeviceModel model(instrument, driver);
  QObject::connect(&driver, &TInstrumentDriver::Note, &app,
                   [](const QString &line) { std::cout << "VM5200_TANGO: " << line.toStdString() << std::endl; });
  ServeModel(&model);

  int status = 0;
  std::thread server([&] {
    omni_thread::ensure_self self;
    try {
      Tango::Util *tg = Tango::Util::init(tangoArgc, tangoArgs.data());
      tg->server_init(false);
      std::cout << "Ready to accept request" << std::endl;
      tg->server_run();
    } catch (const std::bad_alloc &) {
      std::cerr << "VM5200_TANGO: out of memory" << std::endl;
      status = 1;
    } catch (const CORBA::Exception &e) {
      Tango::Except::print_exception(e);
      std::cerr << "VM5200_TANGO: the server ends (see the error above)" << std::endl;
      status = 1;
    }
    model.Close();
    // Tango's side has ended (a signal, the admin device's Kill, a failed
    // start): the Qt side ends with it.
    // Stopping the driver first also ends a reply wait under way (it
    // dispatches events): the loop does not sit out a reply time.
    QMetaObject::invokeMethod(
        &app,
        [&app, &driver, &status] {
          driver.Stop();
          app.exit(status);
        },
        Qt::QueuedConnection);
  });
  const int code = app.exec();
  driver.Stop();  // the port closed, its lock removed
  server.join();
  try {
    if (code == 0) Tango::Util::instance(false)->server_cleanup();
  } catch (...) {
  }
  return code;
}

}  // namespace vm::tg
