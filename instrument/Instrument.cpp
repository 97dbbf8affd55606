#include "instrument/Instrument.h"

#include <QCoreApplication>
#include <cstring>
#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include "base/DateTimeText.h"
#include "instrument/InstrumentHost.h"
#include "instrument/ReturnWatcher.h"
#include "link/InstrumentLink.h"
#include "instrument/core/CommandSet.h"
#include "instrument/core/SettingChanges.h"
#include "instrument/core/SettingsFile.h"
#include "serial/VMComPort.h"
#include "serial/core/Transport.h"
#include "serial/core/PortList.h"

namespace {

QTimer *MakeTimer(QObject *owner, const char *name, int interval) {
  auto *t = new QTimer(owner);
  t->setObjectName(QString::fromLatin1(name));
  t->setInterval(interval);
  return t;
}

}  // namespace

TInstrument::TInstrument(QObject *parent) : QObject(parent) {
  FLink = new TInstrumentLink(this);
  ConnectLink();
  FBusy.Changed = [this] { Q_EMIT BusyChanged(); };
  FStatusTimer = MakeTimer(this, "StatusTimer", 1000);
  FTaskTimer = MakeTimer(this, "TaskTimer", 5);
  connect(FStatusTimer, &QTimer::timeout, this, &TInstrument::StatusTick);
  connect(FTaskTimer, &QTimer::timeout, this, &TInstrument::TaskTick);
  FLaunchTimer = MakeTimer(this, "LaunchTimer", 500);
  connect(FLaunchTimer, &QTimer::timeout, this, &TInstrument::Launch);
  // A deferred tick is retried at the next one.
  SetRetryTimer(vm::Work::QueueTick, FTaskTimer);

  // The port with the instrument's design values.
  TVMComPort *port = ComPort();
  port->setObjectName(QStringLiteral("ComPort"));
  port->setAllowEvents(false);
  port->setBaud(115200);
  port->setHandshaking(hsNone);
  port->setParity(parNone);
  port->setResponseTime(3000);
  port->setPort(1);
  port->setShowErrors(true);
  port->SetUserAnswers(
      [this](QObject *, const TPortQuestion &q) {
        if (!FHost) return false;
        if (q.Kind == TPortQuestion::pqNotice) {
          FHost->PortNotice(q.Text);
          return false;
        }
        return FHost->RetryPort(q.Text, q.Detail);
      },
      [this](QObject *, const QStringList &ports, const QString &current) {
        return FHost ? FHost->PickPort(ports, current) : QString();
      });
}

void TInstrument::RequestExit() {
  FExitRequested = true;
  FTaskTimer->stop();
  FStatusTimer->stop();
  FLaunchTimer->stop();
  if (FWatcher) FWatcher->Stop();
  TVMComPort *port = ComPort();
  port->setAllowEvents(false);
  port->setShowErrors(false);
  port->Close();
}

void TInstrument::SetPortAddress(const QString &address) { ComPort()->setPortUrl(address); }

bool TInstrument::PickPort() {
  TVMComPort *port = ComPort();
  if (!port->Pick()) return false;
  port->Open();
  port->setBaud(115200);
  port->setEndOfResponse(QByteArray("\r"));
  port->setAllowEvents(false);
  port->setShowErrors(false);
  port->setResponseTime(3000);
  return true;
}

void TInstrument::DispatchEventsInReplies() {
  ComPort()->setResponseTime(3000);
  ComPort()->setAllowEvents(true);
}

QString TInstrument::PortCaptionName() const {
  const TVMComPort *port = ComPort();
  return port->Networked() ? port->PortUrl() : QString::number(port->Port());
}

int TInstrument::PortBaud() const { return ComPort()->Baud(); }

QString TInstrument::PortLabel() const { return ComPort()->PortLabel(); }

bool TInstrument::PortIsAddress() const { return ComPort()->Networked(); }

QString TInstrument::PortLossReason() const { return ComPort()->LossReason(); }

namespace {
// The COM<n> entry a device path leads to (0: none of the machine's ports).
int PortOfDevice(const TVMComPort &port, const QString &path) {
  const QString wanted = QFileInfo(path).canonicalFilePath();
  if (wanted.isEmpty()) return 0;
  for (int n : port.GetValidSerialPorts())
    if (QFileInfo(TVMComPort::DevicePath(n)).canonicalFilePath() == wanted) return n;
  return 0;
}
}  // namespace

