#pragma once
// TMainForm: the program's main window. It owns every control, the launch
// timer and the version reader; what it knows of the instrument (link,
// queue, caches, identity, busy model) is the instrument it was handed, which
// it shares with the service window and the remote-control port.
//
// Lifetime: the single instance MainForm lives until the outermost event loop
// has returned. ExitApp and RestartApp only *request* the end; code that was
// interrupted by them (a reply wait, a status poll) runs on with a valid
// instrument port and valid lists, while the exchange primitives send nothing more.
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/core/StartSwitches.h"
#include "link/core/LogFile.h"
#include "forms/MainWindowForm.h"
#include "ui/MessageInfo.h"
#include "ui/WaitingBox.h"
#include "main/core/UndoHistory.h"
#include "instrument/Instrument.h"
#include "instrument/InstrumentHost.h"

class QAction;
class QColor;
class QTextEdit;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QListWidget;
class QMenu;
class QPixmap;
class QRect;
class QPushButton;
class QTimer;
class QWidget;
class TPlusSpinEdit;
class TrpVersionInfo;
class TInputLock;
class TScanTool;

// Arrays of 8 controls indexed 1..8 (element 0 unused), like BinSave[n].
template <class T>
using TControlArray = std::array<T *, 9>;

// One column of the channel pages: the control of page-table row `Row` (its
// group box when `Group`) of each channel, indexed 1..8; null for element 0
// and for a page not built. Read only: the pages are bound as a whole.
template <class T, std::size_t Row, bool Group = false>
class TChannelColumn {
 public:
  explicit TChannelColumn(const std::array<forms::TChannelPage, 9> &pages) : FPages(pages) {}
  T *operator[](std::size_t n) const {
    if (n >= FPages.size()) return nullptr;
    if constexpr (Group)
      return FPages[n].Groups[Row];
    else
      return static_cast<T *>(FPages[n].Controls[Row]);
  }

 private:
  const std::array<forms::TChannelPage, 9> &FPages;
};

// How the program was asked to start. main() fills it from the command line
// and the keys held at start; tests fill it directly.
struct TStartOptions {
  vm::StartSwitches Switches;
  // Space held: pick the port by hand. Left Shift held: demonstration
  // mode. Asked once at start-up; LeftShiftHeld again when the user
  // declines a new scan. Unset means "not held".
  std::function<bool()> SpaceHeld;
  std::function<bool()> LeftShiftHeld;
  // False: build the window and its components only (no FormCreate), so a
  // test can set the component up by hand.
  bool RunFormCreate = true;
};

class TMainForm : public QMainWindow, private TInstrumentHost {
  Q_OBJECT

 public:
  using StartOptions = TStartOptions;

  // A window on `instrument`, which outlives it.
  explicit TMainForm(TInstrument &instrument, StartOptions Options = {},
                     QWidget *parent = nullptr);
  // A window with an instrument of its own (tests, benchmarks).
  explicit TMainForm(StartOptions Options = {}, QWidget *parent = nullptr);
  ~TMainForm() override;

  // What the program knows about the instrument.
  TInstrument &Instrument;

  // --- Components --------------------------------------------------------
  // Every fixed control of the window, as built (channel 1's page in Ui.Ch1).
  forms::TMainWindowControls Ui;
  TrpVersionInfo *VersionInfo = nullptr;
  QTextEdit *ResponseList = nullptr;  // the terminal
  QAction *Exit1 = nullptr;
  QAction *R1 = nullptr;
  QAction *EnableLoggingMenu = nullptr;

  // --- Flags of the window (all start false) ------------------------------
  bool LoggingEnabled = false;  // LogFile is open and written
  bool ServiceWindowRequested = false;
  bool ChannelTabsCreated = false;
  bool StorageBinsCreated = false;
  // Set once RestartApp has run (the instrument's ExitRequested with it).
  bool RestartRequested = false;

  // --- Communication log ------------------------------------------------
  vm::LogFile LogFile;
  QString LogUserName;    // USERNAME, else USER; made safe when the file is named
  QString LogStartStamp;  // "mm-dd-yy_hh-nn-ss" of the start

