// The command queue: control handlers queue commands, the task timer sends
// them and serves the Refresh and storage-bin recall requests. Run/stop and
// the storage-bin menus.
#include <QPushButton>
#include <QTimer>

#include "ui/CompareDialog.h"
#include "forms/FormArt.h"
#include "main/InputLock.h"
#include "main/Main.h"
#include "ui/NameNumber.h"
#include "instrument/core/CommandSet.h"

void TMainForm::QueuedCommandToPort(const QString &commandstr) { Instrument.QueueCommand(commandstr); }

void TMainForm::RequestServing(const vm::TaskRequest &request) {
  FRequestLock = std::make_unique<TInputLock>(QList<QWidget *>{Ui.MainClient});
  // Only a recall keeps a snapshot of the settings before it; other requests just lock the main
  // client area until they are served.
  if (!request.recall) return;
  FRecallKnown = SettingsKnownBeforeReplacing();
  FRecallBefore = CurrentSettings();
}

void TMainForm::RequestServed(const vm::TaskRequest &request) {
  // A recall is logged as a change only if the settings were known before it, the readback after
  // it succeeded and no exit is pending.
  if (request.recall && FRecallKnown && !LastInitializeFailed && !Instrument.ExitRequested())
    NoteChange(QStringLiteral("Recall bin %1").arg(request.bin), FRecallBefore, QString());
  // Cleared on every served request, so a later recall never reuses an old snapshot.
  FRecallKnown = false;
  // Dropping the lock made in RequestServing ends the input lock.
  FRequestLock.reset();
}

bool TMainForm::OfferPanelSettings(const std::vector<vm::SnapshotChange> &changes) {
  vm::CompareView view;
  view.title = QStringLiteral("Instrument Settings Changed");
  view.file = QStringLiteral("The instrument came back with other settings than the panel had.");
  view.nowColumn = QStringLiteral("Panel Before");
  view.otherColumn = QStringLiteral("Instrument Now");
  view.accept = QStringLiteral("Send Panel's Settings");
  view.reject = QStringLiteral("Keep Instrument's Settings");
  // Each change becomes one row: its name, the panel's value before and the instrument's value
  // now.
  for (const vm::SnapshotChange &c : changes)
    view.rows.push_back({QString::fromStdString(c.name), QString::fromStdString(c.before),
                         QString::fromStdString(c.after)});
  return vm::ExecCompareDialog(this, view);
}

void TMainForm::RunStopbtnClick() {
  // The choice follows the instrument's running state, not the button's caption.
  if (Instrument.SystemRunning())
    SystemStop();
  else
    SystemStart();
}

void TMainForm::SystemStart() {
  // The flag passed is the state before the click; the button's caption and the running flag sent
  // to the instrument both come from the result.
  const vm::RunStopAction a = vm::RunStopClick(false);
  // The animation and the button may be absent, so each is touched only when present.
  if (auto *anim = Ui.PulseAnimate) {
    anim->Start();
    anim->show();
  }
  if (auto *b = Ui.RunStopbtn)
    b->setText(QString::fromStdString(a.caption));
  Instrument.SetRunning(a.running);
}

void TMainForm::SystemStop() {
  const vm::RunStopAction a = vm::RunStopClick(true);
  if (auto *anim = Ui.PulseAnimate) {
    anim->Stop();
    anim->hide();
  }
  if (auto *b = Ui.RunStopbtn)
    b->setText(QString::fromStdString(a.caption));
  Instrument.SetRunning(a.running);
}

void TMainForm::SaveStorageBin(QObject *Sender) {
  const auto bin = NumberFromComponentName(Sender);
  // A sender whose name yields no bin number is ignored.
  if (!bin) return;
  QueuedCommandToPort(QString::fromStdString(vm::SaveBinCommand(*bin)));
}

void TMainForm::RecallStorageBin(QObject *Sender) {
  const auto bin = NumberFromComponentName(Sender);
  if (!bin) return;
  // A recall is a request served by the task timer, so RequestServing and RequestServed wrap it; a
  // save is just a queued command.
  Instrument.RequestRecall(*bin);
}
