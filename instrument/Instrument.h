#pragma once
// TInstrument: what the program knows about the instrument, apart from
// any window. It owns the link (and with it the serial port), the command
// queue, the caches of the settings, the operating limits, the identity, the
// channel count, the last readbacks as replayable lines, the trigger/gate
// calibration, the status and error state, and the busy model that decides
// when a piece of work may talk to the instrument.
//
// One instrument is created at start-up and handed by reference to every window
// and port that works on the instrument; they read the state through the
// getters, change it through the typed setters only, and learn of each
// other's changes through the signals below, never through one another.
//
// Lifetime: the instrument outlives the windows that were handed it. Once
// ExitRequested() holds the link makes no exchange; the lists stay valid, so
// code interrupted by the end can run on.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <array>
#include <deque>
#include <functional>
#include <optional>

#include "instrument/core/ConfigurationReader.h"
#include "instrument/core/ControlRules.h"
#include "instrument/core/Initialisation.h"
#include "instrument/core/Readback.h"
#include "instrument/core/ScriptSettings.h"
#include "instrument/core/SettingChanges.h"
#include "instrument/core/StatusPoll.h"
#include "instrument/core/TaskQueue.h"
#include "instrument/core/BusyModel.h"
#include "link/core/EchoKind.h"
#include "link/core/Identity.h"
#include "link/core/UnitWatch.h"
#include "instrument/core/Calibration.h"

class QTimer;
class TInstrumentHost;
class TInstrumentLink;
class TReturnWatcher;
class TVMComPort;

class TInstrument : public QObject {
  Q_OBJECT

 public:
  explicit TInstrument(QObject *parent = nullptr);
  ~TInstrument() override;

  // --- Who runs it ----------------------------------------------------------
  // Answers the instrument's questions (the port's troubles, the manual
  // pick, the instrument lost); none: a port question is answered Abort, a
  // pick is cancelled, a loss is carried on from. Outlives the instrument's
  // work, or is unset before it goes.
  void SetHost(TInstrumentHost *host) { FHost = host; }

  // --- The link and the port ----------------------------------------------
  TInstrumentLink &Link() const { return *FLink; }
  // The serial port the link talks through: the instrument's own. Windows
  // never touch it; tests and benchmarks look at it.
  TVMComPort *ComPort() const;
  // The port to use: a server's address ("socket://HOST:PORT",
  // "rfc2217://HOST:PORT"), or empty for the local port the scan or the
  // pick chooses.
  void SetPortAddress(const QString &address);
  // The port as the caption names it (an address, or the n of "COM<n>"),
  // and its rate.
  QString PortCaptionName() const;
  int PortBaud() const;
  // The port as boxes name it ("COM3", or the address), and whether it is
  // an address the user gave rather than a port of this machine.
  QString PortLabel() const;
  bool PortIsAddress() const;
  // Why the port let its connection go (a server's protocol error), or "".
  QString PortLossReason() const;
  // Opens the port `port` names (a COM<n> entry, a device path that leads to
  // one, a socket:// or rfc2217:// address) with the instrument's line
  // settings and no question to anyone: why it could not, or nothing when
  // it is open. For hosts with no one to ask.
  std::optional<QString> OpenNamedPort(const QString &port);
  // Closes the port (a new copy of the program is to open it).
  void ClosePort();
  // Carries on after a loss the user chose to ignore: the port the watcher
  // closed is opened again, and purged.
  void ReopenPort();
  // Why the last scan found nothing, as a failure box's detailed text.
  QString ScanRefusalDetail() const;