  // --- Channel pages (page 1 bound in FormCreate, the rest later) --------
  // Each page's controls as built, one per row of forms::kChannelArrayTable;
  // element n is channel n's page (element 0 unused).
  std::array<forms::TChannelPage, 9> ChPages{};
  // Named views of the columns the window's own code addresses: ChDelayAdj[n]
  // is channel n's "ChDelayAdj<n>" (null while its page is not built).
  TChannelColumn<QCheckBox, forms::RowOf("ChEnablebox")> ChEnablebox{ChPages};
  TChannelColumn<TPlusSpinEdit, forms::RowOf("ChDelayAdj")> ChDelayAdj{ChPages};
  TChannelColumn<TPlusSpinEdit, forms::RowOf("ChWidthAdj")> ChWidthAdj{ChPages};
  TChannelColumn<QComboBox, forms::RowOf("ChModeSel")> ChModeSel{ChPages};
  TChannelColumn<TPlusSpinEdit, forms::RowOf("ChBurstAdj")> ChBurstAdj{ChPages};
  TChannelColumn<TPlusSpinEdit, forms::RowOf("ChDutyOnAdj")> ChDutyOnAdj{ChPages};
  TChannelColumn<TPlusSpinEdit, forms::RowOf("ChDutyOffAdj")> ChDutyOffAdj{ChPages};
  TChannelColumn<TPlusSpinEdit, forms::RowOf("ChWaitCountAdj")> ChWaitCountAdj{ChPages};
  TChannelColumn<QComboBox, forms::RowOf("ChOutputModeSel")> ChOutputModeSel{ChPages};
  TChannelColumn<QComboBox, forms::RowOf("ChPolaritySel")> ChPolaritySel{ChPages};
  TChannelColumn<TPlusSpinEdit, forms::RowOf("ChAmplitudeAdj")> ChAmplitudeAdj{ChPages};
  TChannelColumn<QListWidget, forms::RowOf("ChMuxSelect")> ChMuxSelect{ChPages};
  TChannelColumn<QComboBox, forms::RowOf("ChControlModeSel")> ChControlModeSel{ChPages};
  TChannelColumn<QComboBox, forms::RowOf("ChPhaseSyncSel")> ChPhaseSyncSel{ChPages};
  TChannelColumn<QComboBox, forms::RowOf("ChGateModeSel")> ChGateModeSel{ChPages};
  TChannelColumn<QComboBox, forms::RowOf("ChGateLogicSel")> ChGateLogicSel{ChPages};
  TChannelColumn<QComboBox, forms::RowOf("ChSyncSourceSel")> ChSyncSourceSel{ChPages};
  TChannelColumn<QGroupBox, forms::RowOf("ChAmplitudeAdjGrp"), true> ChAmplitudeAdjGrp{ChPages};
  TChannelColumn<QGroupBox, forms::RowOf("ChBurstCountGrp"), true> ChBurstCountGrp{ChPages};
  TChannelColumn<QGroupBox, forms::RowOf("ChDutyOnGrp"), true> ChDutyOnGrp{ChPages};
  TChannelColumn<QGroupBox, forms::RowOf("ChDutyOffGrp"), true> ChDutyOffGrp{ChPages};
  TChannelColumn<QPushButton, forms::RowOf("ChReArmBtn")> ChReArmBtn{ChPages};
  TControlArray<QAction> BinSave{};
  TControlArray<QAction> BinRestore{};

  // Focus memory of the system page control, one slot per page.
  QList<QWidget *> FActiveSysControls;

  const StartOptions &Options() const { return FOptions; }

  // --- Start-up, exit, restart ------------------------------------------
  void FormCreate();
  // Brings the window into agreement with the instrument: its
  // initialisation, shown through the window's sink and the
  // InitialisationStarted/Ended slots (see MainInit.cpp).
  void Initialize();
  // The identity in the caption, the labels and the record's header.
  void ShowIdentity();
  // `args` go to the new copy (a fresh start on a given port).
  void RestartApp(const QStringList &args = {});
  void ExitApp();

  // --- Command queue ---------------------------------------------------
  // Queues one instrument command in the instrument; the task timer sends it.
  // Dropped while CommandsDisabled is set (the readback fills the controls).
  void QueuedCommandToPort(const QString &commandstr);

  // ===== Initialisation, readback, queue, status (MainInit.cpp,
  // MainReadback.cpp, MainQueue.cpp, MainStatus.cpp) =====================
  // Operating limits onto the numeric controls of the system page and of
  // channels 1..ChannelCount.
  void SetResolutionRanges();
  // Pages "TabCh2".."TabCh<ChannelCount>" as copies of channel 1's page,
  // bound into the control arrays; once per run.
  void CreateChannelTabs();
  // Storage-bin menu items 2..6; once per run.
  void UpdateStorageBins();
  // Channels whose controls exist (1 + the pages built by CreateChannelTabs).
  int BuiltChannels() const;