std::optional<QString> TInstrument::OpenNamedPort(const QString &port) {
  TVMComPort *p = ComPort();
  p->setShowErrors(false);
  const std::string name = port.toStdString();
  if (vm::serial::IsAddress(name)) {
    p->setPortUrl(port);
  } else {
    int n = vm::serial::ParseComPortNumber(name).value_or(0);
    if (!n && port.startsWith('/')) n = PortOfDevice(*p, port);
    if (!n)
      return QStringLiteral("%1 is no port of this machine (a COM<n> entry, a serial device or a "
                            "socket:// or rfc2217:// address)").arg(port);
    p->setPortUrl({});
    p->setPort(n);
  }
  p->setBaud(115200);
  p->setEndOfResponse(QByteArray("\r"));
  p->setAllowEvents(false);
  p->setResponseTime(3000);
  if (p->Open()) return std::nullopt;
  QString why = p->LastOpenReason();
  if (p->LastLockOwner() > 0)
    why = QStringLiteral("in use by process %1 (lock file %2)").arg(p->LastLockOwner()).arg(p->LastLockFile());
  else if (why.isEmpty() && p->LastOpenError())
    why = QString::fromLocal8Bit(std::strerror(p->LastOpenError()));
  return QStringLiteral("Error opening %1: %2").arg(p->PortLabel(), why);
}

void TInstrument::ClosePort() { ComPort()->Close(); }

void TInstrument::ReopenPort() {
  TVMComPort *port = ComPort();
  if (!port->Opened()) port->Open();
  port->Flush();
}

TInstrument::~TInstrument() = default;

TVMComPort *TInstrument::ComPort() const { return FLink->ComPort(); }

bool TInstrument::FindInstrument() { return FLink->FindInstrument(); }

QString TInstrument::ScanRefusalDetail() const { return FLink->ScanRefusalDetail(); }

void TInstrument::ConnectLink() {
  TLinkHost &h = FLink->Host;
  h.CommandsDisabled = [this] { return CommandsDisabled(); };
  h.ExitRequested = [this] { return FExitRequested; };
  h.Watching = [this] { return FWatching; };
  h.CommunicationLost = [this] {
    if (FHost) FHost->CommunicationLost();
  };
  h.Echo = [this](const QString &text, vm::EchoKind kind) { Q_EMIT EchoLine(text, kind); };
  h.ClearEcho = [this] { Q_EMIT EchoCleared(); };
  h.Log = [this](const QString &line) { Q_EMIT LogLine(line); };
  h.Notify = [this](const QString &text) { Q_EMIT Notice(text); };
  h.Identity = [this] { return Identity(); };
  h.IdentityRead = [this](const vm::InstrumentIdentity &id) { SetIdentity(id); };
  // Direct: the time-out is handled inside the read that waits for it.
  connect(
      ComPort(), &TVMComPort::OnTimeout, FLink, [this] { FLink->HandleCommTimeout(); },
      Qt::DirectConnection);
}

vm::Verdict TInstrument::MayStart(vm::Work work) const {
  vm::BusyFacts facts;
  facts.portInUse = ComPort()->InUse();
  facts.exitRequested = FExitRequested;
  facts.demoMode = FDemoMode;
  facts.startupPending = FStartupPending;
  facts.modalOpen = FModalDialogOpen && FModalDialogOpen();
  return FBusy.MayStart(work, facts);
}

std::optional<vm::BusyModel::Guard> TInstrument::Begin(vm::Work work, QObject *context,
                                                       std::function<void()> again) {
  const bool calibration = work == vm::Work::CalReadback || work == vm::Work::CalLoad;
  if (calibration) FBusy.Request(work);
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
  if (FAway) {
    if (CommandsDisabled()) return;
    FHeld.push_back(command.toStdString());
    Q_EMIT HeldEditsChanged(HeldEdits());
    return;
  }
  if (FTasks.QueuedCommandToPort(command.toStdString(), CommandsDisabled())) Queued();
}

void TInstrument::BeginAway() {
  FWatching = true;
  if (FAway) return;
  FAway = true;
  FKnownWhenLost = FConfigurationKnown;
  FAwaySnapshot = Snapshot();
  // Edits not yet sent are held with the ones to come.
  for (std::string &edit : FTasks.TakeEdits()) FHeld.push_back(std::move(edit));
  Q_EMIT HeldEditsChanged(HeldEdits());
}

void TInstrument::Returned() {
  FWatching = false;
  ++FReturns;
  FUnreadSinceReturn = true;
}

void TInstrument::EndAway() {
  if (!FAway) return;
  FAway = false;
  FWatching = false;
  std::deque<std::string> held;
  held.swap(FHeld);
  for (std::string &edit : held) {
    FollowScriptLine(QString::fromStdString(edit));
    FTasks.QueuedCommandToPort(std::move(edit), false);
  }
  Q_EMIT HeldEditsChanged(0);
  if (QueueHasWork()) Queued();
}

vm::SettingsSnapshot TInstrument::Snapshot() const {
  return {FSystem, FChannels, FRunning};
}

void TInstrument::HoldFirst(const std::vector<std::string> &commands) {
  FHeld.insert(FHeld.begin(), commands.begin(), commands.end());
}

// An edit whose exchange failed (the instrument went away during it, its
// connection was being made again) is not lost: while the instrument is away
// it is held ahead of the edits made meanwhile, and sent after the readback
// of its return. Otherwise (the user chose to carry on) the log says it.
void TInstrument::KeepUnanswered(std::string command) {
  if (FExitRequested) return;
  if (FAway) {
    FHeld.push_front(std::move(command));
    Q_EMIT HeldEditsChanged(HeldEdits());
    return;
  }
  FLink->LogUnanswered(QString::fromStdString(command));
}

