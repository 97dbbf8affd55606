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

void TMainForm::PortLost() {
  // A poll inside the box's own wait (the initialisation polls once).
  if (FWaitingBox && FWaitingBox->Waiting()) return;
  vm::MessageRequest box;
  box.icon = QMessageBox::Warning;
  box.title = QStringLiteral("Warning");
  box.text = QString::fromLatin1(vm::kPortLostQuestion);
  box.informativeText = Instrument.PortLossReason();  // a dropped connection: why
  box.buttons = QMessageBox::Yes | QMessageBox::No;
  const auto answer = AwaitReturn(box);
  if (!answer) return;  // the instrument is back; its readback follows
  if (answer == QMessageBox::Yes)
    RestartApp();
  else
    ExitApp();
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
