/*
 * Runs the scan window: it steps one setting of T0 or a channel through the values vm::BuildScan
 * makes, sending each as an answered command through the instrument's queue. StartScan checks the
 * fields, creates the log and writes its header, then NextStep sends step FNext. Answered matches
 * the reply by ticket, logs it, advances FNext and starts the single-shot dwell timer, whose
 * timeout calls NextStep again. FState moves among Idle, Stepping, Dwelling, Held and Returning,
 * and Pause and Stop only set flags that NextStep and Answered read at the next step boundary.
 * Finish may send the build's back step to restore the start value before End closes the log,
 * re-enables the inputs and calls Ended, which the main form turns into one undo step.
 */
#include "main/ScanTool.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <cmath>
#include <optional>

#include "BuildInfo.h"
#include "base/core/Numbers.h"
#include "base/core/UnitText.h"
#include "instrument/Instrument.h"
#include "instrument/core/CommandSet.h"
#include "instrument/core/Initialisation.h"
#include "main/Main.h"
#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"

namespace {

// The folder is stored under this key only once a scan's log header is written, so a start that
// fails leaves the stored folder as it was.
const auto kFolderKey = QStringLiteral("Scan/Folder");

QSettings Stored() { return QSettings(QStringLiteral("VM5200_GUI"), QStringLiteral("VM5200_GUI")); }

QString Q(const std::string &s) { return QString::fromStdString(s); }

std::optional<double> NumberOf(const QLineEdit *e) {
  bool ok = false;
  // The C locale makes '.' the decimal point whatever the user's locale is; text that does not
  // parse gives nullopt, and so does an infinite or NaN result, which the isfinite check rejects.
  const double v = QLocale::c().toDouble(e->text().trimmed(), &ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Local time with its offset from UTC: "2026-03-01T14:05:09.123+01:00".
QString IsoNow() {
  const QDateTime now = QDateTime::currentDateTime();
  // Converting to a fixed offset equal to the current one keeps the same instant and makes the
  // offset part of the ISO text.
  return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

}  // namespace

TScanTool::TScanTool(TInstrument &instrument, QWidget *parent)
    : QObject(parent), Ui(forms::CreateScanDialog(parent)), Instrument(instrument) {
  // Single-shot, because Answered starts each dwell afresh from the step's reply; the precise type
  // keeps the wait close to the milliseconds asked for.
  FDwell = new QTimer(this);
  FDwell->setSingleShot(true);
  FDwell->setTimerType(Qt::PreciseTimer);
  connect(FDwell, &QTimer::timeout, this, &TScanTool::DwellEnded);
  connect(&Instrument, &TInstrument::CommandAnswered, this, &TScanTool::Answered);
  connect(Ui.Channel, &QComboBox::currentIndexChanged, this, [this] { FillSettings(); });
  connect(Ui.Setting, &QComboBox::currentIndexChanged, this, [this] { SettingChosen(); });
  connect(Ui.Browse, &QPushButton::clicked, this, [this] { ChooseFolder(); });
  connect(Ui.StartBtn, &QPushButton::clicked, this, [this] { StartScan(); });
  connect(Ui.PauseBtn, &QPushButton::clicked, this, [this] { TogglePause(); });
  connect(Ui.StopBtn, &QPushButton::clicked, this, [this] { StopScan(); });
  const auto byPoints = [this] {
    Ui.Step->setEnabled(!Ui.ByPoints->isChecked());
    Ui.Points->setEnabled(Ui.ByPoints->isChecked());
  };
  connect(Ui.ByPoints, &QRadioButton::toggled, this, byPoints);
  // Run once here so that Step and Points start enabled to match the radio buttons before any
  // toggle.
  byPoints();
  Ui.Points->setMaximum(vm::kMaxScanPoints);
  Ui.Folder->setText(Stored().value(kFolderKey, QDir::homePath()).toString());
  FillChannels();
}

TScanTool::~TScanTool() = default;

void TScanTool::Show() {
  // The values typed stay while the model's channels do.
  if (!Running() && Ui.Channel->count() != 1 + std::min(Instrument.ChannelCount(), vm::kMaxChannels))
    FillChannels();
  Ui.Dialog->show();
  Ui.Dialog->raise();
  Ui.Dialog->activateWindow();
}

void TScanTool::FillChannels() {
  const int keep = Ui.Channel->currentIndex();
  {
    // Without the blocker, clear and each addItem would fire currentIndexChanged and rebuild the
    // settings list again and again; FillSettings is called once below instead.
    const QSignalBlocker block(Ui.Channel);
    Ui.Channel->clear();
    Ui.Channel->addItem(QStringLiteral("T0"));
    for (int n = 1; n <= Instrument.ChannelCount() && n <= vm::kMaxChannels; ++n)
      Ui.Channel->addItem(Q(vm::GetChSyncName(n)));
    // The old row is kept when it still exists, else T0 is chosen; row 0 is T0 and row n is
    // channel n, the number ScanTargets receives.
    Ui.Channel->setCurrentIndex(keep >= 0 && keep < Ui.Channel->count() ? keep : 0);
  }
  FillSettings();
}

void TScanTool::FillSettings() {
  const int keep = Ui.Setting->currentIndex();
  // The row is kept by position, so after a channel change the same row is chosen even when it
  // names a different setting.
  FTargets = vm::ScanTargets(Ui.Channel->currentIndex());
  {
    const QSignalBlocker block(Ui.Setting);
    Ui.Setting->clear();
    for (const vm::ScanTarget &t : FTargets) Ui.Setting->addItem(Q(t.name));
    Ui.Setting->setCurrentIndex(keep >= 0 && keep < Ui.Setting->count() ? keep : 0);
  }
  // Called directly because the blocked signals announced no change.
  SettingChosen();
}

const vm::ScanTarget *TScanTool::Target() const {
  const int i = Ui.Setting->currentIndex();
  // nullptr when the list is empty (index -1) or the index is past FTargets.
  return i >= 0 && size_t(i) < FTargets.size() ? &FTargets[size_t(i)] : nullptr;
}

void TScanTool::SettingChosen() {
  const vm::ScanTarget *t = Target();
  if (!t) return;
  const QString unit = Q(t->unit);
  for (QLabel *l : {Ui.StartUnit, Ui.StopUnit, Ui.StepUnit}) l->setText(unit);
  // Start and stop begin at what the unit holds now.
  const double now =
      vm::CurrentValue(*t, Instrument.System(), Instrument.Channels());
  // The digits the setting's spin edit shows, so that the typed step reads alike.
  const QString text = Q(vm::WithoutTrailingZeros(
      vm::FormatFixed(now, vm::SettingDecimals(t->setting, Instrument.Limits()))));
  Ui.Start->setText(text);
  Ui.Stop->setText(text);
}

void TScanTool::ChooseFolder() {
  QFileDialog dialog(Ui.Dialog, QStringLiteral("Folder for the scan logs"), Ui.Folder->text());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  const QString folder = vm::ExecFileDialog(&dialog);
  // An empty result means the dialog was cancelled; StartScan reads the folder back from this
  // field.
  if (!folder.isEmpty()) Ui.Folder->setText(QDir::toNativeSeparators(folder));
}

void TScanTool::SetInputsEnabled(bool on) {
  for (QWidget *w : std::initializer_list<QWidget *>{
           Ui.Channel, Ui.Setting, Ui.Start, Ui.Stop, Ui.ByStep, Ui.ByPoints, Ui.Dwell,
           Ui.ReturnToStart, Ui.Folder, Ui.Browse, Ui.StartBtn})
    w->setEnabled(on);
  // Step and Points follow the radio buttons here too, so re-enabling never enables both.
  Ui.Step->setEnabled(on && !Ui.ByPoints->isChecked());
  Ui.Points->setEnabled(on && Ui.ByPoints->isChecked());
  Ui.PauseBtn->setEnabled(!on);
  Ui.StopBtn->setEnabled(!on);
  // A scan may end while paused, and then the button would still read "Resume".
  Ui.PauseBtn->setText(QStringLiteral("Pause"));
}

void TScanTool::Fault(const QString &message) {
  // The status line keeps the message after the box is closed.
  Ui.Status->setText(message);
  vm::MessageRequest box;
  box.icon = QMessageBox::Warning;
  box.title = QStringLiteral("Scan");
  box.text = message;
  vm::ShowMessage(Ui.Dialog, box);
}

void TScanTool::StartScan() {
  if (Running()) return;
  const vm::ScanTarget *t = Target();
  if (!t) return;
  const std::pair<QLineEdit *, const char *> fields[] = {
      {Ui.Start, "start"}, {Ui.Stop, "stop"}, {Ui.Dwell, "dwell"}, {Ui.Step, "step"}};
  for (const auto &[edit, what] : fields) {
    // The step is not needed when the scan is by points, so it is neither checked nor read.
    if (edit == Ui.Step && Ui.ByPoints->isChecked()) continue;
    if (!NumberOf(edit))
      return Fault(
          QStringLiteral("The %1 is not a number. Nothing was sent.").arg(QLatin1String(what)));
  }
  vm::ScanPlan plan;
  plan.target = *t;
  // Each field was checked above, so these optionals hold values.
  plan.start = *NumberOf(Ui.Start);
  plan.stop = *NumberOf(Ui.Stop);
  plan.dwell = *NumberOf(Ui.Dwell);
  plan.byPoints = Ui.ByPoints->isChecked();
  if (!plan.byPoints) plan.step = *NumberOf(Ui.Step);
  plan.points = Ui.Points->value();
  plan.returnToStart = Ui.ReturnToStart->isChecked();
  const vm::ScriptContext context{Instrument.System(), Instrument.Channels(),
                                  Instrument.Limits(), Instrument.ChannelCount(),
                                  Instrument.AdjustableOutputs()};
  vm::ScanBuild build = vm::BuildScan(plan, context);
  // Every failure up to the header returns before any state changes, so Running stays false and no
  // command goes out.
  if (!build.error.empty()) return Fault(Q(build.error));

  const QString folder = Ui.Folder->text().trimmed();
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    return Fault(QStringLiteral("Choose an existing folder for the scan log. Nothing was sent."));
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (!FLog.Create(QFile::encodeName(folder).toStdString(), stamp.toStdString()))
    return Fault(QStringLiteral("The scan log %1 could not be created: %2. Nothing was sent.")
                     .arg(QDir::toNativeSeparators(QFile::decodeName(FLog.Path().c_str())),
                          QString::fromLocal8Bit(FLog.Error().c_str())));
  vm::ScanLogHeader h;
  h.program = "VM5200_GUI " VM_FILE_VERSION;
  h.identity = vm::CompanyName(Instrument.CompanyBadge().toStdString()) + " Model " +
               Instrument.ModelNumber().toStdString() + ", serial number " +
               std::to_string(Instrument.SerialNumber()) + ", firmware " +
               Instrument.FirmwareVersion().toStdString() + ", FPGA " +
               Instrument.FpgaVersion().toStdString();
  h.started = IsoNow().toStdString();
  for (const std::string &line :
       vm::ScanLogHeaderLines(h, plan, build.steps.size(), Instrument.Limits())) {
    if (!FLog.WriteLine(line)) {
      return Fault(QStringLiteral("The scan log %1 could not be written: %2. Nothing was sent.")
                       .arg(QDir::toNativeSeparators(QFile::decodeName(FLog.Path().c_str())),
                            QString::fromLocal8Bit(FLog.Error().c_str())));
    }
  }
  Stored().setValue(kFolderKey, folder);
  FPlan = plan;
  FBuild = std::move(build);
  FNext = 0;
  FPaused = false;
  FStopRequested = false;
  FEndMessage.clear();
  FEndFault = false;
  FExchangeSeconds = 0;
  FExchanges = 0;
  Ui.Progress->setRange(0, int(FBuild.steps.size()));
  Ui.Progress->setValue(0);
  SetInputsEnabled(false);
  FState = State::Stepping;
  Ui.Status->setText(QStringLiteral("Logging to %1")
                         .arg(QDir::toNativeSeparators(QFile::decodeName(FLog.Path().c_str()))));
  // Called before the first command, so the main form's snapshot holds the settings as they were
  // before the scan.
  if (Started) Started();
  NextStep();
}

void TScanTool::TogglePause() {
  // A pause or resume during the return to the start value is ignored.
  if (!Running() || FState == State::Returning) return;
  FPaused = !FPaused;
  Ui.PauseBtn->setText(FPaused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
  if (FPaused) {
    // The step in progress, if any, ends first.
    const size_t after = FState == State::Stepping ? FNext + 1 : FNext;
    Ui.Remaining->setText(
        QStringLiteral("Paused after step %1 of %2").arg(after).arg(FBuild.steps.size()));
  } else if (FState == State::Held) {
    FState = State::Stepping;
    // Held means no command is out and no timer runs, so nothing else would send the next step.
    NextStep();
  } else {
    // While stepping or dwelling the reply or the timer goes on, and NextStep then finds FPaused
    // false.
    ShowProgress();
  }
}

void TScanTool::StopScan() {
  if (!Running() || FState == State::Returning) return;
  // While stepping, only this flag is set; Answered reads it when the reply arrives. Disabling the
  // button keeps a second click from doing anything more.
  FStopRequested = true;
  Ui.StopBtn->setEnabled(false);
  // The step in progress ends first; a dwell or a pause ends at once.
  if (FState == State::Dwelling || FState == State::Held) {
    FDwell->stop();
    // FNext counts the steps already done here; the default mayReturn lets Finish send the start
    // value again.
    Finish(QStringLiteral("Stopped after step %1 of %2.").arg(FNext).arg(FBuild.steps.size()),
           false);
  }
}

void TScanTool::NextStep() {
  // An exit ends at once, without the return to the start value that Finish might send.
  if (Instrument.ExitRequested()) return End();
  if (FStopRequested)
    return Finish(
        QStringLiteral("Stopped after step %1 of %2.").arg(FNext).arg(FBuild.steps.size()), false);
  // FNext reaches the number of steps only after the last reply has been handled.
  if (FNext >= FBuild.steps.size())
    return Finish(QStringLiteral("Done: %1 steps.").arg(FBuild.steps.size()), false);
  if (FPaused) {
    // No command is sent; TogglePause resumes from Held.
    FState = State::Held;
    return;
  }
  FState = State::Stepping;
  Send(FBuild.steps[FNext]);
}

void TScanTool::Send(const vm::ScanStep &step) {
  // Started just before queueing, so the time measured includes any wait in the queue as well as
  // the exchange.
  FExchangeClock.start();
  // The ticket lets Answered pick this reply out from those to the panel's own commands.
  FTicket = Instrument.QueueAnsweredCommand(Q(step.command));
}

void TScanTool::Answered(uint64_t ticket, const QString &reply) {
  // Clearing the ticket keeps the same reply from being handled twice.
  if (ticket != FTicket || !Running()) return;
  FTicket = 0;
  const bool returning = FState == State::Returning;
  const vm::ScanStep &step = returning ? *FBuild.back : FBuild.steps[FNext];
  const double took = double(FExchangeClock.nsecsElapsed()) * 1e-9;
  // A running mean: a mean of 0.2 s over 3 exchanges and a new 0.6 s give (0.6 + 0.6) / 4 = 0.3 s.
  FExchangeSeconds = (FExchangeSeconds * FExchanges + took) / (FExchanges + 1);
  ++FExchanges;
  // A step counts as taken only with a non-empty reply that does not begin with "ERR".
  const bool taken = !reply.isEmpty() && !reply.startsWith(QStringLiteral("ERR"));
  const std::string number = returning ? "return" : std::to_string(FNext + 1);
  if (!returning) {
    ++FNext;
    // The dwell runs from the reply; the panel and the log are brought up
    // to date within it (an end below stops it again).
    if (taken && !FStopRequested) {
      FState = State::Dwelling;
      // The dwell in seconds becomes rounded milliseconds, at least 1: a dwell of 0.0004 s rounds
      // to 0 and waits 1 ms.
      FDwell->start(std::max(1, int(std::lround(FPlan.dwell * 1000))));
    }
  }
  // The instrument took it: the panel shows the value as if it had been edited.
  if (taken && !Instrument.FollowScriptLine(Q(step.command))) Instrument.RequestRefresh();
  const bool logged = FLog.WriteLine(
      vm::ScanLogRecord(IsoNow().toStdString(), number, step.sent, reply.toLatin1().toStdString()));
  if (returning) {
    // A reason set earlier, such as the fault that started the return, is kept in preference to
    // one from the return itself.
    if (!logged && !FEndFault) {
      FEndMessage = QStringLiteral(
                        "The scan log %1 could not be written: %2. It keeps every line "
                        "written before.")
                        .arg(QDir::toNativeSeparators(QFile::decodeName(FLog.Path().c_str())),
                             QString::fromLocal8Bit(FLog.Error().c_str()));
      FEndFault = true;
    }
    if (!taken && !FEndFault) {
      FEndMessage = QStringLiteral("The instrument did not take the start value %1 again: %2.")
                        .arg(Q(vm::ScanValueText(FPlan.target, step.value, Instrument.Limits())),
                             reply.isEmpty() ? QStringLiteral("no reply") : reply);
      FEndFault = true;
    }
    // The reply to the back step always ends the scan, whatever it was.
    return End();
  }
  // Ended meanwhile (a Stop handled while the panel followed).
  if (FState != State::Dwelling && FState != State::Stepping) return;
  Ui.Progress->setValue(int(FNext));
  if (!logged)
    return Finish(QStringLiteral("The scan stopped at step %1 of %2: the log %3 could not be "
                                 "written (%4). It keeps every line written before.")
                      .arg(FNext)
                      .arg(FBuild.steps.size())
                      .arg(QDir::toNativeSeparators(QFile::decodeName(FLog.Path().c_str())),
                           QString::fromLocal8Bit(FLog.Error().c_str())),
                  true);
  if (!taken)
    return Finish(QStringLiteral("The scan stopped at step %1 of %2: the instrument did not take "
                                 "%3 (%4).")
                      .arg(FNext)
                      .arg(FBuild.steps.size())
                      .arg(Q(vm::ScanValueText(FPlan.target, step.value, Instrument.Limits())),
                           reply.isEmpty() ? QStringLiteral("no reply") : reply),
                  true, !reply.isEmpty());
  // A Stop pressed while this step was in flight ends the scan here, after the step's reply has
  // been logged.
  if (FStopRequested)
    return Finish(
        QStringLiteral("Stopped after step %1 of %2.").arg(FNext).arg(FBuild.steps.size()), false);
  ShowProgress();
  // The status poll moves into the dwell when it would hold up the next step.
  Instrument.PollWithinDwell(FPlan.dwell, FExchangeSeconds);
}

void TScanTool::DwellEnded() {
  // A timeout that comes after the state has moved on starts no step.
  if (FState != State::Dwelling) return;
  NextStep();
}

void TScanTool::ShowProgress() {
  // While paused, the "Paused after" text stays.
  if (FPaused) return;
  const size_t left = FBuild.steps.size() - FNext;
  // The dwell now running is added to ScanSecondsLeft's estimate for the steps left.
  const double seconds = vm::ScanSecondsLeft(left, FPlan.dwell, FExchangeSeconds) + FPlan.dwell;
  Ui.Remaining->setText(QStringLiteral("Step %1 of %2, about %3 left")
                            .arg(FNext)
                            .arg(FBuild.steps.size())
                            .arg(Q(vm::DurationText(seconds))));
}

void TScanTool::Finish(const QString &message, bool fault, bool mayReturn) {
  FDwell->stop();
  FEndMessage = message;
  FEndFault = fault;
  // The start value is sent again only when the build has a back step, at least one step was sent
  // (before that nothing changed), the caller allows it and no exit is pending; its reply reaches
  // the Returning branch of Answered, which calls End.
  if (FBuild.back && FNext > 0 && mayReturn && !Instrument.ExitRequested()) {
    FState = State::Returning;
    Ui.Remaining->setText(QStringLiteral("Returning to the start value"));
    Send(*FBuild.back);
    return;
  }
  End();
}

void TScanTool::End() {
  FDwell->stop();
  FLog.Close();
  // Read before the state becomes Idle, so Ended fires only when a scan was actually running.
  const bool wasRunning = Running();
  FState = State::Idle;
  FTicket = 0;
  if (wasRunning && Ended) Ended(Q(FPlan.target.name));
  SetInputsEnabled(true);
  Ui.Remaining->setText(QString());
  if (FEndFault) {
    // The end comes from inside the queue's run: the box waits until that
    // run is over, so it holds up no exchange of the panel's.
    Ui.Status->setText(FEndMessage);
    // The message is captured by value, so a later scan cannot change the text the box shows.
    QTimer::singleShot(0, this, [this, message = FEndMessage] { Fault(message); });
  } else
    Ui.Status->setText(FEndMessage + QStringLiteral(" Log: ") +
                       QDir::toNativeSeparators(QFile::decodeName(FLog.Path().c_str())));
}

void TMainForm::AddScanItem() {
  QMenu *tools = Ui.ools1;
  // Without the Tools menu no Scan item is added.
  if (!tools) return;
  tools->addSeparator();
  QAction *scan = tools->addAction(QStringLiteral("Scan…"));
  scan->setObjectName(QStringLiteral("Scan1"));
  connect(scan, &QAction::triggered, this, [this] { ScanClick(); });
}

void TMainForm::ScanClick() {
  // The tool is made on the first click and kept, its parent being the main window; later clicks
  // only show it again.
  if (!ScanTool) {
    ScanTool = new TScanTool(Instrument, this);
    ScanTool->Started = [this] { FScanBefore = CurrentSettings(); };
    // The whole scan becomes one undo step named "Scan" plus the target, from the snapshot taken
    // at Started to the settings now; nothing is recorded when an exit is pending.
    ScanTool->Ended = [this](const QString &name) {
      if (!Instrument.ExitRequested())
        NoteChange(QStringLiteral("Scan ") + name, FScanBefore, QString());
    };
  }
  ScanTool->Show();
}