TReturnWatcher *TInstrument::Watcher() {
  if (!FWatcher) {
    FWatcher = new TReturnWatcher(*this, this);
    connect(FWatcher, &TReturnWatcher::Returned, this, &TInstrument::WatcherFound);
    connect(FWatcher, &TReturnWatcher::OtherUnit, this, &TInstrument::OtherUnitAnswers);
  }
  return FWatcher;
}

std::optional<int> TInstrument::AwaitReturn() {
  // Taken back once already, and lost again before its readback completed:
  // taking it back once more does not close the question.
  const bool unread = FUnreadSinceReturn;
  // No poll while the question is up (its answer or the return starts it
  // again); edits made from now on are held until the instrument is back
  // and read.
  StopPolling();
  BeginAway();
  TReturnWatcher *watcher = Watcher();
  watcher->Start();
  FAwaitingAnswer = true;
  const int answer = FHost ? FHost->WaitWhileAway() : 0;
  FAwaitingAnswer = false;
  watcher->Stop();
  if (answer == 0 && !FExitRequested) {
    // Back: read the configuration again, then send what was held.
    Returned();
    RequestRefresh();
    if (!unread && FHost) FHost->CloseLossQuestion();
    return std::nullopt;
  }
  if (FHost) FHost->CloseLossQuestion();
  if (!FExitRequested) EndAway();
  return answer;
}

void TInstrument::LookForReturn() {
  StopPolling();
  BeginAway();
  Watcher()->Start();
}

void TInstrument::DeclineOffer() {
  if (FWatcher) FWatcher->DeclineOffer();
}

void TInstrument::WatcherFound(const QString &port) {
  Q_EMIT InstrumentBack(port);
  // A question waiting for the user ends (the host's wait returns);
  // otherwise it is taken back here.
  if (FAwaitingAnswer || FExitRequested) return;
  FWatcher->Stop();
  Returned();
  RequestRefresh();
}

void TInstrument::DropHeldEdits() {
  if (FHeld.empty()) return;
  FHeld.clear();
  Q_EMIT HeldEditsChanged(0);
}

void TInstrument::QueueRemoteLine(const QString &line, uint64_t ticket) {
  FTasks.QueueRemoteLine(line.toStdString(), ticket);
  Queued();
}

void TInstrument::AnswerRemoteLine(uint64_t ticket, const QString &reply) {
  if (ticket >= (uint64_t(1) << 63))
    Q_EMIT CommandAnswered(ticket, reply);
  else
    Q_EMIT RemoteLineAnswered(ticket, reply);
}

uint64_t TInstrument::QueueAnsweredCommand(const QString &command) {
  const uint64_t ticket = FNextOwnTicket++;
  FTasks.QueueRemoteLine(command.toStdString(), ticket);
  Queued();
  return ticket;
}

bool TInstrument::FollowScriptLine(const QString &line) {
  const vm::ScriptContext context{FSystem, FChannels, FLimits, FChannelCount, FAdjustableOutputs};
  const auto setting = vm::InterpretSetLine(line.toStdString(), context);
  if (!setting) return false;
  ++FFollowedLines;
  const double was = vm::SettingValue(Snapshot(), *setting);
  vm::ApplyScriptSetting(*setting, FSystem, FChannels, FRunning);
  Q_EMIT ScriptSettingFollowed(*setting, was);
  TellChanged(*setting);
  return true;
}

void TInstrument::RequestRefresh() {
  FTasks.RequestReinit();
  FTaskTimer->start();
}

void TInstrument::RequestRecall(int bin) {
  FTasks.RequestRecall(bin);
  FTaskTimer->start();
}

static bool TaskWork(const vm::TaskQueue &t) {
  return t.TasksPending() || t.RecallRequested() || t.ReinitRequested();
}

bool TInstrument::QueueHasWork() const { return TaskWork(FTasks); }

void TInstrument::Queued() {
  FTaskTimer->start();
  // Otherwise the tick serves it once the exchange, tick or initialisation
  // in progress has ended.
  if (MayStart(vm::Work::QueueTick) == vm::Verdict::Run)
    QTimer::singleShot(0, this, [this] {
      if (!FExitRequested && FTasks.TasksPending()) TaskTick();
    });
  Q_EMIT CommandsQueued();
}

void TInstrument::ServeQueueSoon() { FTaskTimer->start(); }

void TInstrument::TaskTick() {
  // The timer runs only while there is work; it is armed again by the next
  // queued command or request (and by a deferred tick: it is the queue's
  // retry timer).
  FTaskTimer->stop();
  ServeQueue();
  // Not while the instrument is away: its return requests the readback.
  if (!FExitRequested && !FWatching && QueueHasWork()) FTaskTimer->start();
}