  // --- What runs, and whether more may start -----------------------------
  // The program is ending: no exchange is made any more. Read inside reply
  // waits, so kept a plain flag.
  bool ExitRequested() const { return FExitRequested; }
  // Also stops the instrument's clock (no tick runs any more) and closes
  // the port, quietly.
  void RequestExit();
  // Running without an instrument.
  bool DemoMode() const { return FDemoMode; }
  void SetDemoMode(bool on) { FDemoMode = on; }
  // How start-up finds the instrument: the port SetPortAddress named or the
  // scan's, the manual pick (through the host), or none (demonstration
  // mode, "Entering Demo Mode" told as a Notice).
  enum class StartMode { Discover, Pick, Demo };
  // Start-up: the port is opened and the instrument identified; when none
  // answers the host is asked (NoInstrumentFound: demonstration mode, or
  // not). Then reply waits dispatch events and the first initialisation
  // (Launch) follows half a second later. False: start-up ends here (the
  // pick cancelled, the host restarting or ending the program).
  bool Start(StartMode mode);
  // Start-up with no one to ask: the port `port` names is opened (see
  // OpenNamedPort; "": the scan's) and the unit identified. A known model
  // that is `expected` (when given) goes on as above: the first
  // initialisation half a second later. Otherwise the port is closed, no
  // launch is armed, and why is returned.
  std::optional<QString> Start(const QString &port, const std::optional<vm::UnitId> &expected = std::nullopt);
  // The first initialisation, served like a Refresh (the progress shows; a
  // recall chosen before it is served too), then the status poll. Behind
  // a Refresh already reading, it is served by the task tick after it.
  void Launch();
  // Start-up's first initialisation is still to come.
  bool StartupPending() const { return FStartupPending; }
  // Whether a modal dialog is open; installed by the window side.
  void SetModalDialogQuery(std::function<bool()> query) { FModalDialogOpen = std::move(query); }
  vm::Verdict MayStart(vm::Work work) const;
  // Marks `work` running until the returned guard ends (on every path out,
  // exceptions included); its end also ends a request for it.
  vm::BusyModel::Guard Start(vm::Work work) { return FBusy.Start(work); }
  // Starts `work` when it may run now. Calibration work is marked requested
  // first (the status poll and scripts wait for it meanwhile). Deferred work
  // is retried here, the one place retries are scheduled: by the timer a
  // window registered for that work (SetRetryTimer), else by calling `again`
  // after vm::RetryAfterMs(work), unless `context` has gone by then.
  std::optional<vm::BusyModel::Guard> Begin(vm::Work work, QObject *context = nullptr,
                                            std::function<void()> again = {});
  // The window timer that retries deferred `work` (its interval is the pause).
  void SetRetryTimer(vm::Work work, QTimer *timer);
  // A deferred `work` is not retried until it is asked for again.
  void CancelRetry(vm::Work work);
  // Nothing is sent and the queue drops new commands while the controls are
  // filled from the instrument (see vm::BusyModel::CommandsOff).
  bool CommandsDisabled() const { return FBusy.CommandsDisabled(); }
  // Sending off until the returned hold ends (the controls are being filled).
  [[nodiscard]] vm::HoldCount::Hold HoldCommands() { return vm::HoldCount::Hold(FBusy.CommandsOff); }
  // Whether `work` is running now.
  bool Running(vm::Work work) const { return FBusy.Running(work); }
  bool CalReadPending() const { return FBusy.Requested(vm::Work::CalReadback); }
  bool CalLoadPending() const { return FBusy.Requested(vm::Work::CalLoad); }

  // --- The command queue -------------------------------------------------
  const vm::TaskQueue &Tasks() const { return FTasks; }
  // The oldest queued command, taken without being sent.
  std::optional<std::string> TakeNextCommand() { return FTasks.TakeNextCommand(); }
  // Queues one command like a user's edit (dropped while CommandsDisabled).
  void QueueCommand(const QString &command);
  // Queues a script's line; its reply comes back through RemoteLineAnswered.
  void QueueRemoteLine(const QString &line, uint64_t ticket);
  // Queues a command of the panel's own whose reply its sender waits for (a
  // scan's step): kept like a script's line while sending is off, answered
  // through CommandAnswered under the returned ticket.
  uint64_t QueueAnsweredCommand(const QString &command);
  // A script's set line the instrument took without error: the one cache
  // field it sets takes the value (ScriptSettingFollowed). False when the
  // line is none the program can read so; the caller then reads back.
  bool FollowScriptLine(const QString &line);
  // Refresh: the whole configuration is read again at the next free tick.
  void RequestRefresh();
  // Storage-bin recall, served like a Refresh after "*RCL <bin>".
  void RequestRecall(int bin);

