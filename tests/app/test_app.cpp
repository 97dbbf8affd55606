// Start-up, restart and exit of the program, and its version texts.
#include <QTimer>
#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QtTest>
#include <clocale>
#include <cstdio>

#include "ui/Restart.h"
#include "controls/rpVersionInfo.h"
#include "ui/MessageInfo.h"
#include "link/LinkTestUtil.h"
#include "service/Service.h"
#include "instrument/Instrument.h"

using namespace vmtest;

class AppTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A restart has to close the instrument's port and wait at least half a second before it starts
  // the new copy. The logging switch must not be handed on to the new copy, and logging must be
  // off afterwards.
  void restartClosesThePortWellBeforeTheNewCopy() {
    PortDir dir;
    PtyResponder inst;
    QVERIFY(dir.addPort(2, inst.slavePath()));
    ScratchCwd cwd;
    auto f = ConnectedForm(2);
    QVERIFY(f->Instrument.ComPort()->Opened());
    f->ToggleLoggingState();
    QElapsedTimer clock;
    QString program;
    QStringList args{"unset"};
    qint64 launchedAt = -1;
    bool portOpenAtLaunch = true;
    // The hook stands in for the real process launch. It records the program, its arguments, the
    // time and whether the port was still open at that moment, and returning true reports the
    // launch as done. The previous hook is put back right after trigger(), so the launch has to
    // happen inside that call, while the captured locals are still alive.
    auto old = vm::SetLaunchHook([&](const QString &p, const QStringList &a) {
      program = p;
      args = a;
      launchedAt = clock.elapsed();
      portOpenAtLaunch = f->Instrument.ComPort()->Opened();
      return true;
    });
    // The clock starts just before the menu action, so launchedAt measures the delay from the
    // restart request to the launch.
    clock.start();
    f->R1->trigger();
    vm::SetLaunchHook(old);
    QCOMPARE(program, QCoreApplication::applicationFilePath());
    QVERIFY(args.isEmpty());  // the log switch is not passed on
    QVERIFY(!portOpenAtLaunch);
    QVERIFY(launchedAt >= 500);
    QVERIFY(f->Instrument.ExitRequested() && f->RestartRequested);
    QVERIFY(!f->LoggingEnabled);
  }

  void exitMenuAndClosingTheWindowEndAlike() {
    PortDir dir;
    PtyResponder inst;
    QVERIFY(dir.addPort(2, inst.slavePath()));
    // The loop runs twice. In the first pass viaClose is 0 and the form is ended through the Exit
    // menu; in the second, through a close event. Each pass starts with logging on, polling
    // running and a queue service scheduled, so both routes must stop the same timers and close
    // the same port and log.
    for (int viaClose = 0; viaClose < 2; ++viaClose) {
      ScratchCwd cwd;
      auto f = ConnectedForm(2);
      f->ToggleLoggingState();
      f->Instrument.StartPolling();
      f->Instrument.ServeQueueSoon();
      if (viaClose) {
        QCloseEvent ev;
        // sendEvent delivers the event at once, so isAccepted() already shows whether the form let
        // its window close.
        QCoreApplication::sendEvent(f.get(), &ev);
        QVERIFY(ev.isAccepted());
      } else {
        f->Exit1->trigger();
      }
      QVERIFY(f->Instrument.ExitRequested());
      QVERIFY(!f->Instrument.findChild<QTimer *>("StatusTimer")->isActive() && !f->Instrument.findChild<QTimer *>("TaskTimer")->isActive());
      QVERIFY(!f->Instrument.ComPort()->Opened() && !f->Instrument.ComPort()->AllowEvents() && !f->Instrument.ComPort()->ShowErrors());
      QVERIFY(!f->LoggingEnabled && !f->LogFile.IsOpen());
      QVERIFY(!f->EnableLoggingMenu->isChecked());
      // A second request (close after Exit) changes nothing.
      f->ExitApp();
      QVERIFY(!f->Instrument.ComPort()->Opened());
    }
  }

  void numberFormatIsFixedWhateverTheLocale() {
    // The default is set to German for Qt and, if installed, for the C library. Building the form
    // must put both back to C number rules: a point as the decimal separator and no grouping.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const bool glibcGerman = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // This check proves the German default really took effect, so the later "1234.5" can only come
    // from the form resetting it.
    QCOMPARE(QLocale().toString(1234.5), QString("1.234,5"));
    PortDir dir;
    Boxes boxes;
    TMainForm::StartOptions o;
    o.Switches.demo = true;
    TMainForm f(o);
    QCOMPARE(QLocale().toString(1234.5), QString("1234.5"));
    QCOMPARE(QLocale().toDouble("2.5"), 2.5);
    char buf[32];
    // snprintf follows the C library's LC_NUMERIC setting. "2.50" therefore shows the form reset
    // it to "C". Without de_DE installed this check passes anyway, which is why the qInfo note is
    // printed.
    std::snprintf(buf, sizeof buf, "%.2f", 2.5);
    QCOMPARE(QByteArray(buf), QByteArray("2.50"));
    if (!glibcGerman) qInfo("de_DE not installed for the C library; Qt side checked only");
  }

  void windowsAndVersionTexts() {
    TMessageForm m;
    QCOMPARE(m.windowTitle(), QString("Initializing"));
    QCOMPARE(m.findChild<QLabel *>("MessageLabel"), m.MessageLabel);
    QCOMPARE(m.MessageLabel->text(), QString("Loading. Please wait..."));
    QVERIFY(!m.isEnabled());
    TInstrument instrument;
    TServiceForm s(instrument);
    QCOMPARE(s.windowTitle(), QString("Service"));
    QVERIFY(s.isHidden());

    TrpVersionInfo v;
    QCOMPARE(v.FileVersion(), QString("0.0.4.0"));
    QCOMPARE(v.ProductVersion(), QString("1.0.0.0"));
    QCOMPARE(v.FileDescription(), QString("5200/3200 Series GUI"));
    QCOMPARE(v.Comments(), QString());
    QCOMPARE(TrpVersionInfo::KeyName(vtLegalTradeMark), QString("LegalTradeMark"));
    // Every entry is reachable as a property by its key.
    for (int t = vtCompanyName; t <= vtComments; ++t)
      QVERIFY(v.property(TrpVersionInfo::KeyName(TVersionType(t)).toLatin1()).isValid());
  }
};

// QTEST_MAIN creates the application object and runs each private slot in turn.
QTEST_MAIN(AppTest)
#include "test_app.moc"
