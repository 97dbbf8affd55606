// The instrument without a window: the identity it owns and the status poll's news.
#include <QSignalSpy>
#include <QtTest>

#include "instrument/Instrument.h"
#include "link/InstrumentLink.h"
#include "serial/VMComPort.h"
#include "support/PtyResponder.h"

class InstrumentTest : public QObject {
  Q_OBJECT

  struct Bench {
    vmtest::PortDir dir;
    vmtest::PtyResponder inst;
    TInstrument instrument;
    bool open() {
      if (!dir.addPort(1, inst.slavePath())) return false;
      TVMComPort *port = instrument.ComPort();
      port->setEndOfResponse("\r");
      port->setShowErrors(false);
      port->setResponseTime(300);
      return port->Open();
    }
  };

 private Q_SLOTS:
  // The link keeps no identity of its own: a reply that stops after the
  // model leaves the rest as the instrument knows it.
  void identityQueryStartsFromTheInstruments() {
    Bench b;
    b.inst.reply("*IDN?", "VM,5204,12X4,1.00-1.25");
    QVERIFY(b.open());
    b.instrument.SerialNumber = 77;
    b.instrument.FirmwareVersion = "0.1";
    QSignalSpy changed(&b.instrument, &TInstrument::IdentityChanged);
    b.instrument.ParseIDN();
    QCOMPARE(b.instrument.ModelNumber, QString("5204"));
    QCOMPARE(b.instrument.SerialNumber, 77);
    QCOMPARE(b.instrument.FirmwareVersion, QString("0.1"));
    QCOMPARE(changed.count(), 1);
  }

  // The poll tells what changed as it reads it, and asks for the shot count
  // only while it is on show.
  void statusPollTellsWhatItRead() {
    Bench b;
    b.inst.reply("*SS?", "3");
    b.inst.reply(":PULS0:COUN:COUN?", "4294967301");
    b.inst.reply("*ERS?", "2");
    QVERIFY(b.open());
    QSignalSpy running(&b.instrument, &TInstrument::RunStateChanged);
    QSignalSpy adjustable(&b.instrument, &TInstrument::AdjustableOutputsChanged);
    QSignalSpy shots(&b.instrument, &TInstrument::ShotCountRead);
    QSignalSpy error(&b.instrument, &TInstrument::ErrorReported);
    bool shown = false;
    b.instrument.ShotCountShown = [&] { return shown; };

    QVERIFY(b.instrument.PollStatus());
    QCOMPARE(running.count(), 1);
    QCOMPARE(running[0][0].toBool(), true);
    QCOMPARE(adjustable.count(), 1);
    QCOMPARE(shots.count(), 0);
    QCOMPARE(error.count(), 1);
    QCOMPARE(error[0][0].toInt(), 2);

    shown = true;  // the error is latched: not asked, not told again
    QVERIFY(b.instrument.PollStatus());
    QCOMPARE(shots.count(), 1);
    QCOMPARE(b.instrument.SystemParameters.ShotCount, 5);
    QCOMPARE(error.count(), 1);
    QCOMPARE(adjustable.count(), 1);
  }

  // Each change is told by the one signal that names it: a field under a
  // watch once at its end (none when nothing changed), a script's followed
  // line at once, a readback as one ConfigurationRead whatever else
  // happened in it; the busy model's starts, ends and requests.
  void changesAreToldPrecisely() {
    TInstrument in;
    in.ChannelCount = 4;
    in.Limits = vm::OperatingLimits{};
    QSignalSpy channel(&in, &TInstrument::ChannelChanged);
    QSignalSpy system(&in, &TInstrument::SystemChanged);
    QSignalSpy read(&in, &TInstrument::ConfigurationRead);
    QSignalSpy busy(&in, &TInstrument::BusyChanged);
    {
      const TInstrument::ParameterWatch outer(in);
      {
        const TInstrument::ParameterWatch inner(in);
        in.ChannelParameters[2].Width = 3e-6;
      }
      in.SystemParameters.Period = 2e-3;
      in.SystemParameters.ShotCount = 9;  // a reading: not a setting
      QCOMPARE(channel.count() + system.count(), 0);
    }
    QCOMPARE(channel.count(), 1);
    QCOMPARE(channel[0][0].toInt(), 2);
    QCOMPARE(channel[0][1].value<vm::ChannelSetting>(), vm::ChannelSetting::Width);
    QCOMPARE(system.count(), 1);
    QCOMPARE(system[0][0].value<vm::SystemSetting>(), vm::SystemSetting::Period);
    { const TInstrument::ParameterWatch unchanged(in); }
    QCOMPARE(channel.count() + system.count(), 2);

    QVERIFY(in.FollowScriptLine(":PULS3:DEL 0.00000100000"));
    QCOMPARE(channel.count(), 2);
    QCOMPARE(channel[1][0].toInt(), 3);
    QCOMPARE(channel[1][1].value<vm::ChannelSetting>(), vm::ChannelSetting::Delay);

    {
      const TInstrument::ParameterWatch watch(in);
      in.ChannelParameters[1].Mode = 2;
      in.NoteReadback();
    }
    QCOMPARE(read.count(), 1);
    QCOMPARE(channel.count(), 2);

    {
      auto poll = in.Start(vm::Work::StatusPoll);
      QCOMPARE(busy.count(), 1);
      auto again = in.Start(vm::Work::StatusPoll);  // nested: no news
      QCOMPARE(busy.count(), 1);
    }
    QCOMPARE(busy.count(), 2);
    in.Busy.Request(vm::Work::CalLoad);
    in.Busy.Request(vm::Work::CalLoad);
    QCOMPARE(busy.count(), 3);
    { auto load = in.Start(vm::Work::CalLoad); }  // its end also ends the request
    QCOMPARE(busy.count(), 5);
    QVERIFY(!in.Busy.Requested(vm::Work::CalLoad));

    // A typed setter: the cache, the edit's command queued, its one signal.
    in.SetDelay(2, 1.5e-6);
    QCOMPARE(in.ChannelParameters[2].Delay, 1.5e-6);
    QCOMPARE(in.Tasks.PendingCommands().back().command, std::string(":PULS2:DEL 0.00000150000"));
    QCOMPARE(channel.count(), 3);
    QCOMPARE(channel[2][1].value<vm::ChannelSetting>(), vm::ChannelSetting::Delay);
    in.SetRunning(true);
    QVERIFY(in.SystemRunning);
    QCOMPARE(in.Tasks.PendingCommands().back().command, std::string(":PULS0:STAT ON"));
    QCOMPARE(system.last()[0].value<vm::SystemSetting>(), vm::SystemSetting::Running);
  }
};

QTEST_GUILESS_MAIN(InstrumentTest)
#include "test_instrument.moc"
