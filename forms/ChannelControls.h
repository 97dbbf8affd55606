#pragma once
// The channel page table: one row per control of a channel page, in the order
// the controls are made (the tab order), each naming the channel setting it
// shows and edits (none for ReArm) and describing the control completely:
// its kind, its place, the group box it sits in, its caption, items, limits,
// hint and spoken words. The component of row r on channel n's page is named
// r.name followed by n ("ChDelayAdj" -> "ChDelayAdj3"); pages 1..8 are built
// from this table, and the window's control arrays are filled from the
// controls the builder made, row by row.
//
// The per-channel control arrays are the rows' controls plus the group boxes
// marked groupArray (their enabling follows the channel's mode or output).
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include <QRect>

#include "instrument/core/ChannelSettings.h"

namespace forms {

enum class PartKind { Check, Button, Spin, List, CheckList };

// The Qt class the controls of a kind inherit.
constexpr const char *KindClass(PartKind k) {
  switch (k) {
    case PartKind::Check: return "QCheckBox";
    case PartKind::Button: return "QPushButton";
    case PartKind::Spin: return "TPlusSpinEdit";
    case PartKind::List: return "QComboBox";
    case PartKind::CheckList: return "QListWidget";
  }
  return "";
}

inline constexpr int kSpinHeight = 24;   // height of a spin edit with Tahoma 15 px
inline constexpr int kComboHeight = 22;  // height of a drop-down list
inline constexpr QRect kChannelFrame{0, 2, 665, 207};  // ChFunctGrp<n>, on the page

inline constexpr const char *kChannelSourceItems[] = {"T0",   "Ch A", "Ch B", "Ch C", "Ch D",
                                                      "Ch E", "Ch F", "Ch G", "Ch H"};
inline constexpr const char *kMuxLetterItems[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
inline constexpr const char *kChModeItems[] = {"Normal", "Single Shot", "Burst", "Duty Cycle"};
inline constexpr const char *kChPolarityItems[] = {"Normal", "Inverted"};
inline constexpr const char *kChOutputModeItems[] = {"TTL/CMOS", "Adjustable"};
inline constexpr const char *kChGateModeItems[] = {"Disabled", "Pulse Inh", "Out Inh"};
inline constexpr const char *kChControlModeItems[] = {"Disabled", "Gate A", "Gate B", "Inhibit A"};
inline constexpr const char *kChPhaseSyncItems[] = {"Disabled", "Sync A", "Sync B", "Sync T"};
inline constexpr const char *kChGateLogicItems[] = {"Low", "High"};

struct ChannelArray {
  const char *name;
  std::optional<vm::ChannelSetting> setting;  // the setting it shows and edits, if any
  PartKind kind;
  QRect rect;                      // inside its group box, or inside ChFunctGrp<n>
  const char *group = nullptr;     // nullptr: directly in ChFunctGrp<n>
  const char *groupCaption = "";
  QRect groupRect{};
  const char *groupHint = "";
  bool groupHintShown = true;
  bool groupArray = false;         // the group box is a control array of its own
  const char *text = "";           // check box/button caption, list text shown
  std::span<const char *const> items{};  // list and check list items
  const char *hint = "";           // the control's own hint (shown)
  bool checked = false;            // check box
  int fontPx = 0;                  // button
  int decimals = 0;                // spin edit
  double increment = 1, minimum = 0, maximum = 0, value = 0;
  char separator = ',';            // thousands; '\0' for none
  const char *spoken = "";         // its name in words after "Channel <letter> "
  const char *about = "";          // its description where there is no hint
};

inline constexpr ChannelArray kChannelArrayTable[] = {
    {.name = "ChEnablebox", .setting = vm::ChannelSetting::Enabled, .kind = PartKind::Check,
     .rect = {7, 7, 78, 17}, .text = "Enabled", .hint = "Enables or disables channel ",
     .checked = true, .spoken = "enabled"},
    {.name = "ChDelayAdj", .setting = vm::ChannelSetting::Delay, .kind = PartKind::Spin,
     .rect = {10, 20, 180, kSpinHeight},
     .group = "ChDelayGrp", .groupCaption = "Delay", .groupRect = {7, 25, 200, 55},
     .groupHint = "Sets channel delay from selected sync source",
     .decimals = 12, .increment = 2.5e-10, .minimum = -1000, .maximum = 1000, .value = 1000,
     .spoken = "delay, seconds"},
    {.name = "ChModeSel", .setting = vm::ChannelSetting::Mode, .kind = PartKind::List,
     .rect = {10, 20, 100, kComboHeight},
     .group = "ChModeGrp", .groupCaption = "Channel Mode", .groupRect = {212, 25, 115, 55},
     .groupHint = "Channel pulse mode", .groupHintShown = false, .text = "Normal",
     .items = kChModeItems, .spoken = "mode"},
    {.name = "ChSyncSourceSel", .setting = vm::ChannelSetting::SyncSource, .kind = PartKind::List,
     .rect = {10, 20, 70, kComboHeight},
     .group = "ChSyncSourceGrp", .groupCaption = "Sync Source", .groupRect = {332, 25, 90, 55},
     .groupHint = "Channel sync source", .groupHintShown = false, .text = "T0",
     .items = kChannelSourceItems,
     .spoken = "sync source", .about = "The channel or T0 from which the delay is counted"},
    {.name = "ChDutyOnAdj", .setting = vm::ChannelSetting::DutyOnCount, .kind = PartKind::Spin,
     .rect = {10, 20, 100, kSpinHeight},
     .group = "ChDutyOnGrp", .groupCaption = "Duty Cycle On", .groupRect = {438, 25, 115, 55},
     .groupHint = "Sets channel number of on counts when in channel duty cycle mode",
     .groupHintShown = false, .groupArray = true,
     .minimum = 1, .maximum = 10000000, .value = 10000000, .spoken = "duty cycle on counts"},
    {.name = "ChDutyOffAdj", .setting = vm::ChannelSetting::DutyOffCount, .kind = PartKind::Spin,
     .rect = {10, 20, 100, kSpinHeight},
     .group = "ChDutyOffGrp", .groupCaption = "Duty Cycle Off", .groupRect = {438, 80, 115, 55},
     .groupHint = "Sets channel number of off counts when in channel duty cycle mode",
     .groupHintShown = false, .groupArray = true,
     .minimum = 1, .maximum = 10000000, .value = 10000000, .spoken = "duty cycle off counts"},
    {.name = "ChWidthAdj", .setting = vm::ChannelSetting::Width, .kind = PartKind::Spin,
     .rect = {10, 20, 180, kSpinHeight},
     .group = "ChWidthGrp", .groupCaption = "Width", .groupRect = {7, 80, 200, 55},
     .groupHint = "Sets channel pulse width",
     .decimals = 9, .increment = 2.5e-10, .minimum = 1e-08, .maximum = 1000, .value = 1000,
     .spoken = "width, seconds"},
    {.name = "ChBurstAdj", .setting = vm::ChannelSetting::BurstCount, .kind = PartKind::Spin,
     .rect = {10, 20, 100, kSpinHeight},
     .group = "ChBurstCountGrp", .groupCaption = "Burst Count", .groupRect = {212, 80, 115, 55},
     .groupHint = "Sets channel burst count when in channel burst mode", .groupArray = true,
     .minimum = 1, .maximum = 10000000, .value = 10000000, .spoken = "burst count"},
    {.name = "ChPolaritySel", .setting = vm::ChannelSetting::Polarity, .kind = PartKind::List,
     .rect = {10, 20, 70, kComboHeight},
     .group = "ChPolarityGrp", .groupCaption = "Polarity", .groupRect = {332, 80, 90, 55},
     .groupHint = "Channel output polarity", .groupHintShown = false, .text = "Normal",
     .items = kChPolarityItems, .spoken = "polarity"},
    {.name = "ChOutputModeSel", .setting = vm::ChannelSetting::OutputMode, .kind = PartKind::List,
     .rect = {10, 20, 85, kComboHeight},
     .group = "ChOutputModeGrp", .groupCaption = "Output Mode", .groupRect = {7, 144, 102, 55},
     .text = "TTL/CMOS", .items = kChOutputModeItems,
     .spoken = "output mode", .about = "Fixed TTL/CMOS levels or an adjustable amplitude"},
    {.name = "ChAmplitudeAdj", .setting = vm::ChannelSetting::Amplitude, .kind = PartKind::Spin,
     .rect = {10, 20, 65, 24},
     .group = "ChAmplitudeAdjGrp", .groupCaption = "Amplitude (V)", .groupRect = {115, 144, 92, 55},
     .groupHint = "Sets channel output amplitude", .groupArray = true,
     .decimals = 2, .increment = vm::kVoltsResolution, .minimum = vm::kAmplitudeMin,
     .maximum = vm::kAmplitudeMax, .value = 5, .separator = '\0', .spoken = "amplitude, volts"},
    {.name = "ChWaitCountAdj", .setting = vm::ChannelSetting::WaitCount, .kind = PartKind::Spin,
     .rect = {10, 20, 100, kSpinHeight},
     .group = "ChWaitCountGrp", .groupCaption = "Wait Count", .groupRect = {212, 145, 115, 55},
     .groupHint = "Sets number of pulses to wait until outputs start",
     .minimum = 0, .maximum = 10000000, .value = 1000000, .spoken = "wait count"},
    {.name = "ChGateModeSel", .setting = vm::ChannelSetting::GateMode, .kind = PartKind::List,
     .rect = {7, 20, 75, kComboHeight},
     .group = "ChGateModeGrp", .groupCaption = "Gate Mode", .groupRect = {333, 145, 90, 55},
     .text = "Disabled", .items = kChGateModeItems, .spoken = "gate mode",
     .about = "What the gate does to the channel: inhibit its pulses or its output"},
    {.name = "ChControlModeSel", .setting = vm::ChannelSetting::ControlMode, .kind = PartKind::List,
     .rect = {10, 20, 75, kComboHeight},
     .group = "ChControlModeGrp", .groupCaption = "Control Mode", .groupRect = {559, 25, 90, 55},
     .groupHint = "Channel control mode", .groupHintShown = false, .text = "Disabled",
     .items = kChControlModeItems, .spoken = "control mode"},
    {.name = "ChPhaseSyncSel", .setting = vm::ChannelSetting::PhaseSync, .kind = PartKind::List,
     .rect = {10, 20, 75, kComboHeight},
     .group = "ChPhaseSyncGrp", .groupCaption = "Phase Sync", .groupRect = {559, 80, 90, 55},
     .groupHint = "Channel sync source", .groupHintShown = false, .text = "Disabled",
     .items = kChPhaseSyncItems, .spoken = "phase sync"},
    {.name = "ChGateLogicSel", .setting = vm::ChannelSetting::GateLogic, .kind = PartKind::List,
     .rect = {7, 20, 58, kComboHeight},
     .group = "ChGateLogicGrp", .groupCaption = "Gate Logic", .groupRect = {428, 145, 76, 55},
     .text = "High", .items = kChGateLogicItems,
     .spoken = "gate logic", .about = "The gate level that lets the channel run"},
    {.name = "ChMuxSelect", .setting = vm::ChannelSetting::Mux, .kind = PartKind::CheckList,
     .rect = {5, 20, 140, 40},
     .group = "ChMuxGrp", .groupCaption = "Multiplexer", .groupRect = {510, 135, 150, 65},
     .items = kMuxLetterItems,
     .spoken = "multiplexer", .about = "The channels whose pulses this output also carries"},
    {.name = "ChReArmBtn", .setting = std::nullopt, .kind = PartKind::Button,
     .rect = {104, 8, 49, 20}, .text = "ReArm", .fontPx = 13,
     .spoken = "re-arm", .about = "Arms the channel again"},
};
inline constexpr std::size_t kChannelRows = std::size(kChannelArrayTable);

// The row of a setting in kChannelArrayTable.
constexpr std::size_t ChannelArrayOf(vm::ChannelSetting setting) {
  for (std::size_t k = 0; k < kChannelRows; ++k)
    if (kChannelArrayTable[k].setting == setting) return k;
  return kChannelRows;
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
static_assert(OneControlPerSetting(), "channel page: one row per channel setting");

// The row of the control named `name`, or of the group box that is an array
// named so; a name of no row stops the build.
consteval std::size_t RowOf(const char *name) {
  const auto same = [](const char *a, const char *b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
  };
  for (std::size_t k = 0; k < kChannelRows; ++k) {
    const ChannelArray &a = kChannelArrayTable[k];
    if (same(a.name, name) || (a.groupArray && a.group && same(a.group, name))) return k;
  }
  throw "no such channel control";
}

// The number of group boxes that are control arrays.
constexpr std::size_t GroupArrayCount() {
  std::size_t n = 0;
  for (const ChannelArray &a : kChannelArrayTable) n += a.groupArray && a.group;
  return n;
}

// The names of every per-channel control array: the rows' controls, then the
// group boxes that are arrays, both in the table's order.
inline constexpr auto kChannelArrays = [] {
  std::array<const char *, kChannelRows + GroupArrayCount()> names{};
  std::size_t i = 0;
  for (const ChannelArray &a : kChannelArrayTable) names[i++] = a.name;
  for (const ChannelArray &a : kChannelArrayTable)
    if (a.groupArray && a.group) names[i++] = a.group;
  return names;
}();

}  // namespace forms
