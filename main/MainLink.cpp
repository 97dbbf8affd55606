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
#include <QTimer>
#include <QLabel>

#include "link/InstrumentLink.h"
#include "main/Main.h"
#include "main/core/StatusPoll.h"
#include "serial/VMComPort.h"
#include "ui/Dialogs.h"

void TMainForm::ConnectLink() {
  // Sending off, the program's end and the identity are the instrument's part.
  TLinkHost &h = Instrument.Link().Host;
  h.CommunicationLost = [this] { CommunicationLost(); };
  h.Echo = [this](const QString &text, vm::EchoKind kind) {
    EchoLine(text, kind == vm::EchoKind::Reply ? QColor(0, 128, 0) : QColor(Qt::black));
  };
  h.ClearEcho = [this] {
    if (ResponseList) ResponseList->clear();
  };
  h.Log = [this](const QString &line) {
    if (LoggingEnabled) WriteLogLine(line);
  };
  h.Notify = [this](const QString &text) { vm::ShowInfo(this, text); };
}

void TMainForm::ConnectInstrument() {
  Instrument.ModalDialogOpen = [] { return QApplication::activeModalWidget() != nullptr; };
  Instrument.ShotCountShown = [this] {
    auto *pages = Ui.SystemPageControl;
    return pages && vm::ReadsShotCount(pages->currentIndex(), Instrument.SystemParameters.CounterEnabled);
  };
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
    if (!Instrument.ExitRequested && Instrument.Tasks.TasksPending()) ProcessTasks();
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
  StatusTimer->stop();
  vm::MessageRequest box;
  box.icon = QMessageBox::Warning;
  box.title = QStringLiteral("Warning");
  box.text = QStringLiteral("Communications lost. Restart?");
  box.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore;
  const auto answer = vm::ShowMessage(this, box);
  if (answer == QMessageBox::Yes) {
    RestartApp();
  } else if (answer == QMessageBox::No) {
    ExitApp();
  } else {
    // Ignore (or the box closed another way): carry on polling.
    ComPort->Flush();
    StatusTimer->start();
  }
}
