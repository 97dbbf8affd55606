// The instrument without a window: the identity it owns, the status poll's
// news, the watcher's choice of the unit it takes back, and a whole run
// against the simulated unit on its own clock.
#include <QTimer>
#include <QSignalSpy>
#include <QtTest>
#include <mutex>

#include "instrument/Instrument.h"
#include "instrument/InstrumentHost.h"
#include "instrument/ReturnWatcher.h"
#include "link/InstrumentLink.h"
#include "serial/VMComPort.h"
#include "sim/engine/Instrument.h"
#include "support/PtyResponder.h"

namespace {

// A host without windows: nothing is asked of a user. A lost port has the
// instrument look for the unit; its return is read back, then what was held
// is sent.
class HeadlessHost : public TInstrumentHost, public vm::ConfigurationSink {
 public:
  explicit HeadlessHost(TInstrument &in) : in_(in) {
    in.SetHost(this);
    in.SetConfigurationSink(this);
  }
  ~HeadlessHost() override {
    in_.SetHost(nullptr);
    in_.SetConfigurationSink(nullptr);
  }
  bool RetryPort(const QString &, const QString &) override { return false; }
  void PortNotice(const QString &) override {}
  QString PickPort(const QStringList &, const QString &) override { return {}; }
  void CommunicationLost() override { ++lost; }
  void PortLost() override {
    ++lost;
    if (!in_.Watching()) in_.LookForReturn();
  }
  bool BeforeChannels() override { return in_.AdjustableOutputs(); }
  int lost = 0;

