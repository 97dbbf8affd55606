// Status polling once a second: run state, adjustable outputs, shot count,
// the latched error; the shot counter's controls; page focus memory.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "controls/plussped.h"
#include "ui/Dialogs.h"
#include "ui/PageFocus.h"
#include "forms/FormArt.h"
#include "main/Main.h"
#include "instrument/core/CommandSet.h"
#include "serial/VMComPort.h"

void TMainForm::StatusTimerTimer() {
  switch (Instrument.MayStart(vm::Work::StatusPoll)) {
    case vm::Verdict::Run:
      break;
    case vm::Verdict::Cancel:
      // Polling ends for good in demonstration mode.
      StatusTimer->stop();
      return;
    default:  // tried again at the next tick
      return;
  }
  StatusTimer->stop();
  vm::BusyModel::Guard polling = Instrument.Start(vm::Work::StatusPoll);
  UpdateStatus();
  if (ServiceWindowRequested && !Instrument.ExitRequested()) {
    if (auto *item = Ui.ServiceWindowMenu)
      item->setVisible(true);
    if (OpenServiceWindow) OpenServiceWindow();
    ServiceWindowRequested = false;
  }
  polling.Release();
  if (!Instrument.ExitRequested()) StatusTimer->start();
}

void TMainForm::UpdateStatus() {
  // 1. The port may have gone (an unplugged adapter).
  if (!ComPort->Open()) {
    // A poll inside the box's own wait (the initialisation polls once).
    if (FWaitingBox) return;
    vm::MessageRequest box;
    box.icon = QMessageBox::Warning;
    box.title = QStringLiteral("Warning");
    box.text = QString::fromLatin1(vm::kPortLostQuestion);
    box.informativeText = ComPort->LossReason();  // a dropped connection: why
    box.buttons = QMessageBox::Yes | QMessageBox::No;
    const auto answer = AwaitReturn(box);
    if (!answer) return;  // the instrument is back; its readback follows
    if (answer == QMessageBox::Yes)
      RestartApp();
    else
      ExitApp();
    return;
  }

  // 2-6. Run state, adjustable outputs, the shot count while its page
  // shows, a new error (ConnectInstrument shows each as it is read). Once
  // an error was reported the label blinks with the poll instead.
  const bool errorLatched = !Instrument.ErrorState().NeedsQuery();
  if (!Instrument.PollStatus()) return;
  if (auto *label = Ui.ErrorLabel; label && errorLatched) label->setVisible(label->isHidden());
}

void TMainForm::ShowRunState(bool running) {
  if (auto *anim = Ui.PulseAnimate) {
    if (running) {
      anim->Start();
      anim->show();
    } else {
      anim->Stop();
      anim->hide();
    }
  }
  if (auto *b = Ui.RunStopbtn)
    b->setText(running ? QStringLiteral("Stop") : QStringLiteral("Run"));
}

void TMainForm::ShowError(int code) {
  auto *label = Ui.ErrorLabel;
  if (!label) return;
  if (const auto caption = vm::ErrorCaption(code)) label->setText(QString::fromStdString(*caption));
  label->show();
}

// The output-mode lists follow the instrument's latest word on adjustable
// outputs; the amplitude is adjustable only with the adjustable mode chosen.
void TMainForm::ApplyAdjustableOutputs() {
  const int last = std::min(Instrument.ChannelCount(), BuiltChannels());
  for (int n = 1; n <= last; ++n) {
    const size_t i = size_t(n);
    const bool amplitude =
        Instrument.AdjustableOutputs() && Instrument.Channels()[i].OutputMode == vm::kOutputAdjustable;
    ChOutputModeSel[i]->setEnabled(Instrument.AdjustableOutputs());
    ChAmplitudeAdjGrp[i]->setEnabled(amplitude);
    ChAmplitudeAdj[i]->setSpinEnabled(amplitude);
  }
}

void TMainForm::ShotCountEnblClick() {
  const vm::SettingsSnapshot before = CurrentSettings();
  auto *box = Ui.ShotCountEnbl;
  const bool on = box && box->isChecked();
  Instrument.SetSystem(vm::SystemSetting::CounterEnabled, on);
  if (!Instrument.CommandsDisabled()) NoteChange(QString(), before, QStringLiteral("ShotCountEnbl"));
}

void TMainForm::ClearShotCountClick() {
  Instrument.ClearShotCount();
  if (auto *l = Ui.ShotCountlbl)
    l->setText(QString::fromLatin1(vm::kShotCountCleared));
}

// --- Page focus memory ---------------------------------------------------------
// Before a switch the control with the focus is remembered for the page being
// left; after it the remembered control of the new page gets the focus back.

void TMainForm::SystemPageControlChanging() {
  if (auto *pc = Ui.SystemPageControl)
    vm::RememberPageFocus(this, FActiveSysControls, pc->currentIndex());
}

void TMainForm::SystemPageControlChange() {
  if (auto *pc = Ui.SystemPageControl)
    vm::RestorePageFocus(FActiveSysControls, pc->currentIndex(), &FRestoringFocus);
}

void TMainForm::ChPageControlChanging() {
  if (auto *pc = Ui.ChPageControl)
    vm::RememberPageFocus(this, FActiveChControls, pc->currentIndex());
}

void TMainForm::ChPageControlChange() {
  if (auto *pc = Ui.ChPageControl)
    vm::RestorePageFocus(FActiveChControls, pc->currentIndex(), &FRestoringFocus);
}
