#include "tango/InstrumentDriver.h"

#include <QFileInfo>
#include <QTimer>
#include <cstring>

#include "instrument/Instrument.h"
#include "instrument/ReturnWatcher.h"
#include "instrument/core/Initialisation.h"
#include "serial/VMComPort.h"
#include "serial/core/NetPort.h"
#include "serial/core/PortList.h"

namespace {

constexpr int kTaskTickMs = 5;
constexpr int kStatusPollMs = 1000;
constexpr int kRetryMs = 1000;
constexpr int kReplyMs = 3000;

// The readback's sink: nothing to show, one status poll before the channels.
class QuietSink : public vm::ConfigurationSink {
 public:
  explicit QuietSink(TInstrument &instrument) : FInstrument(instrument) {}
  bool BeforeChannels() override {
    FInstrument.PollStatus();
    return FInstrument.AdjustableOutputs();
  }

 private:
  TInstrument &FInstrument;
};

// The COM<n> entry a device path leads to (0: none of the machine's ports).
int PortOfDevice(const TVMComPort &port, const QString &path) {
  const QString wanted = QFileInfo(path).canonicalFilePath();
  if (wanted.isEmpty()) return 0;
  for (int n : port.GetValidSerialPorts())
    if (QFileInfo(TVMComPort::DevicePath(n)).canonicalFilePath() == wanted) return n;
  return 0;
}

}  // namespace

TInstrumentDriver::TInstrumentDriver(TInstrument &instrument, QObject *parent)
    : QObject(parent), FInstrument(instrument) {
  auto timer = [this](int ms, void (TInstrumentDriver::*tick)()) {
    auto *t = new QTimer(this);
    t->setInterval(ms);
    connect(t, &QTimer::timeout, this, tick);
    return t;
  };
  FTaskTimer = timer(kTaskTickMs, &TInstrumentDriver::TaskTick);
  FStatusTimer = timer(kStatusPollMs, &TInstrumentDriver::StatusTick);
  FRetryTimer = timer(kRetryMs, &TInstrumentDriver::Connect);
  FRetryTimer->setSingleShot(true);
  FInstrument.SetRetryTimer(vm::Work::QueueTick, FTaskTimer);
  FInstrument.SetModalDialogQuery([] { return false; });
  // The count is read whenever the counter runs: a client may watch it.
  FInstrument.SetShotCountShownQuery([this] { return FInstrument.System().CounterEnabled == 1; });

  connect(&FInstrument, &TInstrument::CommandsQueued, this, [this] {
    FTaskTimer->start();
    // Nothing under way: sent in the next turn of the event loop.
    if (FInstrument.MayStart(vm::Work::QueueTick) == vm::Verdict::Run)
      QTimer::singleShot(0, this, &TInstrumentDriver::TaskTick);
  });
  connect(&FInstrument, &TInstrument::RefreshRequested, this, [this] { FTaskTimer->start(); });
  // Emitted inside the link's reply wait: no exchange is made from here on
  // until the watcher finds the unit again.
  connect(&FInstrument, &TInstrument::CommunicationLost, this,
          [this] { Lose(QStringLiteral("no reply from the instrument")); }, Qt::DirectConnection);

  FWatcher = new TReturnWatcher(FInstrument, this);
  connect(FWatcher, &TReturnWatcher::Returned, this, [this](const QString &port) {
    FWatcher->Stop();
    Q_EMIT Note(QStringLiteral("The instrument answers again on %1; reading it").arg(port));
    SetState(false, false, {});
    FInstrument.Returned();
    FInstrument.RequestRefresh();
  });
  connect(FWatcher, &TReturnWatcher::OtherUnit, this, [this](const QString &model, int serial, const QString &port) {
    const QString problem = QStringLiteral("%1: model %2, serial %3 answers there, not the unit this device serves "
                                           "(model %4, serial %5); it is not taken")
                                .arg(port, model)
                                .arg(serial)
                                .arg(FInstrument.ModelNumber())
                                .arg(FInstrument.SerialNumber());
    Q_EMIT Note(problem);
    SetState(false, true, problem);
    FWatcher->DeclineOffer();
  });
}

