// Undo and redo of the panel's changes (Storage menu): every edit of a
// control, settings restore, bin recall and run of a script's changes is a
// step of vm::UndoHistory. Undo and redo queue the commands that give the
// step's settings their other values, as edits, and show them in their
// controls with sending off.
//
// Ctrl+Z and Ctrl+Shift+Z: a text field that holds typing of its own to undo
// (or redo) keeps the keys for it, as everywhere else; anywhere else they
// take the panel's step. The menu items always take the panel's step.
#include <chrono>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include "main/Main.h"
#include "ui/Dialogs.h"

namespace {

// Lets a shortcut past a line edit that has nothing of its own to undo or
// redo (a line edit claims the keys whether it has or not).
class UndoKeysGuard : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::ShortcutOverride) return false;
    // An editable list hands the event to its line edit itself.
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (auto *list = qobject_cast<QComboBox *>(watched)) edit = list->lineEdit();
    if (!edit || edit->isReadOnly()) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->matches(QKeySequence::Undo)) return !edit->isUndoAvailable();
    if (key->matches(QKeySequence::Redo) ||
        key->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z))
      return !edit->isRedoAvailable();
    return false;
  }
};

// A clock that never jumps: a step's joining window is a time span.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString Q(const std::string &s) { return QString::fromStdString(s); }

}  // namespace

vm::SettingsSnapshot TMainForm::CurrentSettings() const { return Instrument.Snapshot(); }

// The unit the history's steps were taken on.
QString TMainForm::UndoOwner() const {
  return Instrument.ModelNumber() + QLatin1Char('/') + QString::number(Instrument.SerialNumber());
}

void TMainForm::NoteChange(const QString &name, const vm::SettingsSnapshot &before,
                           const QString &source) {
  const QString owner = UndoOwner();
  if (FUndoOwner != owner) {
    UndoSteps.Clear();
    FUndoOwner = owner;
  }
  UndoSteps.Record(name.toStdString(), before, CurrentSettings(), source.toStdString(), NowMs(),
                   Instrument.ChannelCount());
  FillUndoItems();
}

bool TMainForm::SettingsKnownBeforeReplacing() {
  // The undo of a restore or recall goes back to what the unit held: it is
  // read first when commands went out that the caches do not show. Before
  // the first complete reading (or after a failed one) there is nothing to
  // go back to.
  if (!Instrument.ConfigurationKnown()) return false;
  if (Instrument.CachesUnsure()) Initialize();
  return Instrument.ConfigurationKnown() && !Instrument.CachesUnsure() && !Instrument.ExitRequested();
}

void TMainForm::InstrumentIdentityChanged() {
  // Another unit (model or serial number): its settings are not the ones
  // the steps were taken on.
  const QString owner = UndoOwner();
  if (FUndoOwner.isEmpty() || FUndoOwner == owner) return;
  UndoSteps.Clear();
  FUndoOwner = owner;
  FillUndoItems();
}

void TMainForm::AddUndoItems(QMenu *storage) {
  QAction *undo = storage->addAction(QStringLiteral("Undo"));
  undo->setObjectName(QStringLiteral("Undo1"));
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  connect(undo, &QAction::triggered, this, [this] { UndoClick(); });
  QAction *redo = storage->addAction(QStringLiteral("Redo"));
  redo->setObjectName(QStringLiteral("Redo1"));
  redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  connect(redo, &QAction::triggered, this, [this] { RedoClick(); });
  FUndoItem = undo;
  FRedoItem = redo;
  qApp->installEventFilter(new UndoKeysGuard(this));
  FillUndoItems();
}

void TMainForm::FillUndoItems() {
  const auto fill = [](QAction *a, const char *verb, const vm::UndoStep *step) {
    if (!a) return;
    a->setText(step ? QLatin1String(verb) + QLatin1Char(' ') + Q(step->name) : QLatin1String(verb));
    a->setEnabled(step != nullptr);
  };
  fill(FUndoItem, "Undo", UndoSteps.NextUndo());
  fill(FRedoItem, "Redo", UndoSteps.NextRedo());
}

void TMainForm::UndoClick() { TakeHistoryStep(true); }

void TMainForm::RedoClick() { TakeHistoryStep(false); }

void TMainForm::TakeHistoryStep(bool back) {
  if (!(back ? UndoSteps.NextUndo() : UndoSteps.NextRedo())) return;
  // Its commands could not be sent now, and a readback under way would
  // overwrite the values shown.
  if (Instrument.CommandsDisabled() || Instrument.Running(vm::Work::Initialisation) ||
      Instrument.Running(vm::Work::SettingsFile)) {
    vm::ShowInfo(this, QStringLiteral("The unit's settings are being read or loaded. "
                                      "Please try again when this has finished."));
    return;
  }
  const vm::SettingsSnapshot now = CurrentSettings();
  const std::vector<vm::SnapshotChange> changes =
      back ? UndoSteps.Undo(now, Instrument.ChannelCount()) : UndoSteps.Redo(now, Instrument.ChannelCount());
  // Each control follows its setting's change.
  for (const vm::SnapshotChange &c : changes) Instrument.Set(c.setting);
  FillUndoItems();
}
