// The window follows the instrument's settings: the one control of a setting
// that changed (a script's line, an undo, a status poll) is filled from the
// cache with sending off, with the enabling rules that hang on it. Which
// control shows a setting is the page tables' (forms/ChannelControls.h, the
// fixed controls of forms/MainWindowForm.cpp).
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "controls/plussped.h"
#include "forms/MainWindowForm.h"
#include "main/Main.h"
#include "instrument/core/SettingChanges.h"
#include "instrument/core/TaskQueue.h"

namespace {

// A control showing a value: spin edits through their change event, lists
// and check boxes without one (checked for 1 only).
void Show(QObject *c, double value) {
  if (auto *edit = qobject_cast<TPlusSpinEdit *>(c)) {
    edit->AssignValue(value);
  } else if (auto *list = qobject_cast<QComboBox *>(c)) {
    const QSignalBlocker block(list);
    list->setCurrentIndex(int(value));
  } else if (auto *box = qobject_cast<QCheckBox *>(c)) {
    const QSignalBlocker block(box);
    box->setChecked(int32_t(value) == 1);
  }
}

template <size_t N>
std::string CaptionAt(const std::array<const char *, N> &captions, int code) {
  return code >= 0 && size_t(code) < N ? captions[size_t(code)] : "";
}

}  // namespace

void TMainForm::ShowSystemSetting(vm::SystemSetting setting) {
  using S = vm::SystemSetting;
  if (setting == S::Running) return ShowRunState(Instrument.SystemRunning());
  const vm::HoldCount::Hold off(Instrument.HoldCommands());
  vm::ScriptSetting key;
  key.systemField = setting;
  Show(forms::SystemSettingControl(Ui, setting), vm::SettingValue(Instrument.Snapshot(), key));
  if (setting == S::Mode) SystemModesEnable();
  if (setting == S::TrigMode) {
    TriggerModesEnable();
    GateModesEnable();
  }
}

void TMainForm::ShowChannelSetting(int n, vm::ChannelSetting setting) {
  if (n < 1 || n > BuiltChannels()) return;
  const vm::HoldCount::Hold off(Instrument.HoldCommands());
  const vm::TChannelParameters &v = Instrument.Channels()[size_t(n)];
  // What a readback of this value would have told the settings with a
  // display of their own.
  vm::ChannelReadback r;
  r.outputControlsDisabled = !Instrument.AdjustableOutputs();
  if (v.OutputMode == vm::kOutputTtl || Instrument.AdjustableOutputs())
    r.amplitudeEnabled = vm::AmplitudeEnabledForOutputItem(v.OutputMode);
  r.controlModeCaption = CaptionAt(vm::kControlModeCaptions, v.ControlMode);
  r.phaseSyncCaption = CaptionAt(vm::kPhaseSyncCaptions, v.PhaseSync);
  ShowChannelField(n, setting, r);
  if (setting == vm::ChannelSetting::Mode) ChModesEnable(n);
}
