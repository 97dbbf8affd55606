#pragma once
// The per-channel control arrays of the main window: element n of array
// `name` is the component named `name` followed by n (1..8), a widget of
// class `kind`. The settings' controls come first, in the order of the
// channel settings, then the controls that are no setting.
#include <array>
#include <cstddef>

namespace forms {

struct ChannelArray {
  const char *name;
  const char *kind;  // the Qt class its elements inherit
};

inline constexpr std::array<ChannelArray, 22> kChannelArrayTable{{
    {"ChEnablebox", "QCheckBox"},
    {"ChDelayAdj", "TPlusSpinEdit"},
    {"ChWidthAdj", "TPlusSpinEdit"},
    {"ChModeSel", "QComboBox"},
    {"ChBurstAdj", "TPlusSpinEdit"},
    {"ChDutyOnAdj", "TPlusSpinEdit"},
    {"ChDutyOffAdj", "TPlusSpinEdit"},
    {"ChWaitCountAdj", "TPlusSpinEdit"},
    {"ChOutputModeSel", "QComboBox"},
    {"ChPolaritySel", "QComboBox"},
    {"ChAmplitudeAdj", "TPlusSpinEdit"},
    {"ChMuxSelect", "QListWidget"},
    {"ChControlModeSel", "QComboBox"},
    {"ChPhaseSyncSel", "QComboBox"},
    {"ChGateModeSel", "QComboBox"},
    {"ChGateLogicSel", "QComboBox"},
    {"ChSyncSourceSel", "QComboBox"},
    {"ChAmplitudeAdjGrp", "QGroupBox"},
    {"ChBurstCountGrp", "QGroupBox"},
    {"ChDutyOnGrp", "QGroupBox"},
    {"ChDutyOffGrp", "QGroupBox"},
    {"ChReArmBtn", "QPushButton"},
}};

// The arrays' names alone, in the same order.
inline constexpr std::array<const char *, kChannelArrayTable.size()> kChannelArrays = [] {
  std::array<const char *, kChannelArrayTable.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kChannelArrayTable[i].name;
  return names;
}();

}  // namespace forms