  // --- While the instrument is away ----------------------------------------
  // From the loss of the instrument until the readback after its return,
  // the user's edits are held, not sent (the ones queued when it went away
  // with them) and the queue is not served; a script's lines wait in it.
  bool Away() const { return FAway; }
  // Looking for the instrument: the queue is not served.
  bool Watching() const { return FWatching; }
  // It came back and no readback has completed since: a unit that answers
  // who it is but times out on the rest.
  bool UnreadSinceReturn() const { return FUnreadSinceReturn; }
  // The readback after the return has ended: the held edits join the queue
  // in order, each shown in its control and cache again (the readback
  // showed the instrument's values), and the queue is served again.
  void EndAway();
  int HeldEdits() const { return int(FHeld.size()); }
  vm::SettingsSnapshot Snapshot() const;
  // The user chose not to send them.
  void DropHeldEdits();
  // The instrument is lost and the host asks the user: no poll, edits are
  // held, and the instrument is looked for once a second while the host's
  // question waits (WaitWhileAway). Back first: it is read again (a
  // Refresh), the held edits follow the readback, and nullopt is returned
  // (the question stays up while a unit that answered before has not
  // completed a readback since). Otherwise the user's answer: the held
  // edits go the old way.
  std::optional<int> AwaitReturn();
  // The same with no one to ask: looked for until it is back, then read.
  void LookForReturn();
  // The unit last offered (OtherUnitAnswers) is not offered again.
  void DeclineOffer();

  // --- Initialisation ----------------------------------------------------------
  // The one sink that hears of the initialisation's steps and of each block
  // read (the window's controls). None: a quiet one, which polls the status
  // before the channels. Registered once, unset before the sink goes.
  void SetConfigurationSink(vm::ConfigurationSink *sink) { FSink = sink; }
  // The initialisation: the record starts with the date; in demonstration
  // mode that is all. Otherwise the poll stops and sending is off while the
  // channel count follows the model, the limits are set and the whole
  // configuration is read (the sink hears of each step), then polling
  // starts again. InitialisationStarted and InitialisationEnded tell of it.
  // Never nested: NotRun while one runs.
  vm::InitOutcome Initialise();
  // The last initialisation read the whole configuration (not in
  // demonstration mode, not ended by an error or a loss).
  bool ConfigurationKnown() const { return FConfigurationKnown; }

  // --- The instrument's clock -----------------------------------------------
  // The task tick (every 5 ms while the queue has work) serves the queue;
  // the status poll runs once a second while polling is on. Both skip or
  // defer their tick while other work talks to the instrument (the busy
  // model), and both stop for good once the program's end is requested.
  // The timers are the instrument's children "TaskTimer" and "StatusTimer".
  void StartPolling();
  void StopPolling();
  // The port's presence (PortLost when it has gone), then PollStatus;
  // StatusPolled once the replies are in. The initialisation polls so too.
  void UpdateStatus();
  // A scan's dwell of `dwell` seconds begins (a step's exchange takes
  // `exchange`): a poll that would end after the dwell runs now instead.
  void PollWithinDwell(double dwell, double exchange);
  // The task tick is armed: the queue is served at its next tick.
  void ServeQueueSoon();

  // --- Reading the instrument ------------------------------------------------
  // What a replay sent.
  struct ReplayResult {
    int sent = 0;      // command lines sent
    int commands = 0;  // command lines the file holds
    bool cancelled = false;
  };
  // Sends the command lines of a settings file (the others are passed over),
  // a pause before every line and the window's events dispatched after each
  // command; `cancelRequested` is asked before every line. Stops at the
  // program's end.
  ReplayResult ReplaySettingsFile(const std::vector<std::string> &lines,
                                  const std::function<bool()> &cancelRequested);