 private:
  TInstrument &in_;
};

}  // namespace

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
    vm::InstrumentIdentity known;
    known.SerialNumber = 77;
    known.FirmwareVersion = "0.1";
    b.instrument.SetIdentity(known);
    QSignalSpy changed(&b.instrument, &TInstrument::IdentityChanged);
    b.instrument.ParseIDN();
    QCOMPARE(b.instrument.ModelNumber(), QString("5204"));
    QCOMPARE(b.instrument.SerialNumber(), 77);
    QCOMPARE(b.instrument.FirmwareVersion(), QString("0.1"));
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
    QSignalSpy system(&b.instrument, &TInstrument::SystemChanged);
    QSignalSpy adjustable(&b.instrument, &TInstrument::AdjustableOutputsChanged);
    QSignalSpy shots(&b.instrument, &TInstrument::ShotCountRead);
    QSignalSpy error(&b.instrument, &TInstrument::ErrorReported);
    bool shown = false;
    b.instrument.SetShotCountShownQuery([&] { return shown; });

    b.instrument.UpdateStatus();
    QCOMPARE(running.count(), 1);
    QCOMPARE(running[0][0].toBool(), true);
    QCOMPARE(system.count(), 1);
    QCOMPARE(system[0][0].value<vm::SystemSetting>(), vm::SystemSetting::Running);
    QCOMPARE(adjustable.count(), 1);
    QCOMPARE(shots.count(), 0);
    QCOMPARE(error.count(), 1);
    QCOMPARE(error[0][0].toInt(), 2);

    shown = true;  // the error is latched: not asked, not told again
    b.instrument.UpdateStatus();
    QCOMPARE(shots.count(), 1);
    QCOMPARE(b.instrument.System().ShotCount, 5);
    QCOMPARE(error.count(), 1);
    QCOMPARE(adjustable.count(), 1);
    QCOMPARE(system.count(), 1);  // still running: no news
  }

  // Each change is told at once by the one signal that names it: a setter
  // (not when the value stays), a script's followed line; the shot count is
  // a reading, not a setting. And the busy model's starts, ends and requests.
  void changesAreToldPrecisely() {
    TInstrument in;
    in.SetChannelCount(4);
    QSignalSpy channel(&in, &TInstrument::ChannelChanged);
    QSignalSpy system(&in, &TInstrument::SystemChanged);
    QSignalSpy busy(&in, &TInstrument::BusyChanged);
    in.SetWidth(2, 3e-6);
    QCOMPARE(channel.count(), 1);
    QCOMPARE(channel[0][0].toInt(), 2);
    QCOMPARE(channel[0][1].value<vm::ChannelSetting>(), vm::ChannelSetting::Width);
    in.SetPeriod(2e-3);
    in.SetPeriod(2e-3);
    in.ClearShotCount();
    QCOMPARE(system.count(), 1);
    QCOMPARE(system[0][0].value<vm::SystemSetting>(), vm::SystemSetting::Period);
    QCOMPARE(channel.count(), 1);

    QVERIFY(in.FollowScriptLine(":PULS3:DEL 0.00000100000"));
    QCOMPARE(channel.count(), 2);
    QCOMPARE(channel[1][0].toInt(), 3);
    QCOMPARE(channel[1][1].value<vm::ChannelSetting>(), vm::ChannelSetting::Delay);

    {
      auto poll = in.Start(vm::Work::StatusPoll);
      QCOMPARE(busy.count(), 1);
      auto again = in.Start(vm::Work::StatusPoll);  // nested: no news
      QCOMPARE(busy.count(), 1);
      // Deferred behind the poll, a calibration load stays requested: news once.
      QVERIFY(!in.Begin(vm::Work::CalLoad));
      QVERIFY(!in.Begin(vm::Work::CalLoad));
      QCOMPARE(busy.count(), 2);
    }
    QCOMPARE(busy.count(), 3);
    QVERIFY(in.CalLoadPending());
    { auto load = in.Start(vm::Work::CalLoad); }  // its end also ends the request
    QCOMPARE(busy.count(), 5);
    QVERIFY(!in.CalLoadPending());

    // A typed setter: the cache, the edit's command queued, its one signal.
    in.SetDelay(2, 1.5e-6);
    QCOMPARE(in.Channel(2).Delay, 1.5e-6);
    QCOMPARE(in.Tasks().PendingCommands().back().command, std::string(":PULS2:DEL 0.00000150000"));
    QCOMPARE(channel.count(), 3);
    QCOMPARE(channel[2][1].value<vm::ChannelSetting>(), vm::ChannelSetting::Delay);
    in.SetRunning(true);
    QVERIFY(in.SystemRunning());
    QCOMPARE(in.Tasks().PendingCommands().back().command, std::string(":PULS0:STAT ON"));
    QCOMPARE(system.last()[0].value<vm::SystemSetting>(), vm::SystemSetting::Running);
  }

  // The watcher takes back only the unit that went away (model and serial
  // number); another one answering on its port is only told of.
  void watcherTakesBackOnlyTheSameUnit() {
    Bench b;
    QVERIFY(b.open());
    b.instrument.SetIdentity({"VM", "5208", 1234, "1.00", "1.25"});
    TReturnWatcher watcher(b.instrument);
    QSignalSpy back(&watcher, &TReturnWatcher::Returned);
    QSignalSpy other(&watcher, &TReturnWatcher::OtherUnit);
    watcher.Start();
    for (const char *idn : {"VM,5208,999,1.00-1.25", "VM,5204,1234,1.00-1.25"}) {
      b.inst.reply("*IDN?", idn);
      watcher.Look();
    }
    QCOMPARE(back.count(), 0);
    QCOMPARE(other.count(), 2);
    QVERIFY(!b.instrument.ComPort()->Opened());
    b.inst.reply("*IDN?", "VM,5208,1234,1.00-1.25");
    watcher.Look();
    QCOMPARE(back.count(), 1);
    QVERIFY(b.instrument.ComPort()->Opened());
  }

  // No window: discovery, identity, readback, then an edit, a script's line
  // and the poll go out on the instrument's own clock; the port vanishes and
  // the same unit returns, read back before the edit made meanwhile.
  void runsWithoutAWindow() {
    vmtest::PortDir dir;
    vmtest::PtyResponder port;
    vmsim::InstrumentConfig config;
    config.identity.model = "5204";
    vmsim::Instrument unit(config);
    std::mutex m;
    std::vector<std::string> lines;
    port.handler([&](const std::string &line, int) -> std::optional<std::string> {
      std::lock_guard<std::mutex> g(m);
      lines.push_back(line);
      return unit.HandleLine(line, 0);
    });
    // Where `line` went out first from `from` on; past the end when it did not.
    const auto seen = [&](const std::string &line, size_t from = 0) {
      std::lock_guard<std::mutex> g(m);
      return int(std::find(lines.begin() + qsizetype(from), lines.end(), line) - lines.begin());
    };
    const auto count = [&] {
      std::lock_guard<std::mutex> g(m);
      return int(lines.size());
    };
    QVERIFY(dir.addPort(2, port.slavePath()));
    TInstrument in;
    HeadlessHost host(in);

    std::vector<vm::InitOutcome> ended;
    connect(&in, &TInstrument::InitialisationEnded, this,
            [&](vm::InitOutcome outcome) { ended.push_back(outcome); });
    QVERIFY(in.Start(TInstrument::StartMode::Discover));
    QCOMPARE(in.ModelNumber(), QString("5204"));
    in.ComPort()->setResponseTime(300);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), size_t(1), 3000);  // the launch, half a second on
    QCOMPARE(ended[0], vm::InitOutcome::Done);
    QVERIFY(in.SettingsList().size() > 1 && in.findChild<QTimer *>("StatusTimer")->isActive());

    QSignalSpy answered(&in, &TInstrument::RemoteLineAnswered);
    in.SetDelay(1, 2.5e-6);
    in.QueueRemoteLine(":PULS2:WIDT 0.00000300000", 7);
    in.StartPolling();
    QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, 5000);
    QCOMPARE(answered[0][0].value<uint64_t>(), uint64_t(7));
    QTRY_VERIFY_WITH_TIMEOUT(seen("*SS?") < count(), 3000);
    {
      std::lock_guard<std::mutex> g(m);
      QCOMPARE(unit.settings().ch[0].delay, 2.5e-6);
      QCOMPARE(unit.settings().ch[1].width, 3e-6);
    }

    // The port vanishes: the poll finds it gone, the edit is held.
    in.ComPort()->Close();
    dir.removePort(2);
    QTRY_VERIFY_WITH_TIMEOUT(host.lost == 1 && in.Away(), 3000);
    in.SetDelay(1, 4e-6);
    QCOMPARE(in.HeldEdits(), 1);
    const size_t before = size_t(count());
    QVERIFY(dir.addPort(2, port.slavePath()));
    const std::string edit = ":PULS1:DEL 0.00000400000";
    QTRY_VERIFY_WITH_TIMEOUT(seen(edit) < count(), 10000);
    QVERIFY(!in.Away() && in.HeldEdits() == 0 && in.findChild<QTimer *>("StatusTimer")->isActive());
    QVERIFY(seen("*CFG? 1?", before) < seen(edit));
    std::lock_guard<std::mutex> g(m);
    QCOMPARE(unit.settings().ch[0].delay, 4e-6);
  }
};

QTEST_GUILESS_MAIN(InstrumentTest)
#include "test_instrument.moc"