void TInstrument::ServeQueue() {
  if (!TaskWork(FTasks) || FWatching) return;
  // Behind a status poll, a reply wait, another tick or an initialisation:
  // the queue's retry timer asks again.
  auto ticking = Begin(vm::Work::QueueTick);
  if (!ticking) return;
  // Commands queued while these are sent (an edit during a reply wait) join
  // the end of the queue and go out in this same run, in order.
  const auto sendQueued = [this] {
    while (!FExitRequested) {
      const auto entry = FTasks.TakeNextEntry();
      if (!entry) break;
      const QString reply = FLink->SendCommand(QString::fromStdString(entry->command));
      if (!entry->ticket && FLink->Unanswered()) KeepUnanswered(std::move(entry->command));
      // A script's line: its reply goes back to the client that sent it,
      // which follows a set line it knows in the caches.
      if (entry->ticket) {
        const int followed = FFollowedLines;
        AnswerRemoteLine(entry->ticket, reply);
        if (FFollowedLines == followed && !entry->command.ends_with('?')) FCachesUnsure = true;
      }
    }
  };
  // Edits queued before a Refresh or recall go out first, so that what the
  // request reads back (and shows) is what the instrument then holds.
  if (FTasks.RecallRequested() || FTasks.ReinitRequested()) sendQueued();
  if (auto request = FExitRequested ? std::optional<vm::TaskRequest>() : FTasks.TakeRequest()) {
    FStatusTimer->stop();
    ServeRequest(*request);
    if (!FExitRequested) FStatusTimer->start();
  }
  sendQueued();
}

void TInstrument::RecallBin(int bin) {
  FLink->SendCommand(QString::fromStdString(vm::RecallBinCommand(bin)));
}

// --- Start-up -----------------------------------------------------------------

bool TInstrument::Start(StartMode mode) {
  if (mode == StartMode::Pick) {
    if (!PickPort()) return false;
  } else if (mode == StartMode::Demo) {
    EnterDemoMode();
  } else if (!FindInstrument()) {
    if (!FHost || !FHost->NoInstrumentFound() || FExitRequested) return false;
    EnterDemoMode();
  }
  ArmLaunch();
  return true;
}

std::optional<QString> TInstrument::Start(const QString &port, const std::optional<vm::UnitId> &expected) {
  const QString named = port.trimmed();
  if (named.isEmpty()) {
    if (!FindInstrument()) {
      const QString detail = ScanRefusalDetail().trimmed();
      ClosePort();
      return QStringLiteral("No instrument found on this machine's ports%1")
          .arg(detail.isEmpty() ? QString() : ": " + detail);
    }
  } else {
    if (auto why = OpenNamedPort(named)) {
      ClosePort();
      return why;
    }
    // The first answer may meet a line still settling.
    ParseIDN();
    if (!vm::IsKnownModel(FModelNumber.toStdString())) ParseIDN();
  }
  const vm::UnitId unit{FModelNumber.toStdString(), FSerialNumber};
  std::optional<QString> refused;
  if (!vm::IsKnownModel(unit.model))
    refused = QStringLiteral("%1: no instrument answers there").arg(PortLabel());
  else if (expected && !(*expected == unit))
    refused = QStringLiteral("%1: model %2, serial %3 answers there, not the unit this device serves (model %4, "
                             "serial %5); it is not taken")
                  .arg(PortLabel(), QString::fromStdString(unit.model))
                  .arg(unit.serial)
                  .arg(QString::fromStdString(expected->model))
                  .arg(expected->serial);
  if (refused) {
    ClosePort();
    return refused;
  }
  ArmLaunch();
  return std::nullopt;
}

void TInstrument::ArmLaunch() {
  StartSettingsList({});
  ClearCalSettingsList();
  FLaunchTimer->start();
  FStartupPending = true;
  // Nothing is known to run before the first readback.
  ForgetRunState();
  DispatchEventsInReplies();
}

void TInstrument::EnterDemoMode() {
  Q_EMIT Notice(QStringLiteral("Entering Demo Mode"));
  FDemoMode = true;
  StopPolling();
}

void TInstrument::Launch() {
  FLaunchTimer->stop();
  FStartupPending = false;
  if (FExitRequested) return;
  if (MayStart(vm::Work::Initialisation) != vm::Verdict::Run) {
    // A Refresh chosen before the launch is already reading: the task tick
    // runs one more initialisation after it instead of nesting one.
    RequestReinit();
    ServeQueueSoon();
    return;
  }
  // Served like a Refresh, so the progress shows. A recall chosen before
  // the launch is served here too, not forgotten.
  RequestReinit();
  if (auto request = FTasks.TakeRequest()) ServeRequest(*request);
  if (FExitRequested) return;
  StartPolling();
  // The run state is left as the readback and the status poll found it.
}

