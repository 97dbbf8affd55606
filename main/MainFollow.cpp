// A script's setting shown as it is made: the one control of the setting the
// remote port's line changed, filled from the cache with sending off, and
// the enabling rules that hang on it.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "controls/plussped.h"
#include "forms/FormArt.h"
#include "forms/MainWindowForm.h"
#include "main/Main.h"
#include "instrument/core/TaskQueue.h"

namespace {

void Show(TPlusSpinEdit *edit, double value) {
  if (edit) edit->AssignValue(value);
}
void Show(QComboBox *list, int index) {
  if (!list) return;
  const QSignalBlocker block(list);
  list->setCurrentIndex(index);
}
void Show(QCheckBox *box, int32_t value) {
  if (!box) return;
  const QSignalBlocker block(box);
  box->setChecked(value == 1);
}

template <size_t N>
std::string CaptionAt(const std::array<const char *, N> &captions, int code) {
  return code >= 0 && size_t(code) < N ? captions[size_t(code)] : "";
}

}  // namespace

void TMainForm::ShowScriptSetting(const vm::ScriptSetting &s) {
  const vm::HoldCount::Hold off(Instrument.HoldCommands());
  if (s.channel > 0) return ShowScriptChannelSetting(s.channel, s.channelField);
  const vm::TSystemParameters &v = Instrument.System();
  using S = vm::SystemSetting;
  switch (s.systemField) {
    case S::Running: {
      const vm::RunStopAction a = vm::RunStopClick(!Instrument.SystemRunning());
      if (auto *anim = Ui.PulseAnimate) {
        if (a.running) {
          anim->Start();
          anim->show();
        } else {
          anim->Stop();
          anim->hide();
        }
      }
      if (auto *b = Ui.RunStopbtn) b->setText(QString::fromStdString(a.caption));
      break;
    }
    case S::Period: Show(Ui.PeriodAdj, v.Period); break;
    case S::Mode:
      Show(Ui.SystemModeSel, v.Mode);
      SystemModesEnable();
      break;
    case S::BurstCount: Show(Ui.SysBurstAdj, double(v.BurstCount)); break;
    case S::DutyOnCount: Show(Ui.SysDutyOnAdj, double(v.DutyOnCount)); break;
    case S::DutyOffCount: Show(Ui.SysDutyOffAdj, double(v.DutyOffCount)); break;
    case S::CycleCount: Show(Ui.SysCycleCountAdj, double(v.CycleCount)); break;
    case S::TrigMode:
      Show(Ui.TrigModeSel, v.TrigMode);
      TriggerModesEnable();
      GateModesEnable();
      break;
    case S::TrigEdge: Show(Ui.TriggerEdgeSel, v.TrigEdge); break;
    case S::GatePolarity: Show(Ui.GatePolaritySel, v.GatePolarity); break;
    case S::Threshold: Show(Ui.TrigThresholdAdj, v.Threshold); break;
    case S::Debounce: Show(Ui.TrigGateDebounceSel, v.Debounce); break;
    case S::AutoStart: Show(Ui.AutoStartEnbl, v.AutoStart); break;
    case S::CounterEnabled: Show(Ui.ShotCountEnbl, v.CounterEnabled); break;
    case S::CounterSource: Show(Ui.CounterSourceSel, v.CounterSource); break;
    case S::InputClock: Show(Ui.ExternalInputClkSel, v.InputClock); break;
    case S::OutputClock: Show(Ui.ExternalOutputClkSel, v.OutputClock); break;
  }
}

void TMainForm::ShowScriptChannelSetting(int n, vm::ChannelSetting setting) {
  if (n > BuiltChannels()) return;
  const size_t i = size_t(n);
  const vm::TChannelParameters &v = Instrument.Channels()[i];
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