TInstrumentDriver::~TInstrumentDriver() { Stop(); }

QString TInstrumentDriver::PortLabel() const { return FInstrument.ComPort()->PortLabel(); }

void TInstrumentDriver::Start(const QString &port) {
  FPortSpec = port.trimmed();
  TVMComPort *p = FInstrument.ComPort();
  p->setShowErrors(false);  // no one to answer a box: a refusal is reported, and retried
  p->setHandshaking(hsNone);
  p->setParity(parNone);
  Connect();
}

void TInstrumentDriver::Stop() {
  if (FStopped) return;
  FStopped = true;
  FInstrument.RequestExit();
  FTaskTimer->stop();
  FStatusTimer->stop();
  FRetryTimer->stop();
  FWatcher->Stop();
  TVMComPort *p = FInstrument.ComPort();
  p->setAllowEvents(false);
  p->Close();
}

void TInstrumentDriver::SetState(bool ready, bool lost, const QString &problem) {
  if (FReady == ready && FLost == lost && FProblem == problem) return;
  FReady = ready;
  FLost = lost;
  FProblem = problem;
  Q_EMIT Changed();
}

void TInstrumentDriver::Fail(const QString &problem) {
  FInstrument.ComPort()->Close();
  if (problem != FProblem) Q_EMIT Note(problem);
  SetState(false, true, problem);
  if (!FStopped) FRetryTimer->start();
}

void TInstrumentDriver::Connect() {
  if (FStopped) return;
  TVMComPort *p = FInstrument.ComPort();
  if (FPortSpec.isEmpty()) {
    if (!FInstrument.FindInstrument()) {
      QString detail = FInstrument.ScanRefusalDetail().trimmed();
      Fail(QStringLiteral("No instrument found on this machine's ports%1").arg(detail.isEmpty() ? QString() : ": " + detail));
      return;
    }
  } else {
    const std::string spec = FPortSpec.toStdString();
    if (vm::serial::LooksLikeUrl(spec)) {
      p->setPortUrl(FPortSpec);
    } else {
      int n = vm::serial::ParseComPortNumber(spec).value_or(0);
      if (!n && FPortSpec.startsWith('/')) n = PortOfDevice(*p, FPortSpec);
      if (!n) {
        Fail(QStringLiteral("%1 is no port of this machine (a COM<n> entry, a serial device or a "
                            "socket:// or rfc2217:// address)").arg(FPortSpec));
        return;
      }
      p->setPortUrl({});
      p->setPort(n);
    }
    p->setBaud(115200);
    p->setEndOfResponse(QByteArray("\r"));
    p->setAllowEvents(false);
    p->setResponseTime(kReplyMs);
    if (!p->Open()) {
      QString why = p->LastOpenReason();
      if (p->LastLockOwner() > 0)
        why = QStringLiteral("in use by process %1 (lock file %2)").arg(p->LastLockOwner()).arg(p->LastLockFile());
      else if (why.isEmpty() && p->LastOpenError())
        why = QString::fromLocal8Bit(std::strerror(p->LastOpenError()));
      Fail(QStringLiteral("Error opening %1: %2").arg(p->PortLabel(), why));
      return;
    }
  }
  if (!Identify()) return;
  p->setResponseTime(kReplyMs);
  p->setAllowEvents(true);  // reply waits serve the event loop (and a lost reply is told)
  Initialize();
  if (FStopped) return;
  FStatusTimer->start();
}

