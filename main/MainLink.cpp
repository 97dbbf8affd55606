// The window's side of the instrument link and of the instrument: what the link
// asks of the window, and what the window does when the instrument's queue has
// work.
#include <QApplication>
#include <QColor>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QLabel>

#include "instrument/ReturnWatcher.h"
#include "link/core/LogFormat.h"
#include "main/Main.h"
#include "main/ScanTool.h"
#include "instrument/core/StatusPoll.h"
#include "serial/VMComPort.h"
#include "ui/Dialogs.h"
#include "ui/Restart.h"
#include "ui/WaitingBox.h"

void TMainForm::ConnectLink() {
  // Sending off, the program's end and the identity are the instrument's part.
  // Direct: the link waits for the window's answer.
  connect(&Instrument, &TInstrument::CommunicationLost, this, [this] { CommunicationLost(); },
          Qt::DirectConnection);
  connect(
      &Instrument, &TInstrument::EchoLine, this,
      [this](const QString &text, vm::EchoKind kind) {
        EchoLine(text, kind == vm::EchoKind::Reply ? QColor(0, 128, 0) : QColor(Qt::black));
      },
      Qt::DirectConnection);
  connect(
      &Instrument, &TInstrument::EchoCleared, this,
      [this] {
        if (ResponseList) ResponseList->clear();
      },
      Qt::DirectConnection);
  connect(
      &Instrument, &TInstrument::LogLine, this,
      [this](const QString &line) {
        if (LoggingEnabled) WriteLogLine(line);
      },
      Qt::DirectConnection);
  connect(
      &Instrument, &TInstrument::Notice, this, [this](const QString &text) { vm::ShowInfo(this, text); },
      Qt::DirectConnection);
}

void TMainForm::ConnectInstrument() {
  Instrument.SetModalDialogQuery([] { return QApplication::activeModalWidget() != nullptr; });
  Instrument.SetShotCountShownQuery([this] {
    auto *pages = Ui.SystemPageControl;
    return pages && vm::ReadsShotCount(pages->currentIndex(), Instrument.System().CounterEnabled);
  });
  connect(&Instrument, &TInstrument::RunStateChanged, this, &TMainForm::ShowRunState);
  connect(&Instrument, &TInstrument::AdjustableOutputsChanged, this, &TMainForm::ApplyAdjustableOutputs);
  connect(&Instrument, &TInstrument::ShotCountRead, this, [this](qint64 count) {
    if (auto *l = Ui.ShotCountlbl) l->setText(QString::fromStdString(vm::ShotCountText(count)));
  });
  connect(&Instrument, &TInstrument::ErrorReported, this, &TMainForm::ShowError);
  connect(&Instrument, &TInstrument::CommandsQueued, this, [this] {
    TaskTimer->start();
    SendQueueWhenIdle();
  });
  connect(&Instrument, &TInstrument::RefreshRequested, this, [this] { TaskTimer->start(); });
  connect(&Instrument, &TInstrument::ScriptSettingFollowed, this,
          [this](const vm::ScriptSetting &setting, double was) {
            ShowScriptSetting(setting);
            // A scan is one step of its own, noted when it ends.
            if (ScanTool && ScanTool->Running()) return;
            // A script's run of changes is one step of the undo history.
            vm::SettingsSnapshot before = CurrentSettings();
            vm::ScriptSetting old = setting;
            old.value = was;
            vm::ApplySetting(old, before);
            NoteChange(QStringLiteral("Script changes"), before, QStringLiteral("script"));
          });
  connect(&Instrument, &TInstrument::IdentityChanged, this, &TMainForm::InstrumentIdentityChanged);
}

void TMainForm::SendQueueWhenIdle() {
  // Nothing under way: the queue goes out as soon as control returns to the
  // event loop, not at the task timer's next tick. Otherwise the tick serves
  // it once the exchange, tick or initialisation in progress has ended.
  if (Instrument.MayStart(vm::Work::QueueTick) != vm::Verdict::Run) return;
  QTimer::singleShot(0, this, [this] {
    if (!Instrument.ExitRequested() && Instrument.Tasks().TasksPending()) ProcessTasks();
  });
}

void TMainForm::EchoLine(const QString &text, const QColor &color) {
  if (!ResponseList) return;
  QTextDocument *doc = ResponseList->document();
  QTextCursor c(doc);
  c.movePosition(QTextCursor::End);
  if (!doc->isEmpty()) c.insertBlock();
  QTextCharFormat fmt;
  fmt.setForeground(color);
  c.insertText(text, fmt);  // plain text: replies are never read as markup
  if (auto *bar = ResponseList->verticalScrollBar()) bar->setValue(bar->maximum());
}