void TInstrument::ServeRequest(const vm::TaskRequest &request) {
  const uint64_t returns = FReturns;
  Q_EMIT RequestServing(request);
  if (request.recall) RecallBin(request.bin);
  const vm::InitOutcome outcome = Initialise();
  FTasks.FinishRequest();
  Q_EMIT RequestServed(request);
  // Lost and taken back in the middle of it: the Refresh the return asked
  // for does it again, and what was held waits for that one. Otherwise, the
  // readback after the instrument's return: what was edited meanwhile goes
  // out now.
  if (FReturns == returns && FAway && !FWatching && !FExitRequested) {
    const bool failed = outcome == vm::InitOutcome::Failed || outcome == vm::InitOutcome::Lost;
    if (!failed && FKnownWhenLost) OfferPanelSettings();
    EndAway();
  }
}

void TInstrument::OfferPanelSettings() {
  const vm::SettingsSnapshot before = FAwaySnapshot;
  const auto changes = vm::CompareSnapshots(before, Snapshot(), FChannelCount);
  if (changes.empty() || !FHost) return;
  if (!FHost->OfferPanelSettings(changes) || FExitRequested) return;
  std::vector<std::string> commands;
  for (const vm::SnapshotChange &c : changes) {
    vm::ScriptSetting setting = c.setting;
    setting.value = vm::SettingValue(before, c.setting);
    commands.push_back(vm::SettingCommand(setting));
  }
  HoldFirst(commands);
}

// --- Initialisation -------------------------------------------------------------

namespace {
// No one shows the reading: the status is polled before the channels.
class QuietSink : public vm::ConfigurationSink {
 public:
  explicit QuietSink(TInstrument &instrument) : instrument_(instrument) {}
  bool BeforeChannels() override {
    instrument_.UpdateStatus();
    return instrument_.AdjustableOutputs();
  }

 private:
  TInstrument &instrument_;
};
}  // namespace

vm::InitOutcome TInstrument::Initialise() {
  // Never nested: a Refresh or recall chosen while one runs waits for the
  // task tick, which skips its ticks until this one has ended.
  const auto running = Begin(vm::Work::Initialisation);
  if (!running) return vm::InitOutcome::NotRun;
  FConfigurationKnown = false;
  const vm::InitOutcome outcome = InitialiseSteps();
  FConfigurationKnown = outcome == vm::InitOutcome::Done && !FExitRequested;
  return outcome;
}

vm::InitOutcome TInstrument::EndInitialisation(vm::InitOutcome outcome) {
  Q_EMIT InitialisationEnded(outcome, QString());
  return outcome;
}

vm::InitOutcome TInstrument::InitialiseSteps() {
  QuietSink quiet(*this);
  vm::ConfigurationSink &sink = FSink ? *FSink : quiet;

  // The record starts with the date.
  const QDateTime now = QDateTime::currentDateTime();
  StartSettingsList({QString::fromStdString(vm::DateLine(vm::UserDateText(now.date()).toStdString(),
                                                         vm::UserTimeText(now.time()).toStdString()))});
  // Demonstration mode: the fixed identity, nothing else.
  StopPolling();
  if (FDemoMode) {
    Q_EMIT InitialisationStarted(false);
    return EndInitialisation(vm::InitOutcome::Demo);
  }

  // No polling and no commands while the controls are filled.
  std::optional<vm::HoldCount::Hold> commandsOff(HoldCommands());
  Q_EMIT InitialisationStarted(FTasks.ShowsProgress());
  QCoreApplication::processEvents();
  if (FExitRequested) return EndInitialisation(vm::InitOutcome::Ended);

  // The identity, the channel count, then pages and bins on first use.
  sink.OnIdentity();
  SetChannelCount(vm::ChannelCountForModel(FModelNumber.toStdString()));
  sink.OnChannelCount(FChannelCount);
  QCoreApplication::processEvents();
  if (FExitRequested) return EndInitialisation(vm::InitOutcome::Ended);

  // Limits, then everything the instrument reports, in its fixed order. The
  // limits go on before the values, so that no value the instrument holds
  // is clamped by the wider design-time limits.
  SetLimits(vm::OperatingLimits{});
  sink.OnLimits();
  const uint64_t returns = FReturns;
  if (const auto error = ReadConfiguration(sink)) {
    // The user is told (the initialisation counts as running until then),
    // and the instrument goes back to a working state: commands are sent
    // again, both ticks run. Queued commands are kept; pending Refresh and
    // recall requests are dropped (they would fail the same way).
    Q_EMIT InitialisationEnded(vm::InitOutcome::Failed, QString::fromStdString(error->what()));
    RecoverAfterError();
    commandsOff.reset();
    if (FExitRequested) return vm::InitOutcome::Failed;
    StartPolling();
    ServeQueueSoon();
    return vm::InitOutcome::Failed;
  }
  if (FExitRequested) return EndInitialisation(vm::InitOutcome::Ended);
  if (FReturns != returns) {
    // Lost in the middle and taken back: the reading stopped at the reply
    // that timed out. The return asked for a Refresh, which starts again
    // from the identity.
    commandsOff.reset();
    return EndInitialisation(vm::InitOutcome::Lost);
  }
  sink.OnLimits();
  commandsOff.reset();
  StartPolling();
  return EndInitialisation(vm::InitOutcome::Done);
}