  // Channel chnum's multiplexer marks from ChannelParameters[chnum].Mux.
  void UpdateChMux(int chnum);
  // Controls of one decoded block of the configuration readback (the
  // initialisation's reading sequence decodes and applies them).
  void ApplySystemReadback(const vm::SystemReadback &r);
  void ApplyTrigGateReadback(const vm::TrigGateReadback &r);
  void ApplyChannelReadback(int chnum, const vm::ChannelReadback &r);
  // The page table: the control of each channel setting showing the cache
  // (and, for the settings with a display of their own, what the readback
  // `r` told).
  void ShowChannelField(int chnum, vm::ChannelSetting setting, const vm::ChannelReadback &r);
  // The one control of a setting that changed in the instrument (its
  // ChannelChanged, SystemChanged: a script's line, an undo, a status poll),
  // filled from the cache with sending off, and the enabling rules that hang
  // on it.
  void ShowSystemSetting(vm::SystemSetting setting);
  void ShowChannelSetting(int chnum, vm::ChannelSetting setting);

  void RunStopbtnClick();
  void SystemStart();
  void SystemStop();
  void SaveStorageBin(QObject *Sender);
  void RecallStorageBin(QObject *Sender);
  void Up1Click();

  // Status poll: the window's part (the error label's blink); the
  // instrument polls and tells what it read.
  void ApplyAdjustableOutputs();
  void ShowRunState(bool running);
  void ShowError(int code);
  void ShotCountEnblClick();
  void ClearShotCountClick();
  // Tools, "Service" (access code) and "Service Window" (MainService.cpp).
  void ServiceMenuClick();
  void ServiceWindowMenuClick();
  // Runs the service window's initialisation and shows it (an open one is
  // brought to the front). Set by the program's entry once that window
  // exists: the service window sits above this one.
  std::function<void()> OpenServiceWindow;
  // Tools, "Timing Diagram": shows the diagram window (an open one is
  // brought to the front). Set by the program's entry, like the service
  // window's: that window sits above the instrument, beside this one.
  std::function<void()> OpenTimingDiagram;
  // The progress window ("Initializing", a settings file's replay), made by
  // the program's entry; none set, or gone: no progress is shown.
  void SetMessageForm(TMessageForm *form) { FMessageForm = form; }
  TMessageForm *MessageForm() const { return FMessageForm; }
  // Called by FormCreate once the handlers are connected, before the
  // connection is chosen (its boxes already dispatch events). Null in the
  // product; the end-to-end tests' build of the program attaches its window
  // probe here (tests/support/WindowProbe.cpp).
  static inline void (*StartupHook)(TMainForm &window, const TInstrument &instrument) = nullptr;

  // Focus memory of the channel page control, one slot per page.
  QList<QWidget *> FActiveChControls;
  void SystemPageControlChanging();
  void SystemPageControlChange();
  void ChPageControlChanging();
  void ChPageControlChange();
  // ======================================================================

  // --- Control handlers of the system, additional and channel pages ---------
  // Connects the system/additional page controls to their handlers.
  void ConnectSystemHandlers();
  // Connects channel n's controls (page "TabCh<n>") to the shared handlers.
  void ConnectChannelHandlers(int n);
  // Enabling rules: channel n's burst/duty controls by its mode; the system
  // page by the pulse mode and the trigger mode; the channel gate lists.
  void ChModesEnable(int chnum);
  void SystemModesEnable();
  void TriggerModesEnable();
  void GateModesEnable();

  // --- Handlers of the system and channel pages ----------------------------
  // Each takes the control that raised the event. The channel handlers are
  // shared by every channel page and find the channel from the sender's name.
  void PeriodAdjChange(QObject *Sender);
  void SystemModeSelChange(QObject *Sender);
  void SysBurstAdjChange(QObject *Sender);
  void SysDutyOnAdjChange(QObject *Sender);
  void SysDutyOffAdjChange(QObject *Sender);
  void SysCycleCountAdjChange(QObject *Sender);
  void AutoStartEnblClick(QObject *Sender);
  void TrigModeSelChange(QObject *Sender);
  void TriggerEdgeSelChange(QObject *Sender);
  void GatePolaritySelChange(QObject *Sender);
  void TrigThresholdAdjChange(QObject *Sender);
  void TrigGateDebounceSelChange(QObject *Sender);
  void CounterSourceSelChange(QObject *Sender);
  void ExternalInputClkSelChange(QObject *Sender);
  void ExternalOutputClkSelChange(QObject *Sender);
  // The channel handlers, one for all channels each (the sender's name ends
  // in its channel number).
  void SetChannelDelay(QObject *Sender);
  void SetChannelWidth(QObject *Sender);
  void SetChannelMode(QObject *Sender);
  void SetChannelOuputMode(QObject *Sender);
  void SetChannelMux(QObject *Sender);
  void ChControlModeSel1Change(QObject *Sender);
  void ChPhaseSyncSel1Change(QObject *Sender);
  void SetChannelSyncSource(QObject *Sender);
  void ReArmChannel(QObject *Sender);
  // The handler of every channel setting whose edit is no more than its
  // control's value (spin value, item index, check mark) into the cache and
  // its command queued; the others have their own (main/ChannelBindings.h).
  void PlainChannelEdit(QObject *Sender);
  // Shows channel c's stored sync source in its list (no change event).
  void ShowStoredSyncSource(int c);