  // What the calibration readback tells its window as it goes.
  struct CalibrationView {
    std::function<void(const QString &text)> Progress;  // the reading starts
    std::function<void(int channel)> ChannelStart;       // channel n's values come next
    // A value is in the caches (Cal, the trigger/gate pair, the identity)
    // and in CalSettingsList.
    std::function<void(const vm::CalStep &step)> ValueRead;
    // The unit's model has been read: the channel count is final.
    std::function<void()> BeforeChannels;
  };
  // The calibration readback, when it may run now (else CalTimer retries
  // it): unlocks, switches storing on, then reads the identity, the
  // trigger/gate input and every channel's values with sending off,
  // recording the header and each value in CalSettingsList. False when it
  // did not run.
  bool ReadCalibration(const CalibrationView &view);
  // Sends a calibration file: CalSettingsList becomes its lines; its
  // command lines for up to `channels` channels are sent, a pause before
  // every line and events dispatched after each; `cancelRequested` is asked
  // before every line. The caller holds the CalLoad work.
  ReplayResult LoadCalibration(const std::vector<std::string> &lines, int channels,
                               const std::function<bool()> &cancelRequested);

  // Whether the shot count is on show (the poll reads it only then); set by
  // the window side.
  void SetShotCountShownQuery(std::function<bool()> query) { FShotCountShown = std::move(query); }

  // --- The instrument -----------------------------------------------------
  // Identity from the identity query; BadgeNumber is the model number the
  // calibration readback read with "*BAD".
  const QString &CompanyBadge() const { return FCompanyBadge; }
  const QString &ModelNumber() const { return FModelNumber; }
  int32_t SerialNumber() const { return FSerialNumber; }
  int32_t BadgeNumber() const { return FBadgeNumber; }
  const QString &FirmwareVersion() const { return FFirmwareVersion; }
  const QString &FpgaVersion() const { return FFpgaVersion; }
  vm::InstrumentIdentity Identity() const;
  // Takes the identity as a whole (IdentityChanged).
  void SetIdentity(const vm::InstrumentIdentity &id);
  void SetSerialNumber(int32_t serial);
  void SetBadgeNumber(int32_t badge) { FBadgeNumber = badge; }
  // Sends "*IDN?" and sets the identity from the reply (fields the reply
  // does not give keep their values).
  void ParseIDN();
  // The main window's caption as the last initialisation set it; the
  // calibration list records it.
  const QString &Caption() const { return FCaption; }
  void SetCaption(const QString &caption) { FCaption = caption; }

  int ChannelCount() const { return FChannelCount; }
  void SetChannelCount(int count);

  // Last value sent to or read from the instrument, per setting.
  const vm::TSystemParameters &System() const { return FSystem; }
  const vm::TChannelTable &Channels() const { return FChannels; }  // 1..8, element 0 unused
  const vm::TChannelParameters &Channel(int n) const { return FChannels[size_t(n)]; }
  // Operating limits and resolutions, assigned at every initialisation.
  const vm::OperatingLimits &Limits() const { return FLimits; }
  void SetLimits(const vm::OperatingLimits &limits) { FLimits = limits; }

  // Calibration as last read from or sent to the instrument: per channel,
  // and the trigger/gate input's.
  const vm::TCalibration &Cal() const { return FCal; }
  double TrigGateGainCal() const { return FTrigGateGainCal; }
  double TrigGateOffCal() const { return FTrigGateOffCal; }
  // A calibration edit: the values take effect in the cache and `command`
  // is queued like a user's edit.
  void SetChannelCal(int channel, const vm::TChannelCal &cal, const std::string &command);
  void SetTrigGateGainCal(double gain);
  void SetTrigGateOffCal(double offset);

  // Status: what the last reply to "*SS" says, and the error latch's code.
  bool SystemRunning() const { return FRunning; }
  bool AdjustableOutputs() const { return FAdjustableOutputs; }
  int32_t ErrorCode() const { return FErrorState.ErrorCode(); }

