// The calibration file (save, load) and the unit's identity (serial number,
// channels/model) of the service window.
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QTimer>

#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/CompareDialog.h"
#include "ui/MessageInfo.h"
#include "instrument/core/CommandSet.h"
#include "instrument/core/RegularFile.h"
#include "instrument/core/SettingsFile.h"
#include "service/Service.h"
#include "instrument/core/Calibration.h"
#include "instrument/Instrument.h"

namespace {


void ShowError(QWidget *parent, const QString &text) {
  vm::MessageRequest box;
  box.icon = QMessageBox::Critical;
  box.title = QStringLiteral("Error");
  box.text = text;
  vm::ShowMessage(parent, box);
}

}  // namespace

void TServiceForm::SaveCalsBtnClick() {
  ServiceInitialize();  // a fresh readback for the file
  QFileDialog dialog(this, QString::fromLatin1(vm::kCalSaveDialogTitle), QDir::currentPath(),
                     QStringLiteral("Text file (*.txt)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QString path = vm::ExecFileDialog(&dialog);
  if (path.isEmpty()) {
    vm::ShowInfo(this, QString::fromLatin1(vm::kSaveCancelled));
    return;
  }
  // The readback was deferred behind a status poll: the file gets its lines
  // once it has completed, never the previous readback's.
  if (Instrument.CalReadPending()) {
    FPendingSavePath = path;
    FSaveWaiting = true;
    return;
  }
  WriteCalFile(path);
}

void TServiceForm::WriteCalFile(const QString &path) {
  std::vector<std::string> lines;
  for (const QString &l : Instrument.CalSettingsList()) lines.push_back(l.toStdString());
  const std::string bytes = vm::EncodeTextFile(lines, vm::TextEncoding(SaveEncoding));
  // Written beside the target and renamed over it only when complete.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit()) {
    ShowError(this, QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString()));
  }
}

void TServiceForm::LoadCalsBtnClick() { LoadCalibrations(); }

void TServiceForm::ResumeDeferredReadback() {
  if (Instrument.CalReadPending() && !Instrument.ExitRequested()) CalTimer->start();
}

void TServiceForm::LoadCalibrations() {
  TInstrument &m = Instrument;
  // Behind a status poll or a reply wait: CalTimer asks again in a second.
  auto running = m.Begin(vm::Work::CalLoad);
  if (!running) return;
  // No deferred load or readback while the dialog is open; a readback that
  // was waiting runs after a load that ends early (the timer is started
  // again), or as the successful load's own readback.
  m.CancelRetry(vm::Work::CalReadback);
  QFileDialog *open = OpenFileDialog();
  open->setDefaultSuffix(QStringLiteral("txt"));
  const QString path = vm::ExecFileDialog(open);
  if (path.isEmpty()) {
    running.reset();
    ResumeDeferredReadback();
    return;
  }

  const vm::FileRead file = vm::ReadRegularFile(QFile::encodeName(path).toStdString());
  // A file that is not loaded must not hold the status poll off, nor leave
  // the progress window open.
  auto endEarly = [&] {
    running.reset();
    CloseProgress();
  };
  if (!file.ok) {
    endEarly();
    ShowError(this, QStringLiteral("Could not read \"%1\": %2")
                        .arg(path, QString::fromLocal8Bit(file.error)));
    ResumeDeferredReadback();
    return;
  }
  const vm::TextFileContent content = vm::ReadTextFile(file.bytes);
  const int channels = vm::CalFileChannelCount(content.lines, m.ChannelCount());
  std::vector<vm::RefusedLine> refused;
  int commands = 0;
  for (size_t i = 0; i < content.lines.size(); ++i) {
    const vm::CalFileLineKind kind = vm::ClassifyCalFileLine(content.lines[i], channels);
    if (kind == vm::CalFileLineKind::Refused) refused.push_back({int(i + 1), content.lines[i]});
    commands += kind == vm::CalFileLineKind::Command;
  }
  if (!refused.empty()) {
    vm::MessageRequest ask;
    ask.icon = QMessageBox::Warning;
    ask.title = QStringLiteral("Load Cals From File");
    ask.text = QStringLiteral("These lines of the file are not calibration values and will not be "
                              "sent:\n\n") +
               QString::fromStdString(vm::RefusedLinesText(refused)) +
               QStringLiteral("\nSend the other lines of the file?");
    ask.buttons = QMessageBox::Yes | QMessageBox::No;
    if (vm::ShowMessage(this, ask) != QMessageBox::Yes || m.ExitRequested()) {
      endEarly();  // nothing sent; the list keeps the last readback
      ResumeDeferredReadback();
      return;
    }
  }
  if (!content.lines.empty() && !ConfirmCalChanges(path, content.lines, channels)) {
    endEarly();
    ResumeDeferredReadback();
    return;
  }
  SaveEncoding = int(content.encoding);
  TInstrument::ReplayResult load;
  if (content.lines.empty()) {
    m.ClearCalSettingsList();
    vm::ShowInfo(this, QString::fromLatin1(vm::kEmptyFile));
  } else {
    ShowProgress(QString::fromLatin1(vm::kLoadingPleaseWait));
    const QPointer<TMessageForm> progress = FMessageForm;
    if (progress) progress->BeginCancellable();
    // The readback below replaces CalSettingsList; the file's lines are sent.
    load = m.LoadCalibration(content.lines, channels,
                             [progress] { return progress && progress->CancelRequested(); });
    if (progress) progress->EndCancellable();
  }
  running.reset();
  if (m.ExitRequested()) {
    CloseProgress();
    return;
  }
  // After a cancel too: the values sent stay set in the unit (not stored),
  // and the window shows what it now holds.
  ServiceInitialize();
  CloseProgress();
  if (load.cancelled)
    vm::ShowInfo(this, QStringLiteral("Loading cancelled: %1 of the file's %2 calibration lines "
                                      "were sent, and nothing was stored. The window shows the "
                                      "unit's values as they are now.")
                           .arg(load.sent)
                           .arg(commands));
  else
    vm::ShowInfo(this, QString::fromLatin1(vm::kSettingsLoaded));
}