void TMainForm::CommunicationLost() {
  // A reply wait inside the box's own wait: the box already asks.
  if (FWaitingBox) return;
  StatusTimer->stop();
  vm::MessageRequest box;
  box.icon = QMessageBox::Warning;
  box.title = QStringLiteral("Warning");
  box.text = QStringLiteral("Communications lost. Restart?");
  box.informativeText = ComPort->LossReason();  // a dropped connection: why
  box.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore;
  const auto answer = AwaitReturn(box);
  if (Instrument.ExitRequested()) return;
  if (!answer) {
    StatusTimer->start();
  } else if (answer == QMessageBox::Yes) {
    RestartApp();
  } else if (answer == QMessageBox::No) {
    ExitApp();
  } else {
    // Ignore (or the box closed another way): carry on polling, on the port
    // the watcher had closed.
    if (!ComPort->Opened()) ComPort->Open();
    ComPort->Flush();
    StatusTimer->start();
  }
}

// --- The instrument comes back by itself ----------------------------------------

namespace {
std::string LogTimeNow() {
  const QTime t = QTime::currentTime();
  return vm::logfmt::TimeStamp(t.hour(), t.minute(), t.second(), t.msec());
}
}  // namespace

std::optional<QMessageBox::StandardButton> TMainForm::AwaitReturn(const vm::MessageRequest &req) {
  if (Instrument.DemoMode()) return vm::ShowMessage(this, req);
  // Tests answer at once; their NoButton lets the box show and wait.
  if (const auto hooked = vm::AskMessageHook(req); hooked && *hooked != QMessageBox::NoButton) return *hooked;
  if (!FWatcher) {
    FWatcher = new TReturnWatcher(Instrument, this);
    connect(FWatcher, &TReturnWatcher::Returned, this, &TMainForm::InstrumentReturned);
    connect(FWatcher, &TReturnWatcher::OtherUnit, this, &TMainForm::OtherUnitAnswers);
    connect(&Instrument, &TInstrument::HeldEditsChanged, this, &TMainForm::ShowHeldEdits);
  }
  auto *box = new vm::WaitingBox(this, req);
  FWaitingBox = box;
  connect(box, &vm::WaitingBox::NoteAction, this, [this] { Instrument.DropHeldEdits(); });
  connect(box, &vm::WaitingBox::KeepWaitingChosen, this, [this] {
    FWatcher->DeclineOffer();
    FOfferedPort.clear();
  });
  connect(box, &vm::WaitingBox::ConnectChosen, this, [this] {
    const QString port = FOfferedPort;
    if (!port.isEmpty()) ConnectTo(port);
  });
  // No poll while the box is up (its answer or the return starts it again).
  StatusTimer->stop();
  // Edits made from now on are held until the instrument is back and read.
  Instrument.BeginAway();
  ShowHeldEdits(Instrument.HeldEdits());
  FWatcher->Start();
  const QMessageBox::StandardButton answer = box->Wait();
  FWatcher->Stop();
  FWaitingBox = nullptr;
  box->deleteLater();
  FOfferedPort.clear();
  if (answer == QMessageBox::NoButton && !Instrument.ExitRequested()) {
    // Back: read the configuration again, then send what was held.
    Instrument.Returned();
    Instrument.RequestRefresh();
    return std::nullopt;
  }
  // The user's answer: held edits go the old way (Ignore sends them on).
  if (!Instrument.ExitRequested()) Instrument.EndAway();
  return answer;
}

void TMainForm::InstrumentReturned(const QString &port) {
  if (LoggingEnabled)
    WriteLogLine(QString::fromStdString(vm::logfmt::InstrumentBack(
        LogTimeNow(), port.toStdString(), Instrument.ModelNumber().toStdString(),
        Instrument.SerialNumber())));
  if (FWaitingBox) FWaitingBox->Settle();
}

void TMainForm::OtherUnitAnswers(const QString &model, int serial, const QString &port) {
  if (LoggingEnabled)
    WriteLogLine(QString::fromStdString(vm::logfmt::OtherUnit(LogTimeNow(),
                                                              port.toStdString(), model.toStdString(), serial)));
  if (!FWaitingBox) return;
  FOfferedPort = port;
  FWaitingBox->SetOffer(QStringLiteral("Model %1, serial %2 answers on %3").arg(model).arg(serial).arg(port));
}

void TMainForm::ShowHeldEdits(int count) {
  if (!FWaitingBox) return;
  if (count <= 0)
    FWaitingBox->SetNote({});
  else
    FWaitingBox->SetNote(count == 1 ? QStringLiteral("1 edit is waiting to be sent.")
                                    : QStringLiteral("%1 edits are waiting to be sent.").arg(count),
                         QStringLiteral("Drop Edits"));
}

void TMainForm::ConnectTo(const QString &port) {
  QStringList args;
  if (port.contains(QStringLiteral("://"))) args << QStringLiteral("-port=") + port;
  RestartApp(args);
}
