// The panel's own additions to the Storage menu: "Compare With File…" (what
// a settings file would change, before anything is sent), "Preview Changes
// Before Restoring" and "Recent Files" (files restored or saved, with the
// note they were saved with).
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>

#include "ui/CompareDialog.h"
#include "main/Main.h"
#include "main/MainCompare.h"
#include "main/WholeFile.h"
#include "instrument/core/RegularFile.h"
#include "main/core/SettingsCompare.h"
#include "instrument/core/SettingsFile.h"
#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/PlainText.h"

namespace {

// Cap on the recent-file list: NoteRecentFile trims the stored list to it, and FillRecentFiles
// builds no more menu entries than this.
constexpr int kRecentFiles = 8;
const auto kPreviewKey = QStringLiteral("Storage/PreviewBeforeRestore");
const auto kRecentKey = QStringLiteral("Storage/RecentFiles");
// Notes are stored as a list parallel to the files list: the note at index i belongs to the file
// at index i.
const auto kRecentNotesKey = QStringLiteral("Storage/RecentNotes");

// Each call opens a new settings object under the same organization and application names, so a
// value written through one is read back by the next.
QSettings Stored() { return QSettings(QStringLiteral("VM5200_GUI"), QStringLiteral("VM5200_GUI")); }

QString Native(const QString &name) { return QDir::toNativeSeparators(name); }

QString Q(const std::string &s) { return QString::fromStdString(s); }

}  // namespace

namespace vm {

// The editor and its label are parented to the dialog, so they are deleted with it. When the
// layout is a grid, the note goes on a new last row spanning every column but the label's. Height
// is three text lines plus 12 pixels: with a 16-pixel line spacing that is 60.
QPlainTextEdit *AddNoteField(QFileDialog &dialog) {
  auto *note = new QPlainTextEdit(&dialog);
  note->setObjectName(QStringLiteral("SaveNote"));
  note->setPlaceholderText(QStringLiteral("Optional; kept in the file as comment lines"));
  note->setTabChangesFocus(true);
  note->setFixedHeight(note->fontMetrics().lineSpacing() * 3 + 12);
  // Only Qt's own dialog has a layout to extend; a native one keeps its
  // fields and the note stays empty.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QStringLiteral("Note:"), &dialog), row, 0, Qt::AlignTop);
    grid->addWidget(note, row, 1, 1, grid->columnCount() - 1);
  }
  return note;
}

// Only converts between Qt and standard strings; the std::vector overload of vm::WithNote decides
// where the note's lines go.
QStringList WithNote(const QStringList &lines, const QString &note) {
  std::vector<std::string> v;
  for (const QString &l : lines) v.push_back(l.toStdString());
  QStringList out;
  for (const std::string &l : vm::WithNote(v, note.toStdString())) out << Q(l);
  return out;
}

}  // namespace vm

// Nothing is added when no menu named "Storage1" exists. The preview check starts from the stored
// value and writes every toggle straight back. Undo items sit between the preview check and the
// recent-files submenu.
void TMainForm::AddCompareItems() {
  QMenu *storage = findChild<QMenu *>(QStringLiteral("Storage1"));
  if (!storage) return;
  storage->addSeparator();
  QAction *compare = storage->addAction(QStringLiteral("Compare With File…"));
  compare->setObjectName(QStringLiteral("CompareWithFile1"));
  connect(compare, &QAction::triggered, this, [this] { CompareWithFileClick(); });
  QAction *preview = storage->addAction(QStringLiteral("Preview Changes Before Restoring"));
  preview->setObjectName(QStringLiteral("PreviewChanges1"));
  preview->setCheckable(true);
  preview->setChecked(Stored().value(kPreviewKey, false).toBool());
  connect(preview, &QAction::toggled, this, [](bool on) { Stored().setValue(kPreviewKey, on); });
  AddUndoItems(storage);
  QMenu *recent = storage->addMenu(QStringLiteral("Recent Files"));
  recent->setObjectName(QStringLiteral("RecentFiles1"));
  // The submenu and its menu action share the name "RecentFiles1"; findChild by QMenu type in
  // FillRecentFiles matches only the menu.
  recent->menuAction()->setObjectName(QStringLiteral("RecentFiles1"));
  recent->setToolTipsVisible(true);
  FillRecentFiles();
}

// False when the action was never added because no Storage menu was found.
bool TMainForm::PreviewBeforeRestore() const {
  const QAction *a = findChild<QAction *>(QStringLiteral("PreviewChanges1"));
  return a && a->isChecked();
}

