// The settings file: "Save Settings To File" re-reads the instrument and
// writes SettingsList; "Restore Settings From File" sends a file's command
// lines to the instrument one by one and reads the configuration back.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>

#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/MessageInfo.h"
#include "main/Main.h"
#include "main/MainCompare.h"
#include "main/WholeFile.h"
#include "instrument/core/RegularFile.h"
#include "main/core/SettingsCompare.h"
#include "instrument/core/SettingsFile.h"

namespace {

constexpr auto kTextFilter = "Text file (*.txt)";

QString L(const char *s) { return QString::fromLatin1(s); }

QStringList LinesOf(const vm::TextFileContent &content) {
  QStringList lines;
  for (const std::string &l : content.lines)
    lines << (content.encoding == vm::TextEncoding::Ansi
                  ? QString::fromLocal8Bit(l.data(), qsizetype(l.size()))
                  : QString::fromUtf8(l.data(), qsizetype(l.size())));
  return lines;
}

QByteArray FileBytes(const QStringList &lines) {
  std::vector<std::string> v;
  for (const QString &l : lines) v.push_back(l.toLocal8Bit().toStdString());
  const std::string text = vm::SettingsFileText(v);
  return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace

namespace vm {

// Whether a save or restore may start now. Another one or an initialisation
// under way (a menu click reaches us through the events they dispatch):
// refused, and the user is told. An exchange, a tick or a poll under way: the
// click runs again shortly, once it has ended (its exchanges would find the
// port in use and send nothing).
std::optional<BusyModel::Guard> StartSettingsFile(TMainForm &f, std::function<void()> retry) {
  if (f.Instrument.MayStart(Work::SettingsFile) == Verdict::Skip) {
    ShowInfo(&f, QStringLiteral("The unit's settings are being read or loaded. "
                                "Please try again when this has finished."));
    return std::nullopt;
  }
  return f.Instrument.Begin(Work::SettingsFile, &f, std::move(retry));
}

}  // namespace vm

QFileDialog *TMainForm::OpenFile() { return vm::OwnedOpenDialog(this); }

void TMainForm::SaveToFile1Click() {
  const auto busy = vm::StartSettingsFile(*this, [this] { SaveToFile1Click(); });
  if (!busy) return;
  // A fresh record of the instrument, without the progress window.
  Initialize();
  if (Instrument.ExitRequested()) return;
  // A readback that ended on an unreadable reply left an incomplete record
  // (and has told the user): nothing is offered for saving.
  if (LastInitializeFailed) return;

  QFileDialog dialog(this, L(vm::kSaveDialogTitle), QDir::currentPath(), L(kTextFilter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.selectNameFilter(L(kTextFilter));
  QPlainTextEdit *note = vm::AddNoteField(dialog);
  const QString name = vm::ExecFileDialog(&dialog);
  if (Instrument.ExitRequested()) return;
  if (name.isEmpty()) {
    vm::ShowInfo(this, L(vm::kSaveCancelled));
    return;
  }
  // A Refresh or recall served while the dialog was open has read the record
  // again; if that reading failed, the record is incomplete.
  if (LastInitializeFailed) {
    vm::ShowFileError(this, "The settings were not saved to " + QDir::toNativeSeparators(name) +
                                ": the unit's settings could not be read completely.");
    return;
  }
  const QString error =
      vm::WriteWholeFile(name, FileBytes(vm::WithNote(Instrument.SettingsList(), note->toPlainText())));
  if (!error.isEmpty())
    vm::ShowFileError(this, "The settings could not be saved to " +
                                QDir::toNativeSeparators(name) + ": " + error);
  else
    NoteRecentFile(name, note->toPlainText().trimmed());
}

void TMainForm::RestoreSettingsFromFile1Click() { RestoreSettingsFile(QString()); }

void TMainForm::RestoreSettingsFile(const QString &chosen) {
  const auto busy = vm::StartSettingsFile(*this, [this, chosen] { RestoreSettingsFile(chosen); });
  if (!busy) return;

  QString name = chosen;
  if (name.isEmpty()) {
    QFileDialog *open = OpenFile();
    open->setDefaultSuffix(QStringLiteral("txt"));
    name = vm::ExecFileDialog(open);
  }
  if (name.isEmpty() || Instrument.ExitRequested()) return;

  // Read it whole before anything is sent: a file that cannot be read
  // changes nothing, and the program carries on as before.
  const vm::FileRead file = vm::ReadRegularFile(QFile::encodeName(name).toStdString());
  if (!file.ok) {
    vm::ShowFileError(this, "The settings file " + QDir::toNativeSeparators(name) +
                                " could not be read: " + QString::fromLocal8Bit(file.error));
    return;
  }
  if (PreviewBeforeRestore() && !ConfirmSettingsFile(name, file.bytes)) return;
  ReplaySettingsFile(name, file.bytes);
}

// Runs under the caller's busy guard.
void TMainForm::ReplaySettingsFile(const QString &name, const std::string &bytes) {
  const bool known = SettingsKnownBeforeReplacing();
  const vm::SettingsSnapshot before = CurrentSettings();
  // The rule is applied to the file's own bytes, before any conversion.
  const vm::TextFileContent content = vm::ReadTextFile(bytes);
  NoteRecentFile(name, QString::fromStdString(vm::NoteOf(content.lines)));
  const std::vector<vm::RefusedLine> refused = vm::RefusedSettingsLines(content.lines);
  Instrument.StartSettingsList(LinesOf(content));
  // The replay works on its own copy: a Refresh served in between (through
  // the events dispatched after each line) rebuilds SettingsList.
  const std::vector<std::string> lines = content.lines;

  TInstrument::ReplayResult replay;
  if (lines.empty()) {
    vm::ShowInfo(this, L(vm::kEmptyFile));
  } else {
    if (FMessageForm) {
      FMessageForm->MessageLabel->setText(L(vm::kLoadingPleaseWait));
      FMessageForm->BeginCancellable();
      FMessageForm->show();
    }
    replay = Instrument.ReplaySettingsFile(
        lines, [progress = FMessageForm] { return progress && progress->CancelRequested(); });
    if (FMessageForm) FMessageForm->EndCancellable();
  }
  if (Instrument.ExitRequested()) {
    if (FMessageForm) FMessageForm->close();
    return;
  }
  // Read back what the instrument made of it (after a cancel too: the lines
  // sent stay in effect and the window shows what the unit now holds); the
  // progress window shows the channel being read.
  Initialize();
  if (FMessageForm) FMessageForm->close();
  if (Instrument.ExitRequested() || LastInitializeFailed) return;  // the failure has been reported
  Instrument.NoteSettingsRestored();
  if (known) NoteChange("Restore " + QFileInfo(name).fileName(), before, QString());
  if (replay.cancelled)
    vm::ShowInfo(this, QStringLiteral("Restore cancelled: %1 of the file's %2 command lines were "
                                      "sent. The window shows the unit's settings as they are now.")
                           .arg(replay.sent)
                           .arg(replay.commands));
  else
    vm::ShowInfo(this, L(vm::kSettingsLoaded));
  const std::string skipped = vm::SkippedSettingsMessage(refused);
  if (!skipped.empty()) vm::ShowInfo(this, QString::fromStdString(skipped));
}
