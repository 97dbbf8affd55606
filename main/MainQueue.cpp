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

void TMainForm::ServeRequest(const vm::TaskRequest &request) {
  const uint64_t returns = Instrument.Returns();
  if (!request.recall) {
    Initialize();
  } else {
    const bool known = SettingsKnownBeforeReplacing();
    const vm::SettingsSnapshot before = CurrentSettings();
    Instrument.RecallBin(request.bin);
    Initialize();
    if (known && !LastInitializeFailed && !Instrument.ExitRequested())
      NoteChange(QStringLiteral("Recall bin %1").arg(request.bin), before, QString());
  }
  Instrument.FinishRequest();
  // Lost and taken back in the middle of it: the Refresh the return asked
  // for does it again, and what was held waits for that one.
  if (Instrument.Returns() != returns) return;
  // The readback after the instrument's return: what was edited meanwhile
  // goes out now.
  if (Instrument.Away() && !Instrument.Watching() && !Instrument.ExitRequested()) {
    if (!LastInitializeFailed && FSettingsKnownWhenLost) OfferPanelSettings();
    Instrument.EndAway();
  }
}

void TMainForm::OfferPanelSettings() {
  const vm::SettingsSnapshot &before = Instrument.AwaySnapshot();
  const auto changes = vm::CompareSnapshots(before, Instrument.Snapshot(), Instrument.ChannelCount());
  if (changes.empty()) return;
  vm::CompareView view;
  view.title = QStringLiteral("Instrument Settings Changed");
  view.file = QStringLiteral("The instrument came back with other settings than the panel had.");
  view.nowColumn = QStringLiteral("Panel Before");
  view.otherColumn = QStringLiteral("Instrument Now");
  view.accept = QStringLiteral("Send Panel's Settings");
  view.reject = QStringLiteral("Keep Instrument's Settings");
  for (const vm::SnapshotChange &c : changes)
    view.rows.push_back({QString::fromStdString(c.name), QString::fromStdString(c.before),
                         QString::fromStdString(c.after)});
  if (!vm::ExecCompareDialog(this, view) || Instrument.ExitRequested()) return;
  std::vector<std::string> commands;
  for (const vm::SnapshotChange &c : changes) {
    vm::ScriptSetting s = c.setting;
    s.value = vm::SettingValue(before, c.setting);
    commands.push_back(vm::SettingCommand(s));
  }
  Instrument.HoldFirst(commands);
}

void TMainForm::RunStopbtnClick() {
  if (Instrument.SystemRunning())
    SystemStop();
  else
    SystemStart();
}

void TMainForm::SystemStart() {
  const vm::RunStopAction a = vm::RunStopClick(false);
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
  if (!bin) return;
  QueuedCommandToPort(QString::fromStdString(vm::SaveBinCommand(*bin)));
}

void TMainForm::RecallStorageBin(QObject *Sender) {
  const auto bin = NumberFromComponentName(Sender);
  if (!bin) return;
  Instrument.RequestRecall(*bin);
}