// Rebuilds the submenu from storage on each call. Entry i gets the name RecentFile(i+1), and its
// tooltip is the saved note, or the path when the note is missing or empty. The submenu is
// disabled when the stored list is empty.
void TMainForm::FillRecentFiles() {
  QMenu *recent = findChild<QMenu *>(QStringLiteral("RecentFiles1"));
  if (!recent) return;
  recent->clear();
  QSettings s = Stored();
  const QStringList files = s.value(kRecentKey).toStringList();
  const QStringList notes = s.value(kRecentNotesKey).toStringList();
  for (int i = 0; i < files.size() && i < kRecentFiles; ++i) {
    QAction *a = recent->addAction(Native(files[i]));
    a->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
    a->setToolTip(vm::PlainToolTip(i < notes.size() && !notes[i].isEmpty() ? notes[i] : Native(files[i])));
    connect(a, &QAction::triggered, this, [this, name = files[i]] { RestoreSettingsFile(name); });
  }
  recent->setEnabled(!files.isEmpty());
}

void TMainForm::NoteRecentFile(const QString &name, const QString &note) {
  const QString path = QFileInfo(name).absoluteFilePath();
  QSettings s = Stored();
  QStringList files = s.value(kRecentKey).toStringList();
  QStringList notes = s.value(kRecentNotesKey).toStringList();
  while (notes.size() < files.size()) notes << QString();
  // Paths are made absolute first, so the same file reached by another relative name is moved to
  // the front instead of listed twice. With eight entries and a new path, the new path goes first
  // and mid(0, 8) drops the oldest.
  const qsizetype at = files.indexOf(path);
  if (at >= 0) {
    files.removeAt(at);
    notes.removeAt(at);
  }
  files.prepend(path);
  notes.prepend(note);
  s.setValue(kRecentKey, files.mid(0, kRecentFiles));
  s.setValue(kRecentNotesKey, notes.mid(0, kRecentFiles));
  FillRecentFiles();
}

// The guard from StartSettingsFile is held until the method returns. When the work must wait,
// nothing runs now, and the retry lambda calls this method again later.
void TMainForm::CompareWithFileClick() {
  const auto busy = vm::StartSettingsFile(*this, [this] { CompareWithFileClick(); });
  if (!busy) return;
  QFileDialog *open = OpenFile();
  open->setDefaultSuffix(QStringLiteral("txt"));
  const QString name = vm::ExecFileDialog(open);
  // An exit requested while the dialog was open ends the compare before any reading or sending.
  if (name.isEmpty() || Instrument.ExitRequested()) return;
  // The name is encoded with Qt's file-name encoding before the raw read.
  const vm::FileRead file = vm::ReadRegularFile(QFile::encodeName(name).toStdString());
  if (!file.ok) {
    vm::ShowFileError(this, "The settings file " + Native(name) +
                                " could not be read: " + QString::fromLocal8Bit(file.error));
    return;
  }
  // The bytes already read are replayed only when the compare dialog is accepted and no exit was
  // requested meanwhile.
  if (ConfirmSettingsFile(name, file.bytes) && !Instrument.ExitRequested())
    ReplaySettingsFile(name, file.bytes);
}

// Binary data is refused first; the "no line sets a setting" refusal also needs at least one
// unmapped line.
bool TMainForm::ConfirmSettingsFile(const QString &name, const std::string &bytes) {
  if (vm::LooksBinary(bytes)) {
    vm::ShowFileError(this, Native(name) + " is not a settings file: it holds binary data. "
                                           "Nothing was sent.");
    return false;
  }
  const vm::TextFileContent content = vm::ReadTextFile(bytes);
  // The file is compared with the instrument's cached system, channel and limit values, its
  // channel count, output adjustability and running state.
  const vm::ScriptContext now{Instrument.System(), Instrument.Channels(), Instrument.Limits(),
                              Instrument.ChannelCount(), Instrument.AdjustableOutputs()};
  const vm::SettingsComparison c = vm::CompareSettingsFile(content.lines, now, Instrument.SystemRunning());
  if (c.NotASettingsFile() && !c.unmapped.empty()) {
    vm::ShowFileError(this, Native(name) + " is not a settings file of this program: none of its "
                                           "lines sets a setting. Nothing was sent.");
    return false;
  }
  vm::CompareView view;
  view.file = Native(name);
  view.note = Q(c.note);
  if (!c.otherModel.empty()) {
    view.warnings << QStringLiteral("This file was saved from another model:");
    for (const std::string &w : c.otherModel) view.warnings << Q(w);
  }
  // Each row holds the setting, its current value and the file's value, in that order.
  for (const vm::SettingChange &s : c.changes) view.rows.append({Q(s.setting), Q(s.now), Q(s.fromFile)});
  for (const std::string &l : c.unmapped) view.unmapped << Q(l);
  view.nothingToChange = QStringLiteral("Nothing to change: the unit already holds every setting "
                                        "in this file.");
  return vm::ExecCompareDialog(this, view);
}
