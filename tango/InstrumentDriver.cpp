#include "tango/InstrumentDriver.h"

#include <QTimer>

#include "instrument/Instrument.h"
#include "instrument/InstrumentHost.h"
#include "instrument/core/Initialisation.h"

namespace {

constexpr int kRetryMs = 1000;

// No one to ask: the port's troubles are reported and retried, a loss
// makes the device FAULT while the watcher looks for the unit.
class HeadlessHost : public TInstrumentHost {
 public:
  explicit HeadlessHost(TInstrumentDriver &driver) : FDriver(driver) {}
  bool RetryPort(const QString &, const QString &) override { return false; }
  void PortNotice(const QString &text) override { Q_EMIT FDriver.Note(text); }
  QString PickPort(const QStringList &, const QString &) override { return {}; }
  void CommunicationLost() override { FDriver.Lose(QStringLiteral("no reply from the instrument")); }
  void PortLost() override { FDriver.Lose(QStringLiteral("the port is gone")); }

 private:
  TInstrumentDriver &FDriver;
};

}  // namespace

TInstrumentDriver::TInstrumentDriver(TInstrument &instrument, QObject *parent)
    : QObject(parent), FInstrument(instrument) {
  FRetryTimer = new QTimer(this);
  FRetryTimer->setInterval(kRetryMs);
  FRetryTimer->setSingleShot(true);
  connect(FRetryTimer, &QTimer::timeout, this, &TInstrumentDriver::Connect);
  FHost = std::make_unique<HeadlessHost>(*this);
  FInstrument.SetHost(FHost.get());
  FInstrument.SetModalDialogQuery([] { return false; });
  // The count is read whenever the counter runs: a client may watch it.
  FInstrument.SetShotCountShownQuery([this] { return FInstrument.System().CounterEnabled == 1; });
  // Every initialisation (the first one, a Refresh, a recall, the one after
  // the unit's return) is the instrument's; the device's state follows it.
  connect(&FInstrument, &TInstrument::InitialisationStarted, this, [this] { SetState(false, FLost, FProblem); });
  connect(&FInstrument, &TInstrument::InitialisationEnded, this,
          [this](vm::InitOutcome outcome, const QString &error) {
            if (FInstrument.Watching() || FStopped) return;  // lost meanwhile: the watcher takes over
            if (outcome == vm::InitOutcome::Failed) {
              const QString problem = QStringLiteral("Reading the configuration failed: %1").arg(error);
              Q_EMIT Note(problem);
              // Still served: what was read stays, and Refresh reads it all again.
              SetState(true, false, problem);
            } else if (outcome == vm::InitOutcome::Done) {
              SetState(true, false, {});
            }
          });

  // The instrument looks for a lost unit and reads it again once it is back.
  connect(&FInstrument, &TInstrument::InstrumentBack, this, [this](const QString &port) {
    Q_EMIT Note(QStringLiteral("The instrument answers again on %1; reading it").arg(port));
    SetState(false, false, {});
  });
  connect(&FInstrument, &TInstrument::OtherUnitAnswers, this, [this](const QString &model, int serial, const QString &port) {
    const QString problem = QStringLiteral("%1: model %2, serial %3 answers there, not the unit this device serves "
                                           "(model %4, serial %5); it is not taken")
                                .arg(port, model)
                                .arg(serial)
                                .arg(FInstrument.ModelNumber())
                                .arg(FInstrument.SerialNumber());
    Q_EMIT Note(problem);
    SetState(false, true, problem);
    FInstrument.DeclineOffer();
  });
}

TInstrumentDriver::~TInstrumentDriver() {
  Stop();
  FInstrument.SetHost(nullptr);
}

QString TInstrumentDriver::PortLabel() const { return FInstrument.PortLabel(); }

void TInstrumentDriver::Start(const QString &port) {
  FPortSpec = port.trimmed();
  Connect();
}

void TInstrumentDriver::Stop() {
  if (FStopped) return;
  FStopped = true;
  // Stops the instrument's clock and closes its port (the lock goes with it).
  FInstrument.RequestExit();
  FRetryTimer->stop();
}

void TInstrumentDriver::SetState(bool ready, bool lost, const QString &problem) {
  if (FReady == ready && FLost == lost && FProblem == problem) return;
  FReady = ready;
  FLost = lost;
  FProblem = problem;
  Q_EMIT Changed();
}

void TInstrumentDriver::Fail(const QString &problem) {
  if (problem != FProblem) Q_EMIT Note(problem);
  SetState(false, true, problem);
  if (!FStopped) FRetryTimer->start();
}

void TInstrumentDriver::Connect() {
  if (FStopped) return;
  // The instrument opens the port (or finds the unit), identifies it and
  // arms its first initialisation; another unit than the one first read is
  // refused there, before anything is armed.
  if (const auto why = FInstrument.Start(FPortSpec, FUnit)) {
    Fail(*why);
    return;
  }
  if (!FUnit)
    Q_EMIT Note(QStringLiteral("Model %1, serial %2 on %3")
                    .arg(FInstrument.ModelNumber())
                    .arg(FInstrument.SerialNumber())
                    .arg(FInstrument.PortLabel()));
  FUnit = vm::UnitId{FInstrument.ModelNumber().toStdString(), FInstrument.SerialNumber()};
}

void TInstrumentDriver::Lose(const QString &reason) {
  if (FStopped || FInstrument.Watching()) return;
  const QString problem =
      QStringLiteral("%1: %2; looking for model %3, serial %4 once a second")
          .arg(FInstrument.PortLabel(), reason, FInstrument.ModelNumber())
          .arg(FInstrument.SerialNumber());
  Q_EMIT Note(problem);
  FInstrument.LookForReturn();
  SetState(false, true, problem);
}