  // --- Settings file, terminal, screen shot, Help (MainSettings.cpp,
  // MainTools.cpp) ----------------------------------------------------------
  void SaveToFile1Click();
  void RestoreSettingsFromFile1Click();
  // Restores the file `name` (asks for one when empty); with "Preview Changes
  // Before Restoring" checked, only after the user confirmed the table.
  void RestoreSettingsFile(const QString &name);
  // The restore's replay of a file already read, and its read-back.
  void ReplaySettingsFile(const QString &name, const std::string &bytes);
  // --- Compare, preview, recent files (MainCompare.cpp) ---------------------
  // Adds them at the end of the Storage menu.
  void AddCompareItems();
  void CompareWithFileClick();
  // Shows what the file's bytes would change; true when the user chose to
  // restore them. A file that holds no settings is refused with a message.
  bool ConfirmSettingsFile(const QString &name, const std::string &bytes);
  bool PreviewBeforeRestore() const;
  // A file restored or saved, with its note, at the top of "Recent Files".
  void NoteRecentFile(const QString &name, const QString &note);
  void FillRecentFiles();
  // The open-file dialog of the settings restore and the calibration load,
  // created on first use; it keeps the last folder and file between uses.
  QFileDialog *OpenFile();
  // --- Undo and redo (MainUndo.cpp) -----------------------------------------
  // The panel's changes of the instrument's settings, step by step.
  vm::UndoHistory UndoSteps;
  // "Undo <step>" / "Redo <step>", greyed when there is none.
  void AddUndoItems(QMenu *storage);
  void FillUndoItems();
  void UndoClick();
  void RedoClick();
  // The caches as one value.
  vm::SettingsSnapshot CurrentSettings() const;
  QString UndoOwner() const;
  // What changed from `before` to the caches now, as a step named `name`
  // (empty: after its first setting); changes of one `source` in a row join.
  void NoteChange(const QString &name, const vm::SettingsSnapshot &before, const QString &source);
  // --- Scan tool (ScanTool.cpp): Tools, "Scan…" at the end of the menu ----
  void AddScanItem();
  void ScanClick();
  // Created on first use; lives with the window.
  TScanTool *ScanTool = nullptr;
  // The settings when the running scan began (its undo step's "before").
  vm::SettingsSnapshot FScanBefore;
  void SendBtnClick();
  // A key typed in SendEdit; true when it is consumed (Enter, Ctrl+Backspace).
  bool SendEditKeyPress(int key, Qt::KeyboardModifiers modifiers);
  void CaptureScreenShot1Click();
  // Grabs the screen's rectangle `frame` for the screen shot; unset means
  // the window's screen. A null picture is a failed grab.
  std::function<QPixmap(const QRect &frame)> GrabScreen;
  void WebSite1Click();
  void About1Click();
  // The last Initialize ended on a reply it could not read.
  bool LastInitializeFailed = false;

 public:
  using ListHandler = void (TMainForm::*)(QObject *);

 private:
  // Connects a list: an item chosen by the user runs `handler`; text typed
  // into an editable list is taken when the user presses Enter or leaves it.
  void ConnectList(QComboBox *list, ListHandler handler);
  void TakeTypedListText(QComboBox *list, ListHandler handler);
  void QueueEdit(const std::string &command);
  // Runs a control's handler as one step of the undo history.
  void RunHandler(ListHandler handler, QObject *sender);
  int FHandlerDepth = 0;
  // Queues the commands of the next undo (or redo) step and shows them.
  void TakeHistoryStep(bool back);
  // Another unit connected: the history is cleared.
  void InstrumentIdentityChanged();
  QString FUndoOwner;  // "<model>/<serial>" the steps were taken on
  QAction *FUndoItem = nullptr;  // "Undo …", "Redo …" (Storage menu)
  QAction *FRedoItem = nullptr;
  // Whether the caches hold what the unit holds, read again first when
  // commands went out that they do not show.
  bool SettingsKnownBeforeReplacing();