  // Commands have gone out since the last complete readback whose effect
  // the caches do not show (a typed terminal line, a script's line that
  // could not be followed): what the instrument holds must be read before
  // it is taken as the state to go back to.
  bool CachesUnsure() const { return FCachesUnsure; }
  void MarkCachesUnsure() { FCachesUnsure = true; }

  // Last readbacks as replayable command lines. The readbacks add their
  // lines; the window starts the record with its header (date, caption,
  // identity labels) and a restore starts it with the file's lines.
  const QStringList &SettingsList() const { return FSettingsList; }
  const QStringList &CalSettingsList() const { return FCalSettingsList; }
  void StartSettingsList(const QStringList &lines) { FSettingsList = lines; }
  void AddSettingsLine(const QString &line) { FSettingsList << line; }
  void ClearCalSettingsList() { FCalSettingsList.clear(); }

  // --- Typed setters -------------------------------------------------------
  // Each gives one setting a value as an edit of its control does: the cache
  // takes it, the edit's command is queued (held while the instrument is
  // away, dropped while CommandsDisabled) and, when the value changed, the
  // one signal that names the setting is told. The caller has held the value
  // to the edit rules (vm::InterpretSetLine reads the command back into it).
  void Set(const vm::ScriptSetting &setting);
  // The same with the exact command the control sends (a list whose word is
  // its caption).
  void Set(const vm::ScriptSetting &setting, const std::string &command);
  void SetDelay(int channel, double seconds) { SetChannel(channel, vm::ChannelSetting::Delay, seconds); }
  void SetWidth(int channel, double seconds) { SetChannel(channel, vm::ChannelSetting::Width, seconds); }
  void SetPeriod(double seconds) { SetSystem(vm::SystemSetting::Period, seconds); }
  void SetThreshold(double volts) { SetSystem(vm::SystemSetting::Threshold, volts); }
  void SetRunning(bool run) { SetSystem(vm::SystemSetting::Running, run); }
  void SetChannel(int channel, vm::ChannelSetting field, double value) {
    Set(vm::ChannelValue(channel, field, value));
  }
  void SetChannel(int channel, vm::ChannelSetting field, double value, const std::string &command) {
    Set(vm::ChannelValue(channel, field, value), command);
  }
  void SetSystem(vm::SystemSetting field, double value) { Set(vm::SystemValue(field, value)); }
  // Clears the shot counter; the count reads 0 until the next poll.
  void ClearShotCount();

  // A settings file has been sent and read back.
  void NoteSettingsRestored();

 Q_SIGNALS:
  // What the link tells, emitted while the link waits (connect directly).
  // One line for the terminal: a command sent or a reply received.
  void EchoLine(const QString &text, vm::EchoKind kind);
  // The terminal is emptied (after a successful scan).
  void EchoCleared();
  // One line for the communication log (written when logging is on).
  void LogLine(const QString &line);
  // A plain notice for the user ("No available ports.").
  void Notice(const QString &text);
  // The queue has work (a command, a script's line or a request): the
  // window's task timer serves it.
  void CommandsQueued();
  void RemoteLineAnswered(uint64_t ticket, const QString &reply);
  void CommandAnswered(uint64_t ticket, const QString &reply);
  void ChannelCountChanged(int count);
  void IdentityChanged();
  // One setting of channel `channel` / of the system (T0, trigger, clocks,
  // counter, auto start, the run state) changed: an edit, a script's line
  // followed, a status poll's news, an undo.
  void ChannelChanged(int channel, vm::ChannelSetting field);
  void SystemChanged(vm::SystemSetting field);
  // A readback wrote the caches (start-up, Refresh, recall, restore, the
  // follow-up of a script, the return of the instrument): one signal for
  // the whole configuration.
  void ConfigurationRead();
  // A kind of work started or ended, or was asked for (the busy model).
  void BusyChanged();
  // The status poll's news.
  void RunStateChanged(bool running);
  void AdjustableOutputsChanged();
  void ShotCountRead(qint64 count);
  void ErrorReported(int code);
  // `was`: the value the setting had before.
  void ScriptSettingFollowed(const vm::ScriptSetting &setting, double was);
  void SettingsRestored();
  // The number of held edits changed.
  void HeldEditsChanged(int count);
  // A status poll's replies are in; `errorLatched`: an error had been
  // reported before it (the window blinks its label with the poll).
  void StatusPolled(bool errorLatched);
  // A tick of the status poll ends (still counted as running).
  void StatusTickEnded();
  // A Refresh or recall is about to be served, and has been.
  void RequestServing(const vm::TaskRequest &request);
  void RequestServed(const vm::TaskRequest &request);
  // An initialisation began (`showsProgress`: a Refresh or recall, whose
  // progress is shown), and how it ended. `error`: why the reading failed;
  // the initialisation counts as running until the slots have returned.
  void InitialisationStarted(bool showsProgress);
  void InitialisationEnded(vm::InitOutcome outcome, const QString &error);
  // While the instrument is looked for: the lost unit answers on `port`
  // (taken back), or another one answers there (only offered).
  void InstrumentBack(const QString &port);
  void OtherUnitAnswers(const QString &model, int serial, const QString &port);

