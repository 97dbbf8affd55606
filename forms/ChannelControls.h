#pragma once
// The per-channel control arrays of the main window: element n of array
// `name` is the component named `name` followed by n (1..8), a widget of
// class `kind`. The settings' controls come first, in the order of the
// channel settings, then the controls that are no setting.
#include <array>
#include <cstddef>
#include <optional>

#include "instrument/core/ChannelSettings.h"

namespace forms {

struct ChannelArray {
  const char *name;
  const char *kind;  // the Qt class its elements inherit
  std::optional<vm::ChannelSetting> setting{};  // the setting it shows and edits, if any
};

inline constexpr std::array<ChannelArray, 22> kChannelArrayTable = [] {
  using S = vm::ChannelSetting;
  return std::array<ChannelArray, 22>{{
    {"ChEnablebox", "QCheckBox", S::Enabled},
    {"ChDelayAdj", "TPlusSpinEdit", S::Delay},
    {"ChWidthAdj", "TPlusSpinEdit", S::Width},
    {"ChModeSel", "QComboBox", S::Mode},
    {"ChBurstAdj", "TPlusSpinEdit", S::BurstCount},
    {"ChDutyOnAdj", "TPlusSpinEdit", S::DutyOnCount},
    {"ChDutyOffAdj", "TPlusSpinEdit", S::DutyOffCount},
    {"ChWaitCountAdj", "TPlusSpinEdit", S::WaitCount},
    {"ChOutputModeSel", "QComboBox", S::OutputMode},
    {"ChPolaritySel", "QComboBox", S::Polarity},
    {"ChAmplitudeAdj", "TPlusSpinEdit", S::Amplitude},
    {"ChMuxSelect", "QListWidget", S::Mux},
    {"ChControlModeSel", "QComboBox", S::ControlMode},
    {"ChPhaseSyncSel", "QComboBox", S::PhaseSync},
    {"ChGateModeSel", "QComboBox", S::GateMode},
    {"ChGateLogicSel", "QComboBox", S::GateLogic},
    {"ChSyncSourceSel", "QComboBox", S::SyncSource},
    {"ChAmplitudeAdjGrp", "QGroupBox"},
    {"ChBurstCountGrp", "QGroupBox"},
    {"ChDutyOnGrp", "QGroupBox"},
    {"ChDutyOffGrp", "QGroupBox"},
    {"ChReArmBtn", "QPushButton"},
  }};
}();

// The array of a setting: its row in kChannelArrayTable.
constexpr std::size_t ChannelArrayOf(vm::ChannelSetting setting) {
  for (std::size_t k = 0; k < kChannelArrayTable.size(); ++k)
    if (kChannelArrayTable[k].setting == setting) return k;
  return kChannelArrayTable.size();
}

// Every setting has exactly one control, each control at most one setting.
constexpr bool OneControlPerSetting() {
  for (int s = 0; s < vm::kChannelSettingCount; ++s) {
    int rows = 0;
    for (const ChannelArray &a : kChannelArrayTable) rows += a.setting == vm::ChannelSetting(s);
    if (rows != 1) return false;
  }
  return true;
}
static_assert(OneControlPerSetting(), "channel arrays: one row per channel setting");

// The arrays' names alone, in the same order.
inline constexpr std::array<const char *, kChannelArrayTable.size()> kChannelArrays = [] {
  std::array<const char *, kChannelArrayTable.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kChannelArrayTable[i].name;
  return names;
}();

}  // namespace forms
