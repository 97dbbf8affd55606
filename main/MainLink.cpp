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

#include "link/core/LogFormat.h"
#include "main/InputLock.h"
#include "main/Main.h"
#include "main/ScanTool.h"
#include "serial/core/Transport.h"
#include "instrument/core/StatusPoll.h"
#include "ui/Dialogs.h"
#include "ui/Restart.h"
#include "ui/WaitingBox.h"

void TMainForm::ConnectLink() {
  // Sending off, the program's end and the identity are the instrument's part.
  // Direct: the link waits for the window's answer.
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
  connect(&Instrument, &TInstrument::RequestServing, this, &TMainForm::RequestServing);
  connect(&Instrument, &TInstrument::RequestServed, this, &TMainForm::RequestServed);
  ConnectInitialisation();
  connect(&Instrument, &TInstrument::StatusPolled, this, [this](bool errorLatched) {
    if (auto *label = Ui.ErrorLabel; label && errorLatched) label->setVisible(label->isHidden());
  });
  connect(&Instrument, &TInstrument::StatusTickEnded, this, [this] {
    if (!ServiceWindowRequested || Instrument.ExitRequested()) return;
    if (auto *item = Ui.ServiceWindowMenu) item->setVisible(true);
    if (OpenServiceWindow) OpenServiceWindow();
    ServiceWindowRequested = false;
  });
  // The window follows the instrument: a changed setting's one control shows
  // the cache (the control an edit came from already shows it).
  connect(&Instrument, &TInstrument::ChannelChanged, this, [this](int n, vm::ChannelSetting setting) {
    if (FHandlerDepth == 0) ShowChannelSetting(n, setting);
  });
  connect(&Instrument, &TInstrument::SystemChanged, this, [this](vm::SystemSetting setting) {
    if (FHandlerDepth == 0) ShowSystemSetting(setting);
  });
  connect(&Instrument, &TInstrument::ScriptSettingFollowed, this,
          [this](const vm::ScriptSetting &setting, double was) {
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
  // While the instrument is looked for.
  connect(&Instrument, &TInstrument::InstrumentBack, this, &TMainForm::InstrumentReturned);
  connect(&Instrument, &TInstrument::OtherUnitAnswers, this, &TMainForm::OtherUnitAnswers);
  connect(&Instrument, &TInstrument::HeldEditsChanged, this, &TMainForm::ShowHeldEdits);
  // The readback the box stayed up for has completed.
  connect(&Instrument, &TInstrument::ConfigurationRead, this, [this] {
    if (FWaitingBox && !FWaitingBox->Waiting() && !Instrument.UnreadSinceReturn()) CloseWaitingBox();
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
  if (doc->blockCount() > forms::kTerminalLines + forms::kTerminalTrim) {
    QTextCursor oldest(doc);
    oldest.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, doc->blockCount() - forms::kTerminalLines);
    oldest.removeSelectedText();
  }
  if (auto *bar = ResponseList->verticalScrollBar()) bar->setValue(bar->maximum());
}

void TMainForm::CommunicationLost() {
  // A reply wait inside the box's own wait: the box already asks.
  if (FWaitingBox && FWaitingBox->Waiting()) return;
  Instrument.StopPolling();
  vm::MessageRequest box;
  box.icon = QMessageBox::Warning;
  box.title = QStringLiteral("Warning");
  box.text = QStringLiteral("Communications lost. Restart?");
  box.informativeText = Instrument.PortLossReason();  // a dropped connection: why
  box.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore;
  const auto answer = AwaitReturn(box);
  if (Instrument.ExitRequested()) return;
  if (!answer) {
    Instrument.StartPolling();
  } else if (answer == QMessageBox::Yes) {
    RestartApp();
  } else if (answer == QMessageBox::No) {
    ExitApp();
  } else {
    // Ignore (or the box closed another way): carry on polling, on the port
    // the watcher had closed.
    Instrument.ReopenPort();
    Instrument.StartPolling();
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
  // Still up from the last return (the unit answered who it is, then went
  // quiet again in the readback): the same question waits on, in the same box.
  if (FWaitingBox && FWaitingBox->Request().text != req.text) CloseWaitingBox();
  vm::WaitingBox *box = FWaitingBox;
  if (!box) {
    // Tests answer at once; their NoButton lets the box show and wait.
    if (const auto hooked = vm::AskMessageHook(req); hooked && *hooked != QMessageBox::NoButton) return *hooked;
    box = new vm::WaitingBox(this, req);
    FWaitingBox = box;
    connect(box, &vm::WaitingBox::NoteAction, this, [this] { Instrument.DropHeldEdits(); });
    connect(box, &vm::WaitingBox::KeepWaitingChosen, this, [this] {
      Instrument.DeclineOffer();
      FOfferedPort.clear();
    });
    connect(box, &vm::WaitingBox::ConnectChosen, this, [this] {
      const QString port = FOfferedPort;
      if (!port.isEmpty()) ConnectTo(port);
    });
    connect(box, &vm::WaitingBox::Answered, this, &TMainForm::WaitingBoxAnswered);
  }
  if (Instrument.UnreadSinceReturn())
    box->SetStatus(QStringLiteral("Model %1, serial %2 answers on %3 but does not complete a readback.")
                       .arg(Instrument.ModelNumber())
                       .arg(Instrument.SerialNumber())
                       .arg(Instrument.PortLabel()));
  ShowHeldEdits(Instrument.HeldEdits());
  const std::optional<int> answer = Instrument.AwaitReturn();
  FOfferedPort.clear();
  if (!answer) return std::nullopt;
  return QMessageBox::StandardButton(*answer);
}

int TMainForm::WaitWhileAway() { return FWaitingBox ? int(FWaitingBox->Wait()) : 0; }

void TMainForm::CloseLossQuestion() { CloseWaitingBox(); }

void TMainForm::CloseWaitingBox() {
  if (!FWaitingBox) return;
  FWaitingBox->hide();
  FWaitingBox->deleteLater();
  FWaitingBox = nullptr;
}

// The box stayed up while the readback is tried again, and the user answered
// it: what the loss box's answer does (CommunicationLost, UpdateStatus).
void TMainForm::WaitingBoxAnswered(QMessageBox::StandardButton answer) {
  const bool ignorable = FWaitingBox && (FWaitingBox->Request().buttons & QMessageBox::Ignore);
  CloseWaitingBox();
  if (Instrument.ExitRequested()) return;
  if (answer == QMessageBox::Yes) {
    RestartApp();
  } else if (answer == QMessageBox::No || !ignorable) {
    ExitApp();
  } else {
    // Ignore (or closed): carry on; held edits go out after the readback.
    Instrument.EndAway();
    Instrument.ReopenPort();
    Instrument.StartPolling();
  }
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
  if (vm::serial::IsAddress(port.toStdString())) args << QStringLiteral("-port=") + port;
  RestartApp(args);
}
