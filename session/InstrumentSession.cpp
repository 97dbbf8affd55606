/*
 * Keeps the instrument's identity, parameter caches and busy state for the rest of the program,
 * and owns the link that talks to the port. The constructor makes the link and gives it callbacks
 * through its host, so the link reads the exit flag and the command gate from here and hands back
 * each identity it reads. Commands and remote lines go to Tasks and are announced with
 * CommandsQueued, while script lines change the caches directly. Changes of the caches are
 * reported through ParametersChanged, either at once or, inside a ParameterWatch, once when the
 * outermost watch ends, with a summary of what differs.
 */
#include "session/InstrumentSession.h"

#include "link/InstrumentLink.h"
#include "serial/VMComPort.h"

TInstrumentSession::TInstrumentSession(QObject *parent) : QObject(parent) {
  // The link gets this session as its Qt parent, so it is destroyed with the session; ConnectLink
  // needs it to exist already.
  FLink = new TInstrumentLink(this);
  ConnectLink();
}

TInstrumentSession::~TInstrumentSession() = default;

TVMComPort *TInstrumentSession::ComPort() const { return FLink->ComPort(); }

void TInstrumentSession::ConnectLink() {
  TLinkHost &h = FLink->Host;
  // The lambdas capture this and read the session's flags each time the link calls them, so later
  // changes of ExitRequested or the command gate take effect at once.
  h.CommandsDisabled = [this] { return CommandsDisabled(); };
  h.ExitRequested = [this] { return ExitRequested; };
  // Every identity the link reads replaces all five fields here, and one IdentityChanged follows.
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

vm::Verdict TInstrumentSession::MayStart(vm::Work work) const {
  vm::BusyFacts facts;
  facts.portInUse = ComPort()->InUse();
  facts.exitRequested = ExitRequested;
  facts.demoMode = DemoMode;
  facts.startupPending = StartupPending;
  // ModalDialogOpen is called only when it is set; an unset callback counts as no dialog open.
  facts.modalOpen = ModalDialogOpen && ModalDialogOpen();
  return Busy.MayStart(work, facts);
}

// --- Queue ----------------------------------------------------------------------

void TInstrumentSession::QueueCommand(const QString &command) {
  // CommandsQueued is emitted only when Tasks reports the command as queued, an answer that takes
  // CommandsDisabled() into account.
  if (Tasks.QueuedCommandToPort(command.toStdString(), CommandsDisabled())) Q_EMIT CommandsQueued();
}

void TInstrumentSession::QueueRemoteLine(const QString &line, uint64_t ticket) {
  // Remote lines are queued without asking the command gate, and always announced; the ticket lets
  // AnswerRemoteLine pair a reply with its line.
  Tasks.QueueRemoteLine(line.toStdString(), ticket);
  Q_EMIT CommandsQueued();
}

void TInstrumentSession::AnswerRemoteLine(uint64_t ticket, const QString &reply) {
  Q_EMIT RemoteLineAnswered(ticket, reply);
}

bool TInstrumentSession::FollowScriptLine(const QString &line) {
  const vm::ScriptContext context{SystemParameters, ChannelParameters, Limits, ChannelCount,
                                  AdjustableOutputs};
  const auto setting = vm::InterpretSetLine(line.toStdString(), context);
  // A line that sets nothing returns false and leaves the caches untouched.
  if (!setting) return false;
  vm::ApplyScriptSetting(*setting, SystemParameters, ChannelParameters, SystemRunning);
  Q_EMIT ScriptSettingFollowed(*setting);
  // Inside a watch its end tells of the change with the rest.
  if (FWatchDepth == 0) Q_EMIT ParametersChanged(setting->channel);
  return true;
}

void TInstrumentSession::RequestRefresh() {
  Tasks.RequestReinit();
  Q_EMIT RefreshRequested();
}

void TInstrumentSession::RequestRecall(int bin) {
  Tasks.RequestRecall(bin);
  Q_EMIT RefreshRequested();
}

// --- Identity -----------------------------------------------------------------

void TInstrumentSession::ParseIDN() {
  // The reply may leave fields as they were: start from ours.
  vm::InstrumentIdentity &id = FLink->Identity;
  id.CompanyBadge = CompanyBadge.toStdString();
  id.ModelNumber = ModelNumber.toStdString();
  id.SerialNumber = SerialNumber;
  id.FirmwareVersion = FirmwareVersion.toStdString();
  id.FpgaVersion = FpgaVersion.toStdString();
  FLink->ParseIDN();
}

void TInstrumentSession::SetSerialNumber(int32_t serial) {
  // An unchanged value emits nothing, so listeners see only real changes; SetChannelCount keeps
  // the same rule.
  if (serial == SerialNumber) return;
  SerialNumber = serial;
  Q_EMIT IdentityChanged();
}

void TInstrumentSession::SetChannelCount(int count) {
  if (count == ChannelCount) return;
  ChannelCount = count;
  Q_EMIT ChannelCountChanged(count);
}

// --- Changes of the caches ------------------------------------------------------

TInstrumentSession::ParameterWatch::ParameterWatch(TInstrumentSession &session)
    : FSession(session) {
  // Watches may nest: only the outermost takes the snapshots and clears the readback flag, inner
  // ones just raise the depth.
  if (FSession.FWatchDepth++ > 0) return;
  FSession.FWatchedSystem = FSession.SystemParameters;
  FSession.FWatchedChannels = FSession.ChannelParameters;
  FSession.FWatchReadback = false;
}

TInstrumentSession::ParameterWatch::~ParameterWatch() {
  // Only the end of the outermost watch reports.
  if (--FSession.FWatchDepth == 0) FSession.EndWatch();
}

void TInstrumentSession::EndWatch() {
  // A readback seen during the watch reports every parameter without comparing.
  int which = FWatchReadback ? kAllParameters : 0;
  bool changed = FWatchReadback;
  FWatchReadback = false;
  if (!changed) {
    // The system block and channels 1 and up are compared with the snapshots: one changed channel
    // gives its number, the system alone gives 0, and two or more changes, e.g. channels 2 and 5,
    // give kAllParameters.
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

void TInstrumentSession::NoteReadback() {
  // Outside a watch a readback is reported at once as a change of everything.
  if (FWatchDepth > 0)
    FWatchReadback = true;
  else
    Q_EMIT ParametersChanged(kAllParameters);
}

void TInstrumentSession::NoteSettingsRestored() { Q_EMIT SettingsRestored(); }