// --- Reading ----------------------------------------------------------------------

namespace {

// The link's exchanges for the configuration reader. `returns` is the
// instrument's count of returns: once it moves, the reading was interrupted
// and nothing more is asked.
class LinkQueries : public vm::InstrumentQueries {
 public:
  LinkQueries(TInstrumentLink &link, const uint64_t &returns) : link_(link), returns_(returns), start_(returns) {}
  std::string QueryText(const std::string &header) override {
    if (Interrupted()) return {};
    return link_.QueryText(QString::fromStdString(header)).toLatin1().toStdString();
  }
  int32_t QueryInteger(const std::string &header) override {
    if (Interrupted()) return 0;
    return link_.QueryInteger(QString::fromStdString(header));
  }
  bool Interrupted() const override { return returns_ != start_; }

 private:
  TInstrumentLink &link_;
  const uint64_t &returns_;
  const uint64_t start_;
};

// The window's sink, with the run state the system block reports taken
// into the cache before the window hears of the block.
class RunStateSink : public vm::ConfigurationSink {
 public:
  RunStateSink(vm::ConfigurationSink &sink, bool &running) : sink_(sink), running_(running) {}
  void OnSystem(const vm::SystemReadback &r) override {
    if (r.running) running_ = *r.running;
    sink_.OnSystem(r);
  }
  void OnTrigGate(const vm::TrigGateReadback &r) override { sink_.OnTrigGate(r); }
  void OnSecurity(int32_t state) override { sink_.OnSecurity(state); }
  void OnAutoStart(int32_t value) override { sink_.OnAutoStart(value); }
  void OnClocks(bool present, int32_t inputClock, int32_t outputClock) override {
    sink_.OnClocks(present, inputClock, outputClock);
  }
  void OnCounter(int32_t counterEnabled, int32_t counterSource) override {
    sink_.OnCounter(counterEnabled, counterSource);
  }
  bool BeforeChannels() override { return sink_.BeforeChannels(); }
  void OnChannelStart(int n) override { sink_.OnChannelStart(n); }
  void OnChannel(int n, const vm::ChannelReadback &r) override { sink_.OnChannel(n, r); }

 private:
  vm::ConfigurationSink &sink_;
  bool &running_;
};

}  // namespace

std::optional<vm::ConversionError> TInstrument::ReadConfiguration(vm::ConfigurationSink &sink) {
  LinkQueries io(*FLink, FReturns);
  RunStateSink withRunState(sink, FRunning);
  std::vector<std::string> record;
  auto error =
      vm::ReadConfiguration(io, withRunState, FChannelCount, FSystem, FChannels, record);
  if (!error && !FExitRequested && !io.Interrupted()) {
    FCachesUnsure = false;
    FUnreadSinceReturn = false;
  }
  for (const std::string &line : record)
    FSettingsList << QString::fromLatin1(line.data(), qsizetype(line.size()));
  Q_EMIT ConfigurationRead();
  return error;
}

TInstrument::ReplayResult TInstrument::ReplaySettingsFile(
    const std::vector<std::string> &lines, const std::function<bool()> &cancelRequested) {
  // The instrument takes a line at a time; this pause before every line of a
  // restore keeps it from missing one.
  constexpr int kReplayPauseMs = 30;
  ReplayResult r;
  for (const std::string &l : lines) r.commands += vm::ClassifySettingsLine(l) == vm::SettingsLineKind::Command;
  for (const std::string &text : lines) {
    if (cancelRequested && cancelRequested()) {
      r.cancelled = true;
      break;
    }
    QThread::msleep(kReplayPauseMs);
    if (vm::ClassifySettingsLine(text) != vm::SettingsLineKind::Command) continue;
    FLink->SendCommand(QString::fromStdString(vm::SettingsReplayLine(text)));
    ++r.sent;
    QCoreApplication::processEvents();
    if (FExitRequested) break;
  }
  return r;
}

