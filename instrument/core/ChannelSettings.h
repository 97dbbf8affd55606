#pragma once
// The channel settings: the cache of one channel (TChannelParameters) and one
// descriptor per setting (kChannelSettings), in the order of the fields of
// the "*CFG? <n>" reply, which is also the order of the cache's fields and of
// the probe's "ch" line. The reply's decoding, the command of an edit, the
// reading of a script's line and the names in undo and comparison messages
// all work from the descriptor. Which control shows a setting is the window's
// business (its page table), not this table's.
#include <array>
#include <cstdint>
#include <span>

#include "instrument/core/CommandSet.h"
#include "instrument/core/Initialisation.h"

namespace vm {

enum class ChannelSetting {
  Enabled,
  Delay,
  Width,
  Mode,
  BurstCount,
  DutyOnCount,
  DutyOffCount,
  WaitCount,
  OutputMode,
  Polarity,
  Amplitude,
  Mux,
  ControlMode,
  PhaseSync,
  GateMode,
  GateLogic,
  SyncSource,
};
inline constexpr int kChannelSettingCount = int(ChannelSetting::SyncSource) + 1;

// Last value sent to or read from the instrument, per channel (1..8).
// List settings are item indexes (codes for control mode and phase sync).
struct TChannelParameters {
  int32_t Enabled = 0;
  double Delay = 0;
  double Width = 0;
  int32_t Mode = 0;
  int32_t BurstCount = 0;
  int32_t DutyOnCount = 0;
  int32_t DutyOffCount = 0;
  int32_t WaitCount = 0;
  int32_t OutputMode = 0;
  int32_t Polarity = 0;
  double Amplitude = 0;
  int32_t Mux = 0;
  int32_t ControlMode = 0;
  int32_t PhaseSync = 0;
  int32_t GateMode = 0;
  int32_t GateLogic = 0;
  int32_t SyncSource = 0;
  bool operator==(const TChannelParameters&) const = default;
};

// The amplitude's range and the grid of every volt setting; no operating
// limit moves them.
inline constexpr double kAmplitudeMin = 2, kAmplitudeMax = 20;
inline constexpr double kVoltsResolution = 0.01;

// How a setting's value travels: the text of its command's value and the
// reading of its reply field.
enum class ChannelFormat {
  OnOff,        // "1" / "0"
  Seconds,      // 11 decimals
  Volts,        // 2 decimals
  Count,        // a whole number; an edit rounds the spin value
  Mask,         // the multiplexer's bit mask
  Word,         // a word of `words`, the item index its position; an unknown reply word is ignored
  OutputMode,   // a Word whose reply also decides the amplitude controls' enabling
  ControlMode,  // a Word sent by the list's caption (`captions`), read back as the caption
  PhaseSync,    // the same with the phase-sync captions
  SyncName,     // "T0", "CHA" ...; a reply that names no channel is ignored
};

// The values a script may give a setting, by the model's operating limits.
// Resolution 0: whole numbers.
struct ValueRange {
  double min;
  double max;
  double resolution;
};
using RangeOf = ValueRange (*)(const OperatingLimits&);

struct ChannelDescriptor {
  ChannelSetting setting;
  const char* name;    // its TChannelParameters field: "Delay"
  const char* label;   // the panel's word for it in messages: "delay"
  const char* header;  // after ":PULS<n>" in its command; the value follows a blank
  int reply;           // 1-based position of its field in the "*CFG? <n>" reply
  ChannelFormat format;
  int32_t TChannelParameters::*integer = nullptr;  // its field: one of the two is set
  double TChannelParameters::*real = nullptr;
  RangeOf range = nullptr;                         // numbers only
  std::span<const char* const> words{};            // the list formats
  std::span<const char* const> captions{};         // ControlMode, PhaseSync
};

namespace channel_ranges {
constexpr ValueRange Delay(const OperatingLimits& l) {
  return {l.DelayMin, l.DelayMax, l.DelayResolution};
}
constexpr ValueRange Width(const OperatingLimits& l) {
  return {l.WidthMin, l.WidthMax, l.WidthResolution};
}
constexpr ValueRange Burst(const OperatingLimits& l) { return {1, double(l.ChBurstMax), 0}; }
constexpr ValueRange Duty(const OperatingLimits& l) { return {1, double(l.ChDutyMax), 0}; }
constexpr ValueRange Wait(const OperatingLimits& l) { return {0, double(l.ChWaitMax), 0}; }
constexpr ValueRange Amplitude(const OperatingLimits&) {
  return {kAmplitudeMin, kAmplitudeMax, kVoltsResolution};
}
constexpr ValueRange Mux(const OperatingLimits&) { return {0, 255, 0}; }
}  // namespace channel_ranges

inline constexpr std::array<ChannelDescriptor, kChannelSettingCount> kChannelSettings{{
    {.setting = ChannelSetting::Enabled, .name = "Enabled", .label = "enabled", .header = ":STAT",
     .reply = 1, .format = ChannelFormat::OnOff, .integer = &TChannelParameters::Enabled},
    {.setting = ChannelSetting::Delay, .name = "Delay", .label = "delay", .header = ":DEL",
     .reply = 2, .format = ChannelFormat::Seconds, .real = &TChannelParameters::Delay,
     .range = channel_ranges::Delay},
    {.setting = ChannelSetting::Width, .name = "Width", .label = "width", .header = ":WIDT",
     .reply = 3, .format = ChannelFormat::Seconds, .real = &TChannelParameters::Width,
     .range = channel_ranges::Width},
    {.setting = ChannelSetting::Mode, .name = "Mode", .label = "mode", .header = ":MOD",
     .reply = 4, .format = ChannelFormat::Word, .integer = &TChannelParameters::Mode,
     .words = kPulseModeWords},
    {.setting = ChannelSetting::BurstCount, .name = "BurstCount", .label = "burst count",
     .header = ":BCO", .reply = 5, .format = ChannelFormat::Count,
     .integer = &TChannelParameters::BurstCount, .range = channel_ranges::Burst},
    {.setting = ChannelSetting::DutyOnCount, .name = "DutyOnCount", .label = "duty cycle on count",
     .header = ":PCO", .reply = 6, .format = ChannelFormat::Count,
     .integer = &TChannelParameters::DutyOnCount, .range = channel_ranges::Duty},
    {.setting = ChannelSetting::DutyOffCount, .name = "DutyOffCount",
     .label = "duty cycle off count", .header = ":OCO", .reply = 7, .format = ChannelFormat::Count,
     .integer = &TChannelParameters::DutyOffCount, .range = channel_ranges::Duty},
    {.setting = ChannelSetting::WaitCount, .name = "WaitCount", .label = "wait count",
     .header = ":WCO", .reply = 8, .format = ChannelFormat::Count,
     .integer = &TChannelParameters::WaitCount, .range = channel_ranges::Wait},
    {.setting = ChannelSetting::OutputMode, .name = "OutputMode", .label = "output mode",
     .header = ":OUTP:MOD", .reply = 9, .format = ChannelFormat::OutputMode,
     .integer = &TChannelParameters::OutputMode, .words = kOutputModeWords},
    {.setting = ChannelSetting::Polarity, .name = "Polarity", .label = "polarity",
     .header = ":POL", .reply = 10, .format = ChannelFormat::Word,
     .integer = &TChannelParameters::Polarity, .words = kPolarityWords},
    {.setting = ChannelSetting::Amplitude, .name = "Amplitude", .label = "amplitude",
     .header = ":OUTP:AMPL", .reply = 11, .format = ChannelFormat::Volts,
     .real = &TChannelParameters::Amplitude, .range = channel_ranges::Amplitude},
    {.setting = ChannelSetting::Mux, .name = "Mux", .label = "multiplexer", .header = ":MUX",
     .reply = 12, .format = ChannelFormat::Mask, .integer = &TChannelParameters::Mux,
     .range = channel_ranges::Mux},
    {.setting = ChannelSetting::ControlMode, .name = "ControlMode",
     .label = "gate/trigger control", .header = ":CONT", .reply = 13,
     .format = ChannelFormat::ControlMode, .integer = &TChannelParameters::ControlMode,
     .words = kControlModeWords, .captions = kControlModeCaptions},
    {.setting = ChannelSetting::PhaseSync, .name = "PhaseSync", .label = "phase sync",
     .header = ":PSYN", .reply = 14, .format = ChannelFormat::PhaseSync,
     .integer = &TChannelParameters::PhaseSync, .words = kPhaseSyncWords,
     .captions = kPhaseSyncCaptions},
    {.setting = ChannelSetting::GateMode, .name = "GateMode", .label = "channel gate",
     .header = ":CGAT", .reply = 15, .format = ChannelFormat::Word,
     .integer = &TChannelParameters::GateMode, .words = kChGateModeWords},
    {.setting = ChannelSetting::GateLogic, .name = "GateLogic", .label = "gate logic",
     .header = ":CLOG", .reply = 16, .format = ChannelFormat::Word,
     .integer = &TChannelParameters::GateLogic, .words = kLowHighWords},
    {.setting = ChannelSetting::SyncSource, .name = "SyncSource", .label = "sync source",
     .header = ":SYNC", .reply = 17, .format = ChannelFormat::SyncName,
     .integer = &TChannelParameters::SyncSource},
}};

// The table's order is the enum's and the reply's: the decoder walks the
// reply's fields in that order and stops at the first it cannot read.
constexpr bool ChannelTableInOrder() {
  for (int i = 0; i < kChannelSettingCount; ++i) {
    const ChannelDescriptor& d = kChannelSettings[size_t(i)];
    if (d.setting != ChannelSetting(i) || d.reply != i + 1) return false;
    if ((d.integer == nullptr) == (d.real == nullptr)) return false;
  }
  return true;
}
static_assert(ChannelTableInOrder(),
              "channel settings: one row per setting in enum order, replies 1, 2, ..., one field each");

constexpr const ChannelDescriptor& Descriptor(ChannelSetting s) {
  return kChannelSettings[size_t(s)];
}

// The setting's field of `p` as a number, and its store (an integer field
// takes the value truncated, as a cast would).
double ChannelFieldValue(const TChannelParameters& p, ChannelSetting s);
void SetChannelField(TChannelParameters& p, ChannelSetting s, double value);

}  // namespace vm
