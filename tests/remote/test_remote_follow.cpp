// The panel following a script's settings through the remote port, against
// the simulated instrument: a setting it knows is shown at once without a
// readback; anything else is read back once the script pauses.
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <cmath>

#include "controls/plussped.h"
#include "main/MainTestUtil.h"
#include "main/SimulatedUnit.h"
#include "remote/RemoteControl.h"

using namespace vmtest;

class TestRemoteFollow : public QObject {
  Q_OBJECT

 private slots:
  void ScanFollowsFieldByFieldWithoutReadback() {
    SimulatedUnit sim;  // four channels
    Bench b("5204");
    sim.Serve(b.inst);
    TMainForm &f = *b.form;
    b.Launch();
    int port = 0;
    {
      QTcpServer probe;
      probe.listen(QHostAddress::LocalHost, 0);
      port = probe.serverPort();
    }
    TRemoteControl rc(f.Instrument, f.Ui.ools1, port);
    QVERIFY(rc.Start());
    QTcpSocket script;
    script.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(script.waitForConnected(3000));
    // True when the instrument took the line.
    const auto ask = [&](const QByteArray &line) {
      script.write(line + "\n");
      for (int i = 0; i < 300 && !script.canReadLine(); ++i) QTest::qWait(10);
      const QByteArray reply = script.readLine().trimmed();
      return !reply.isEmpty() && !reply.startsWith("ERR");
    };
    const int readbacks = b.inst.count("*CFG? 1?");
    for (const char *line :
         {":PULS1:DEL 0.00000100000", ":PULS1:DEL 0.00000125000", ":PULS2:WIDT 0.00000200000",
          ":PULS1:MOD BURS", ":PULS1:BCO 5", ":PULS2:SYNC CHA", ":PULS3:POL INV",
          ":PULS0:PER 0.000200000", ":PULS0:EXT:MOD TRIG", ":PULS0:STAT ON", ":PULS1:DEL?"})
      QVERIFY2(ask(line), line);
    // Shown at once, the enabling that hangs on the mode too; nothing read back.
    QCOMPARE(f.ChDelayAdj[1]->Value(), 1.25e-6);
    QVERIFY(f.ChBurstAdj[1]->isEnabled());
    QTest::qWait(2 * TRemoteControl::kFollowPauseMs);
    QCOMPARE(b.inst.count("*CFG? 1?"), readbacks);
    QCOMPARE(b.inst.count(":PULS1:DEL 0.00000125000"), 1);

    const auto close = [](double a, double b) { return std::abs(a - b) <= 1e-12 * std::abs(b) + 1e-15; };
    const auto agree = [&] {
      const vmsim::Settings s = sim.Settings();
      bool same = f.Instrument.SystemRunning() == sim.Running() &&
                  close(f.Instrument.System().Period, s.period) &&
                  f.Instrument.System().TrigMode == s.trigMode;
      for (int n = 1; n <= 4; ++n) {
        const vm::TChannelParameters &p = f.Instrument.Channels()[size_t(n)];
        const vmsim::ChannelSettings &c = s.ch[size_t(n - 1)];
        same = same && close(p.Delay, c.delay) && close(p.Width, c.width) && p.Mode == c.mode &&
               p.BurstCount == c.burst && p.SyncSource == c.syncSource &&
               p.Polarity == c.polarity;
      }
      return same;
    };
    QVERIFY(agree());

    // A value the panel's rules refuse is the instrument's to judge: read back
    // once the script pauses, and the panel agrees again.
    QVERIFY(ask(":PULS3:DEL 0.00000000010"));
    QTRY_COMPARE(b.inst.count("*CFG? 1?"), readbacks + 1);
    QVERIFY(agree());

    // The script's run of changes is one undo step; its undo gives the
    // instrument back what the script had changed, and the panel agrees.
    QCOMPARE(f.UndoSteps.UndoCount(), size_t(1));
    QCOMPARE(f.UndoSteps.NextUndo()->name, std::string("Script changes"));
    f.UndoClick();
    const vm::TaskQueue &tasks = f.Instrument.Tasks();
    QTRY_VERIFY(!tasks.TasksPending() && !tasks.ReinitRequested() && !f.Instrument.Running(vm::Work::QueueTick));
    QVERIFY(agree());
    const vmsim::Settings s = sim.Settings();
    QCOMPARE(s.ch[0].delay, 0.0);
    QCOMPARE(s.ch[0].mode, 0);
    QCOMPARE(s.period, 0.001);
    QVERIFY(!sim.Running());
  }
};

QTEST_MAIN(TestRemoteFollow)
#include "test_remote_follow.moc"