bool TInstrument::ReadCalibration(const CalibrationView &view) {
  auto running = Begin(vm::Work::CalReadback);
  if (!running) return false;
  TInstrumentLink &link = *FLink;
  link.SendCommand(QString::fromStdString(vm::UnlockCommand()));
  link.SendCommand(QString::fromStdString(vm::StoreCalsCommand(true)));

  const QDateTime now = QDateTime::currentDateTime();
  FCalSettingsList.clear();
  for (const std::string &line : vm::CalHeaderLines(
           vm::UserDateText(now.date()).toStdString(), vm::UserTimeText(now.time()).toStdString(),
           FCaption.toStdString(), FSerialNumber, FFirmwareVersion.toStdString(),
           FFpgaVersion.toStdString()))
    FCalSettingsList << QString::fromStdString(line);

  if (view.Progress) view.Progress(QString::fromLatin1(vm::kInitializingSystemCals));
  vm::HoldCount::Hold commandsOff(FBusy.CommandsOff);

  // The unit's identity and the trigger/gate input; the model read may change
  // the channel count, so the channel part is listed afterwards.
  for (const vm::CalStep &step : vm::CalReadbackSteps(0)) {
    const QString header = QString::fromStdString(step.header);
    double recorded = 0;
    switch (step.item) {
      case vm::CalItem::Serial:
        SetSerialNumber(link.QueryInteger(header));
        recorded = FSerialNumber;
        break;
      case vm::CalItem::Badge:
        FBadgeNumber = link.QueryInteger(header);
        recorded = FBadgeNumber;
        break;
      case vm::CalItem::ExtGain:
        FTrigGateGainCal = link.QueryFloat(header);
        recorded = FTrigGateGainCal;
        break;
      case vm::CalItem::ExtOffset:
        FTrigGateOffCal = link.QueryFloat(header);
        recorded = FTrigGateOffCal;
        break;
      default:
        break;
    }
    FCalSettingsList << QString::fromStdString(vm::CalLine(step, recorded));
    if (view.ValueRead) view.ValueRead(step);
    if (FExitRequested) break;
  }

  if (view.BeforeChannels) view.BeforeChannels();
  int shown = 0;
  for (const vm::CalStep &step : vm::CalReadbackSteps(FChannelCount)) {
    if (FExitRequested) break;
    const int n = step.channel;
    if (n == 0) continue;
    if (n != shown) {
      if (view.ChannelStart) view.ChannelStart(n);
      shown = n;
    }
    vm::TChannelCal &c = FCal.Channel[size_t(n)];
    const QString header = QString::fromStdString(step.header);
    double recorded = 0;
    switch (step.item) {
      case vm::CalItem::Width:
        c.WidthCal = link.QueryInteger(header);
        recorded = c.WidthCal;
        break;
      case vm::CalItem::Delay:
        c.DelayCal = link.QueryInteger(header);
        recorded = c.DelayCal;
        break;
      case vm::CalItem::Gain:
        c.AmpGainCal = link.QueryFloat(header);
        recorded = c.AmpGainCal;
        break;
      case vm::CalItem::Offset:
        c.AmpOffCal = link.QueryFloat(header);
        recorded = c.AmpOffCal;
        break;
      default:
        break;
    }
    FCalSettingsList << QString::fromStdString(vm::CalLine(step, recorded));
    if (view.ValueRead) view.ValueRead(step);
  }
  return true;
}

TInstrument::ReplayResult TInstrument::LoadCalibration(const std::vector<std::string> &lines,
                                                       int channels,
                                                       const std::function<bool()> &cancelRequested) {
  // The instrument takes a line at a time: a pause before every line.
  constexpr int kLinePauseMs = 30;
  ReplayResult r;
  FCalSettingsList.clear();
  for (const std::string &l : lines) {
    FCalSettingsList << QString::fromStdString(l);
    r.commands += vm::ClassifyCalFileLine(l, channels) == vm::CalFileLineKind::Command;
  }
  for (const std::string &line : lines) {
    if (FExitRequested) break;
    if (cancelRequested && cancelRequested()) {
      r.cancelled = true;
      break;
    }
    QThread::msleep(kLinePauseMs);
    if (vm::ClassifyCalFileLine(line, channels) != vm::CalFileLineKind::Command) continue;
    FLink->SendCommand(QString::fromStdString(line));
    ++r.sent;
    QCoreApplication::processEvents();
  }
  return r;
}

void TInstrument::StartPolling() { FStatusTimer->start(); }

void TInstrument::StopPolling() { FStatusTimer->stop(); }

void TInstrument::StatusTick() {
  switch (MayStart(vm::Work::StatusPoll)) {
    case vm::Verdict::Run:
      break;
    case vm::Verdict::Cancel:
      // Polling ends for good in demonstration mode.
      FStatusTimer->stop();
      return;
    default:  // tried again at the next tick
      return;
  }
  FStatusTimer->stop();
  vm::BusyModel::Guard polling = Start(vm::Work::StatusPoll);
  UpdateStatus();
  Q_EMIT StatusTickEnded();
  polling.Release();
  // Not while the host looks for a lost instrument: its return starts it.
  if (!FExitRequested && !FWatching) FStatusTimer->start();
}

void TInstrument::UpdateStatus() {
  // The port may have gone (an unplugged adapter).
  if (!ComPort()->Open()) {
    if (FHost) FHost->PortLost();
    return;
  }
  // Once an error was reported the window blinks its label with the poll.
  const bool errorLatched = !FErrorState.NeedsQuery();
  if (!PollStatus()) return;
  Q_EMIT StatusPolled(errorLatched);
}

void TInstrument::PollWithinDwell(double dwell, double exchange) {
  if (!FStatusTimer->isActive()) return;
  // A poll is two or three exchanges.
  const double poll = 3 * exchange;
  const double due = FStatusTimer->remainingTime() / 1000.0;
  // Due inside the dwell (or just at its end, where the poll and the next
  // step race) but ending after it: the next step would wait for it. It
  // runs now instead (a little early) and ends within the dwell.
  if (poll < dwell && due < dwell + 0.010 && due + poll > dwell)
    QTimer::singleShot(0, this, [this] {
      if (FStatusTimer->isActive()) StatusTick();
    });
}