bool TInstrumentDriver::Identify() {
  TVMComPort *p = FInstrument.ComPort();
  if (!FPortSpec.isEmpty()) {
    // The first answer may meet a line still settling.
    FInstrument.ParseIDN();
    if (!vm::IsKnownModel(FInstrument.ModelNumber().toStdString())) FInstrument.ParseIDN();
  }
  const vm::UnitId unit{FInstrument.ModelNumber().toStdString(), FInstrument.SerialNumber()};
  if (!vm::IsKnownModel(unit.model)) {
    Fail(QStringLiteral("%1: no instrument answers there").arg(p->PortLabel()));
    return false;
  }
  if (FUnit && !(*FUnit == unit)) {
    Fail(QStringLiteral("%1: model %2, serial %3 answers there, not the unit this device serves (model %4, "
                        "serial %5); it is not taken")
             .arg(p->PortLabel(), QString::fromStdString(unit.model))
             .arg(unit.serial)
             .arg(QString::fromStdString(FUnit->model))
             .arg(FUnit->serial));
    return false;
  }
  if (!FUnit)
    Q_EMIT Note(QStringLiteral("Model %1, serial %2 on %3")
                    .arg(FInstrument.ModelNumber())
                    .arg(FInstrument.SerialNumber())
                    .arg(p->PortLabel()));
  FUnit = unit;
  return true;
}

void TInstrumentDriver::Initialize() {
  const auto running = FInstrument.Begin(vm::Work::Initialisation);
  if (!running) return;
  SetState(false, FLost, FProblem);
  FInstrument.StartSettingsList({});
  {
    const auto off = FInstrument.HoldCommands();
    FInstrument.SetChannelCount(vm::ChannelCountForModel(FInstrument.ModelNumber().toStdString()));
    FInstrument.SetLimits(vm::OperatingLimits{});
    QuietSink sink(FInstrument);
    if (const auto error = FInstrument.ReadConfiguration(sink)) {
      FInstrument.RecoverAfterError();
      if (FInstrument.Watching() || FStopped) return;  // lost meanwhile: the watcher takes over
      const QString problem = QStringLiteral("Reading the configuration failed: %1").arg(error->what());
      Q_EMIT Note(problem);
      // Still served: what was read stays, and Refresh reads it all again.
      SetState(true, false, problem);
      return;
    }
  }
  if (FInstrument.Watching() || FStopped) return;
  SetState(true, false, {});
}

void TInstrumentDriver::TaskTick() {
  FTaskTimer->stop();
  if (FStopped) return;
  FInstrument.ServeQueue([this](const vm::TaskRequest &request) {
    FStatusTimer->stop();
    if (request.recall) FInstrument.RecallBin(request.bin);
    Initialize();
    FInstrument.FinishRequest();
    // The readback after the unit's return.
    if (FInstrument.Away() && !FInstrument.Watching() && !FStopped) FInstrument.EndAway();
    if (!FStopped && !FInstrument.Watching()) FStatusTimer->start();
  });
  if (!FStopped && !FInstrument.Watching() && FInstrument.QueueHasWork()) FTaskTimer->start();
}

void TInstrumentDriver::StatusTick() {
  if (FInstrument.MayStart(vm::Work::StatusPoll) != vm::Verdict::Run) return;
  vm::BusyModel::Guard polling = FInstrument.Start(vm::Work::StatusPoll);
  // An unplugged adapter: the port has gone.
  if (!FInstrument.ComPort()->Open()) {
    Lose(QStringLiteral("the port is gone"));
    return;
  }
  FInstrument.PollStatus();
}

void TInstrumentDriver::Lose(const QString &reason) {
  if (FStopped || FInstrument.Watching()) return;
  const QString problem =
      QStringLiteral("%1: %2; looking for model %3, serial %4 once a second")
          .arg(FInstrument.ComPort()->PortLabel(), reason, FInstrument.ModelNumber())
          .arg(FInstrument.SerialNumber());
  Q_EMIT Note(problem);
  FStatusTimer->stop();
  FInstrument.BeginAway();
  FWatcher->Start();
  SetState(false, true, problem);
}