 private:
  // The instrument is lost: edits are held from now on (Away).
  void BeginAway();
  // A Refresh asked for quietly: the caller serves it (TakeRequest) or
  // starts the task timer itself.
  void RequestReinit() { FTasks.RequestReinit(); }
  // The waiting Refresh/recall, taken for serving; FinishRequest ends it.
  std::optional<vm::TaskRequest> TakeRequest() { return FTasks.TakeRequest(); }
  void FinishRequest() { FTasks.FinishRequest(); }
  // An initialisation failed: the requests are dropped, the commands kept.
  void RecoverAfterError() { FTasks.RecoverAfterError(); }
  // The instrument answers again: the queue is served (its readback first);
  // edits are still held.
  void Returned();
  // How often the instrument came back. Work that began at one count and
  // ends at another was interrupted by the loss: the exchange that timed
  // out ended empty, and what it read is no reply. Its return asked for a
  // Refresh, which does the reading again from the start.
  uint64_t Returns() const { return FReturns; }
  // The settings as the panel knew them when the instrument was lost.
  const vm::SettingsSnapshot &AwaySnapshot() const { return FAwaySnapshot; }
  // Commands that go out before the held edits when the instrument is back
  // (the panel's settings sent again), followed like them.
  void HoldFirst(const std::vector<std::string> &commands);
  // Sends "*RCL <bin>": the instrument's settings become those of the bin.
  void RecallBin(int bin);
  // Nothing is known to run (before the first readback).
  void ForgetRunState() { FRunning = false; }
  // The configuration readback: every block the instrument reports, in its
  // fixed order, into the caches and SettingsList; `sink` hears of each
  // block as it is decoded (the progress, the controls). An unreadable reply
  // ends the reading; its error is returned. A loss the instrument came back
  // from ends it too, without an error (Returns() tells).
  std::optional<vm::ConversionError> ReadConfiguration(vm::ConfigurationSink &sink);
  void ConnectLink();
  // One tick of the status poll, as the clock runs it.
  void StatusTick();
  // One run of the task tick: commands queued before a Refresh or recall
  // go out first, then the request is served, then every
  // queued entry, also those queued meanwhile; a script's line is answered
  // (RemoteLineAnswered). Armed again while work is left.
  void TaskTick();
  // The status poll's exchanges: run state, adjustable outputs, the shot
  // count (when the shot-count query answers true after the status reply) and a
  // new error. What changed is told through RunStateChanged,
  // AdjustableOutputsChanged, ShotCountRead and ErrorReported as each reply
  // comes. False when the program's end or a loss the instrument came back
  // from cut it short (the reply that timed out is not read as a status).
  bool PollStatus();
  // Whether the queue has work: a command, a script's line or a request.
  bool QueueHasWork() const;
  // A script's line has its reply (RemoteLineAnswered).
  void AnswerRemoteLine(uint64_t ticket, const QString &reply);
  void ServeQueue();
  // Serves a Refresh or recall: RequestServing, "*RCL" for a recall,
  // Initialise, RequestServed, then after a return the offer of the
  // panel's settings (through the host) and the held edits.
  void ServeRequest(const vm::TaskRequest &request);
  bool PickPort();
  // Scans the ports for an instrument of a known model; true when found,
  // the port then open on it (see TInstrumentLink::FindInstrument).
  bool FindInstrument();
  // From now on a reply wait dispatches events (start-up's connection is
  // chosen), with the reply time the instrument needs.
  void DispatchEventsInReplies();
  void EnterDemoMode();
  // Start-up has found its unit: the first initialisation (Launch) is
  // armed, reply waits dispatch events.
  void ArmLaunch();
  TReturnWatcher *Watcher();
  void WatcherFound(const QString &port);
  vm::InitOutcome InitialiseSteps();
  vm::InitOutcome EndInitialisation(vm::InitOutcome outcome);
  // After the readback that followed a return: the panel's settings offered
  // (through the host) when the instrument came back with others.
  void OfferPanelSettings();
  // Work joined the queue: the task tick is armed, and when nothing is
  // under way the queue goes out as soon as control returns to the event
  // loop, not at the next tick.
  void Queued();
  void KeepUnanswered(std::string command);
  // Tells of a changed setting: ChannelChanged or SystemChanged.
  void TellChanged(const vm::ScriptSetting &setting);