bool TInstrument::PollStatus() {
  const uint64_t returns = FReturns;
  const auto cutShort = [this, returns] { return FExitRequested || FReturns != returns; };
  const int32_t status = FLink->QueryInteger(QString::fromLatin1(vm::kStatusQuery));
  if (cutShort()) return false;
  FSystemStatus = status;
  if (const auto running = vm::RunStateAfterPoll(FRunning, FSystemStatus)) {
    const bool changed = *running != FRunning;
    FRunning = *running;
    Q_EMIT RunStateChanged(*running);
    if (changed) Q_EMIT SystemChanged(vm::SystemSetting::Running);
  }
  const bool hadAdjustableOutputs = FAdjustableOutputs;
  FAdjustableOutputs = vm::DecodeStatusWord(FSystemStatus).adjustableOutputs;
  if (FAdjustableOutputs != hadAdjustableOutputs) Q_EMIT AdjustableOutputsChanged();

  if (FShotCountShown && FShotCountShown()) {
    const int64_t count = FLink->QueryInt64(QString::fromLatin1(vm::kShotCountQuery));
    if (cutShort()) return false;
    FSystem.ShotCount = vm::ShotCountLow32(count);
    Q_EMIT ShotCountRead(count);
  }

  // Once an error was reported the instrument is not asked again.
  if (!FErrorState.NeedsQuery()) return true;
  const int32_t code = FLink->QueryInteger(QString::fromLatin1(vm::kErrorQuery));
  if (cutShort()) return false;
  if (FErrorState.OnReply(code)) Q_EMIT ErrorReported(code);
  return true;
}

// --- Identity -----------------------------------------------------------------

void TInstrument::ParseIDN() { FLink->ParseIDN(); }

vm::InstrumentIdentity TInstrument::Identity() const {
  vm::InstrumentIdentity id;
  id.CompanyBadge = FCompanyBadge.toStdString();
  id.ModelNumber = FModelNumber.toStdString();
  id.SerialNumber = FSerialNumber;
  id.FirmwareVersion = FFirmwareVersion.toStdString();
  id.FpgaVersion = FFpgaVersion.toStdString();
  return id;
}

void TInstrument::SetIdentity(const vm::InstrumentIdentity &id) {
  FCompanyBadge = QString::fromLatin1(id.CompanyBadge);
  FModelNumber = QString::fromLatin1(id.ModelNumber);
  FSerialNumber = id.SerialNumber;
  FFirmwareVersion = QString::fromLatin1(id.FirmwareVersion);
  FFpgaVersion = QString::fromLatin1(id.FpgaVersion);
  Q_EMIT IdentityChanged();
}

void TInstrument::SetSerialNumber(int32_t serial) {
  if (serial == FSerialNumber) return;
  FSerialNumber = serial;
  Q_EMIT IdentityChanged();
}

void TInstrument::SetChannelCount(int count) {
  if (count == FChannelCount) return;
  FChannelCount = count;
  Q_EMIT ChannelCountChanged(count);
}

// --- Calibration edits ------------------------------------------------------------

void TInstrument::SetChannelCal(int channel, const vm::TChannelCal &cal, const std::string &command) {
  FCal.Channel[size_t(channel)] = cal;
  QueueCommand(QString::fromStdString(command));
}

void TInstrument::SetTrigGateGainCal(double gain) {
  FTrigGateGainCal = gain;
  QueueCommand(QString::fromStdString(vm::CalExtGainCommand(gain)));
}

void TInstrument::SetTrigGateOffCal(double offset) {
  FTrigGateOffCal = offset;
  QueueCommand(QString::fromStdString(vm::CalExtOffsetCommand(offset)));
}

// --- Typed setters ------------------------------------------------------------------

void TInstrument::Set(const vm::ScriptSetting &setting) { Set(setting, vm::SettingCommand(setting)); }

void TInstrument::Set(const vm::ScriptSetting &setting, const std::string &command) {
  const double was = vm::SettingValue(Snapshot(), setting);
  vm::ApplyScriptSetting(setting, FSystem, FChannels, FRunning);
  QueueCommand(QString::fromStdString(command));
  if (vm::SettingValue(Snapshot(), setting) != was) TellChanged(setting);
}

void TInstrument::ClearShotCount() {
  QueueCommand(QString::fromStdString(vm::CounterClearCommand()));
  FSystem.ShotCount = 0;
}

void TInstrument::TellChanged(const vm::ScriptSetting &setting) {
  if (setting.channel > 0)
    Q_EMIT ChannelChanged(setting.channel, setting.channelField);
  else
    Q_EMIT SystemChanged(setting.systemField);
}

void TInstrument::NoteSettingsRestored() { Q_EMIT SettingsRestored(); }