bool TServiceForm::ConfirmCalChanges(const QString &path, const std::vector<std::string> &lines,
                                     int channels) {
  const TInstrument &m = Instrument;
  vm::CalHeld now;
  now.cal = m.Cal();
  now.extGain = m.TrigGateGainCal();
  now.extOffset = m.TrigGateOffCal();
  now.serial = m.SerialNumber();
  now.badge = m.BadgeNumber();
  vm::CompareView view;
  view.title = QStringLiteral("Load Cals From File");
  view.file = QDir::toNativeSeparators(path);
  view.firstColumn = QStringLiteral("Constant");
  view.accept = QStringLiteral("Load These Values");
  view.nothingToChange =
      QStringLiteral("Nothing to change: the unit already holds every value in this file.");
  for (const vm::CalChange &c : vm::CompareCalFile(lines, channels, now))
    view.rows.append({QString::fromStdString(c.constant), QString::fromStdString(c.now),
                      QString::fromStdString(c.fromFile)});
  return vm::ExecCompareDialog(this, view) && !m.ExitRequested();
}

void TServiceForm::SerialNumSetBtnClick() {
  const QString text = Ui.SerialNumEdit->text();
  const auto serial = vm::ParseSerialNumber(text.toStdString());
  if (!serial) {
    ShowError(this, QStringLiteral("'%1' is not a valid serial number: a whole number from "
                                   "-2147483648 to 2147483647 is needed.")
                        .arg(text));
    return;
  }
  Instrument.SetSerialNumber(*serial);
  Instrument.QueueCommand(QString::fromStdString(vm::SerialNumberCommand(*serial)));
  ShowReminder(true);
}

void TServiceForm::NumChSelectClick() {
  SetBadge();
  ShowReminder(true);
}

void TServiceForm::SetBadge() {
  const int item = Ui.NumChSelectButtons->checkedId();
  const auto choice = vm::ModelForItem(item);
  if (!choice) return;
  Instrument.SetChannelCount(choice->channelCount);
  Instrument.SetBadgeNumber(choice->badge);
  // A unit set to more channels than this window has pages gets them now, so
  // the next readback finds a control for every channel it reads.
  if (ServiceTabsCreated) EnsureCalPages(Instrument.ChannelCount());
  Instrument.QueueCommand(QString::fromStdString(vm::ModelCommand(item)));
  ShowReminder(true);
}