  TInstrumentLink *FLink = nullptr;
  TInstrumentHost *FHost = nullptr;
  QTimer *FTaskTimer = nullptr;    // 5 ms while the queue has work
  QTimer *FStatusTimer = nullptr;  // 1000 ms, the status poll
  QTimer *FLaunchTimer = nullptr;  // 500 ms, once: start-up's first initialisation
  vm::ConfigurationSink *FSink = nullptr;
  bool FConfigurationKnown = false;
  bool FKnownWhenLost = false;  // ConfigurationKnown when the instrument went away
  TReturnWatcher *FWatcher = nullptr;  // made at the first loss
  bool FAwaitingAnswer = false;        // the host's question waits (AwaitReturn)
  vm::BusyModel FBusy;
  vm::TaskQueue FTasks;
  bool FExitRequested = false;
  bool FDemoMode = false;
  bool FStartupPending = false;
  std::function<bool()> FModalDialogOpen;
  std::function<bool()> FShotCountShown;
  std::array<QPointer<QTimer>, vm::kWorkKinds> FRetryTimers{};
  bool FAway = false;
  bool FWatching = false;
  uint64_t FReturns = 0;
  bool FUnreadSinceReturn = false;
  std::deque<std::string> FHeld;
  vm::SettingsSnapshot FAwaySnapshot;
  // The panel's own tickets lie above every ticket the remote port draws.
  uint64_t FNextOwnTicket = uint64_t(1) << 63;
  int FFollowedLines = 0;  // script lines FollowScriptLine took

  QString FCompanyBadge;
  QString FModelNumber;
  int32_t FSerialNumber = 0;
  int32_t FBadgeNumber = 0;
  QString FFirmwareVersion;
  QString FFpgaVersion;
  QString FCaption;
  int FChannelCount = 4;
  vm::TSystemParameters FSystem{};
  vm::TChannelTable FChannels{};
  vm::OperatingLimits FLimits{};
  vm::TCalibration FCal;
  double FTrigGateGainCal = 0;
  double FTrigGateOffCal = 0;
  int32_t FSystemStatus = 0;
  bool FRunning = false;
  bool FAdjustableOutputs = false;
  vm::ErrorLatch FErrorState;
  bool FCachesUnsure = false;
  QStringList FSettingsList;
  QStringList FCalSettingsList;
};