 public:
  // --- Log -------------------------------------------------------------
  void ToggleLoggingState();
  // Appends one line when logging is on. A write error (disk full) is
  // reported once and switches logging off; the program goes on.
  void WriteLogLine(const QString &line);

 public Q_SLOTS:
  void Exit1Click();
  void R1Click();
  void EnableLoggingMenuClick();

 protected:
  void closeEvent(QCloseEvent *event) override;  // FormClose

 private:
  TMainForm(std::unique_ptr<TInstrument> &&own, StartOptions Options, QWidget *parent);
  TMainForm(TInstrument &instrument, StartOptions Options, QWidget *parent,
            std::unique_ptr<TInstrument> &&own);
  void FormClose();
  void BindControlArrays();
  // The window's side of the link and of the instrument (MainLink.cpp).
  void ConnectLink();
  void ConnectInstrument();
  void ConnectInitialisation();  // MainInit.cpp
  // One line in the terminal, in `color`.
  void EchoLine(const QString &text, const QColor &color);
  // The instrument's questions, answered with the window's boxes: the
  // port's Abort/Retry and notices, the manual pick, "Communications lost.
  // Restart?" (Yes/No/Ignore) and the port gone (Yes/No).
  bool RetryPort(const QString &text, const QString &detail) override;
  void PortNotice(const QString &text) override;
  QString PickPort(const QStringList &ports, const QString &current) override;
  void CommunicationLost() override;
  void PortLost() override;
  // A loss box, not modal, while the watcher looks for the instrument:
  // the user's answer, or nullopt when the instrument came back (the box
  // closed itself; its readback is requested, held edits follow it). A unit
  // that came back and was lost again before a readback completed keeps the
  // box up through its next return, until a readback completes
  // (CloseWaitingBox) or the user answers it (WaitingBoxAnswered).
  std::optional<QMessageBox::StandardButton> AwaitReturn(const vm::MessageRequest &box);
  int WaitWhileAway() override;
  void CloseLossQuestion() override;
  void WaitingBoxAnswered(QMessageBox::StandardButton answer);
  void CloseWaitingBox();
  void InstrumentReturned(const QString &port);
  void OtherUnitAnswers(const QString &model, int serial, const QString &port);
  void ShowHeldEdits(int count);
  // After the return's readback: the instrument holds other settings than
  // the panel had; the user keeps the instrument's or sends the panel's.
  bool OfferPanelSettings(const std::vector<vm::SnapshotChange> &changes) override;
  // A fresh start-up on `port` (an address is handed to the new copy; a
  // local port is found again by its scan).
  void ConnectTo(const QString &port);
  // A Refresh or recall the instrument serves: no user edits from the
  // recall's exchange to the end of the re-reading; a recall is one step
  // of the undo history (MainQueue.cpp).
  void RequestServing(const vm::TaskRequest &request);
  void RequestServed(const vm::TaskRequest &request);
  std::unique_ptr<TInputLock> FRequestLock;
  bool FRecallKnown = false;  // the settings before the recall were known
  vm::SettingsSnapshot FRecallBefore;
  // Start-up's scan found nothing: "No device found. Try to reconnect?"
  // (Yes restarts); No goes on in demonstration mode while its switch or
  // key is held, else ends the program.
  bool NoInstrumentFound() override;
  void SetLoggingCheck(bool on);
  // Initialisation internals (MainInit.cpp).
  void BindChannelArrays(int n, const forms::TChannelPage &page);  // MainHandlers.cpp
  void ConnectWindowHandlers();
  void ConnectToolHandlers();  // MainTools.cpp
  void InitialisationStarted(bool showsProgress);
  void InitialisationEnded(vm::InitOutcome outcome, const QString &error);
  void RecoverFromReadbackError(const QString &text);
  void ShowMessageForm(bool show);
  QPointer<TMessageForm> FMessageForm;
  bool FMessageFormShown = false;
  // No user edits while the controls are filled: they could not be sent.
  std::unique_ptr<TInputLock> FInitLock;
  // The window's sink of the instrument's initialisation.
  std::unique_ptr<vm::ConfigurationSink> FSink;
  bool FRestoringFocus = false;  // focus moves made by RestorePageFocus are not remembered
  // Context of the focus-memory connection; declared after the memories, so
  // it goes (and the connection with it) before they do.
  QObject FFocusWatch;

  QPointer<vm::WaitingBox> FWaitingBox;
  QString FOfferedPort;

  StartOptions FOptions;
  // The instrument of a window created without one; Instrument refers to it.
  std::unique_ptr<TInstrument> FOwnInstrument;
};

// The single main window.
extern TMainForm *MainForm;
