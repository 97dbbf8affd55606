#include "instrument/Instrument.h"

#include <QTimer>

#include "link/InstrumentLink.h"
#include "serial/VMComPort.h"

TInstrument::TInstrument(QObject *parent) : QObject(parent) {
  FLink = new TInstrumentLink(this);
  ConnectLink();
}

TInstrument::~TInstrument() = default;

TVMComPort *TInstrument::ComPort() const { return FLink->ComPort(); }

void TInstrument::ConnectLink() {
  TLinkHost &h = FLink->Host;
  h.CommandsDisabled = [this] { return CommandsDisabled(); };
  h.ExitRequested = [this] { return ExitRequested; };
  h.Identity = [this] {
    vm::InstrumentIdentity id;
    id.CompanyBadge = CompanyBadge.toStdString();
    id.ModelNumber = ModelNumber.toStdString();
    id.SerialNumber = SerialNumber;
    id.FirmwareVersion = FirmwareVersion.toStdString();
    id.FpgaVersion = FpgaVersion.toStdString();
    return id;
  };
  h.IdentityRead = [this](const vm::InstrumentIdentity &id) {
    CompanyBadge = QString::fromLatin1(id.CompanyBadge);
    ModelNumber = QString::fromLatin1(id.ModelNumber);
    SerialNumber = id.SerialNumber;
    FirmwareVersion = QString::fromLatin1(id.FirmwareVersion);
    FpgaVersion = QString::fromLatin1(id.FpgaVersion);
    Q_EMIT IdentityChanged();
  };
  // Direct: the time-out is handled inside the read that waits for it.
  connect(
      ComPort(), &TVMComPort::OnTimeout, FLink, [this] { FLink->HandleCommTimeout(); },
      Qt::DirectConnection);
}

vm::Verdict TInstrument::MayStart(vm::Work work) const {
  vm::BusyFacts facts;
  facts.portInUse = ComPort()->InUse();
  facts.exitRequested = ExitRequested;
  facts.demoMode = DemoMode;
  facts.startupPending = StartupPending;
  facts.modalOpen = ModalDialogOpen && ModalDialogOpen();
  return Busy.MayStart(work, facts);
}

std::optional<vm::BusyModel::Guard> TInstrument::Begin(vm::Work work, QObject *context,
                                                       std::function<void()> again) {
  const bool calibration = work == vm::Work::CalReadback || work == vm::Work::CalLoad;
  if (calibration) Busy.Request(work);
  switch (MayStart(work)) {
    case vm::Verdict::Run:
      return Start(work);
    case vm::Verdict::Defer:
      if (QTimer *t = FRetryTimers[size_t(work)])
        t->start();
      else if (again)
        QTimer::singleShot(vm::RetryAfterMs(work), context ? context : this, std::move(again));
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void TInstrument::SetRetryTimer(vm::Work work, QTimer *timer) { FRetryTimers[size_t(work)] = timer; }

void TInstrument::CancelRetry(vm::Work work) {
  if (QTimer *t = FRetryTimers[size_t(work)]) t->stop();
}

// --- Queue ----------------------------------------------------------------------

void TInstrument::QueueCommand(const QString &command) {
  if (Tasks.QueuedCommandToPort(command.toStdString(), CommandsDisabled())) Q_EMIT CommandsQueued();
}

void TInstrument::QueueRemoteLine(const QString &line, uint64_t ticket) {
  Tasks.QueueRemoteLine(line.toStdString(), ticket);
  Q_EMIT CommandsQueued();
}

void TInstrument::AnswerRemoteLine(uint64_t ticket, const QString &reply) {
  Q_EMIT RemoteLineAnswered(ticket, reply);
}

bool TInstrument::FollowScriptLine(const QString &line) {
  const vm::ScriptContext context{SystemParameters, ChannelParameters, Limits, ChannelCount,
                                  AdjustableOutputs};
  const auto setting = vm::InterpretSetLine(line.toStdString(), context);
  if (!setting) return false;
  vm::ApplyScriptSetting(*setting, SystemParameters, ChannelParameters, SystemRunning);
  Q_EMIT ScriptSettingFollowed(*setting);
  // Inside a watch its end tells of the change with the rest.
  if (FWatchDepth == 0) Q_EMIT ParametersChanged(setting->channel);
  return true;
}

void TInstrument::RequestRefresh() {
  Tasks.RequestReinit();
  Q_EMIT RefreshRequested();
}

void TInstrument::RequestRecall(int bin) {
  Tasks.RequestRecall(bin);
  Q_EMIT RefreshRequested();
}

// --- Identity -----------------------------------------------------------------

void TInstrument::ParseIDN() { FLink->ParseIDN(); }

void TInstrument::SetSerialNumber(int32_t serial) {
  if (serial == SerialNumber) return;
  SerialNumber = serial;
  Q_EMIT IdentityChanged();
}

void TInstrument::SetChannelCount(int count) {
  if (count == ChannelCount) return;
  ChannelCount = count;
  Q_EMIT ChannelCountChanged(count);
}

// --- Changes of the caches ------------------------------------------------------

TInstrument::ParameterWatch::ParameterWatch(TInstrument &instrument)
    : FInstrument(instrument) {
  if (FInstrument.FWatchDepth++ > 0) return;
  FInstrument.FWatchedSystem = FInstrument.SystemParameters;
  FInstrument.FWatchedChannels = FInstrument.ChannelParameters;
  FInstrument.FWatchReadback = false;
}

TInstrument::ParameterWatch::~ParameterWatch() {
  if (--FInstrument.FWatchDepth == 0) FInstrument.EndWatch();
}

void TInstrument::EndWatch() {
  int which = FWatchReadback ? kAllParameters : 0;
  bool changed = FWatchReadback;
  FWatchReadback = false;
  if (!changed) {
    int count = 0;
    if (!(SystemParameters == FWatchedSystem)) ++count;
    for (size_t n = 1; n < ChannelParameters.size(); ++n)
      if (!(ChannelParameters[n] == FWatchedChannels[n])) {
        which = int(n);
        ++count;
      }
    changed = count > 0;
    if (count > 1) which = kAllParameters;
  }
  if (changed) Q_EMIT ParametersChanged(which);
}

void TInstrument::NoteReadback() {
  if (FWatchDepth > 0)
    FWatchReadback = true;
  else
    Q_EMIT ParametersChanged(kAllParameters);
}

void TInstrument::NoteSettingsRestored() { Q_EMIT SettingsRestored(); }
