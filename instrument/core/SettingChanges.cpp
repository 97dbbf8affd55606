#include "instrument/core/SettingChanges.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/core/UnitText.h"
#include "instrument/core/ChannelWire.h"
#include "instrument/core/CommandSet.h"

namespace vm {

namespace {

// Two reals that differ by no more than their text's rounding are one value;
// the finest grid (a quarter nanosecond on 2000 s) is far above this.
bool Same(double a, double b) {
  return a == b || std::fabs(a - b) <= 1e-15 * std::max(std::fabs(a), std::fabs(b));
}

std::string Item(std::span<const char* const> words, int i) {
  return i >= 0 && size_t(i) < words.size() ? words[size_t(i)] : std::to_string(i);
}

std::string OnOff(double v) { return v != 0 ? "on" : "off"; }

const char* SystemName(SystemSetting s) {
  switch (s) {
    case SystemSetting::Running: return "T0 running";
    case SystemSetting::Period: return "T0 period";
    case SystemSetting::Mode: return "T0 mode";
    case SystemSetting::BurstCount: return "T0 burst count";
    case SystemSetting::DutyOnCount: return "T0 duty cycle on count";
    case SystemSetting::DutyOffCount: return "T0 duty cycle off count";
    case SystemSetting::CycleCount: return "T0 cycle count";
    case SystemSetting::TrigMode: return "Trigger mode";
    case SystemSetting::TrigEdge: return "Trigger edge";
    case SystemSetting::GatePolarity: return "Gate polarity";
    case SystemSetting::Threshold: return "Trigger threshold";
    case SystemSetting::Debounce: return "Trigger debounce";
    case SystemSetting::AutoStart: return "Auto start";
    case SystemSetting::CounterEnabled: return "Shot counter";
    case SystemSetting::CounterSource: return "Counter source";
    case SystemSetting::InputClock: return "Input clock";
    case SystemSetting::OutputClock: return "Output clock";
  }
  return "setting";
}

constexpr SystemSetting kSystemSettings[] = {
    SystemSetting::Running,      SystemSetting::Period,         SystemSetting::Mode,
    SystemSetting::BurstCount,   SystemSetting::DutyOnCount,    SystemSetting::DutyOffCount,
    SystemSetting::CycleCount,   SystemSetting::TrigMode,       SystemSetting::TrigEdge,
    SystemSetting::GatePolarity, SystemSetting::Threshold,      SystemSetting::Debounce,
    SystemSetting::AutoStart,    SystemSetting::CounterEnabled, SystemSetting::CounterSource,
    SystemSetting::InputClock,   SystemSetting::OutputClock,
};

}  // namespace

std::string SettingName(const ScriptSetting& s) {
  if (s.channel == 0) return SystemName(s.systemField);
  return std::string("Ch ") + char('A' + s.channel - 1) + " " + Descriptor(s.channelField).label;
}

std::string SettingValueText(const ScriptSetting& s, const OperatingLimits& limits) {
  const double v = s.value;
  const int i = int(v);
  const auto real = [&] { return ValueText(v, SettingUnit(s), SettingDecimals(s, limits)); };
  if (s.channel > 0) {
    const ChannelDescriptor& d = Descriptor(s.channelField);
    switch (d.format) {
      case ChannelFormat::OnOff: return OnOff(v);
      case ChannelFormat::Seconds:
      case ChannelFormat::Volts: return real();
      case ChannelFormat::Word:
      case ChannelFormat::OutputMode:
      case ChannelFormat::ControlMode:
      case ChannelFormat::PhaseSync: return Item(d.words, i);
      case ChannelFormat::SyncName: return GetChCmdName(i);
      case ChannelFormat::Count:
      case ChannelFormat::Mask: return std::to_string(i);
    }
  }
  switch (s.systemField) {
    case SystemSetting::Running:
    case SystemSetting::AutoStart:
    case SystemSetting::CounterEnabled: return OnOff(v);
    case SystemSetting::Period:
    case SystemSetting::Threshold: return real();
    case SystemSetting::Mode: return Item(kPulseModeWords, i);
    case SystemSetting::TrigMode: return Item(kTrigModeWords, i);
    case SystemSetting::TrigEdge: return Item(kTrigEdgeWords, i);
    case SystemSetting::GatePolarity: return Item(kLowHighWords, i);
    case SystemSetting::Debounce: return Item(kDebounceWords, i);
    case SystemSetting::CounterSource: return Item(kCounterSourceWords, i);
    case SystemSetting::InputClock: return Item(kInputClockWords, i);
    case SystemSetting::OutputClock: return Item(kOutputClockWords, i);
    default: return std::to_string(static_cast<long long>(v));
  }
}

std::string SettingCommand(const ScriptSetting& s) {
  const double v = s.value;
  if (s.channel > 0) return ChannelCommand(s.channel, s.channelField, v);
  switch (s.systemField) {
    case SystemSetting::Running: return RunCommand(v != 0);
    case SystemSetting::Period: return PeriodCommand(v);
    case SystemSetting::Mode: return SystemModeCommand(int(v));
    case SystemSetting::BurstCount: return SysBurstCommand(v);
    case SystemSetting::DutyOnCount: return SysDutyOnCommand(v);
    case SystemSetting::DutyOffCount: return SysDutyOffCommand(v);
    case SystemSetting::CycleCount: return SysCycleCountCommand(v);
    case SystemSetting::TrigMode: return TrigModeCommand(int(v));
    case SystemSetting::TrigEdge: return TrigEdgeCommand(int(v));
    case SystemSetting::GatePolarity: return GatePolarityCommand(int(v));
    case SystemSetting::Threshold: return TrigThresholdCommand(v);
    case SystemSetting::Debounce: return DebounceCommand(int(v));
    case SystemSetting::AutoStart: return AutoStartCommand(v != 0);
    case SystemSetting::CounterEnabled: return CounterEnableCommand(v != 0);
    case SystemSetting::CounterSource: return CounterSourceCommand(int(v));
    case SystemSetting::InputClock: return InputClockCommand(int(v));
    case SystemSetting::OutputClock: return OutputClockCommand(int(v));
  }
  return {};
}

double SettingValue(const SettingsSnapshot& snapshot, const ScriptSetting& key) {
  if (key.channel > 0)
    return ChannelFieldValue(snapshot.channels[size_t(key.channel)], key.channelField);
  const TSystemParameters& y = snapshot.system;
  switch (key.systemField) {
    case SystemSetting::Running: return snapshot.running ? 1 : 0;
    case SystemSetting::Period: return y.Period;
    case SystemSetting::Mode: return y.Mode;
    case SystemSetting::BurstCount: return y.BurstCount;
    case SystemSetting::DutyOnCount: return y.DutyOnCount;
    case SystemSetting::DutyOffCount: return y.DutyOffCount;
    case SystemSetting::CycleCount: return y.CycleCount;
    case SystemSetting::TrigMode: return y.TrigMode;
    case SystemSetting::TrigEdge: return y.TrigEdge;
    case SystemSetting::GatePolarity: return y.GatePolarity;
    case SystemSetting::Threshold: return y.Threshold;
    case SystemSetting::Debounce: return y.Debounce;
    case SystemSetting::AutoStart: return y.AutoStart;
    case SystemSetting::CounterEnabled: return y.CounterEnabled;
    case SystemSetting::CounterSource: return y.CounterSource;
    case SystemSetting::InputClock: return y.InputClock;
    case SystemSetting::OutputClock: return y.OutputClock;
  }
  return 0;
}

ScriptSetting ChannelValue(int n, ChannelSetting field, double value) {
  ScriptSetting s;
  s.channel = n;
  s.channelField = field;
  s.value = value;
  return s;
}

ScriptSetting SystemValue(SystemSetting field, double value) {
  ScriptSetting s;
  s.systemField = field;
  s.value = value;
  return s;
}

void ApplySetting(const ScriptSetting& s, SettingsSnapshot& snapshot) {
  ApplyScriptSetting(s, snapshot.system, snapshot.channels, snapshot.running);
}

std::vector<SnapshotChange> CompareSnapshots(const SettingsSnapshot& before,
                                             const SettingsSnapshot& after, int channelCount) {
  std::vector<SnapshotChange> out;
  const auto compare = [&](ScriptSetting key) {
    const double a = SettingValue(before, key), b = SettingValue(after, key);
    if (Same(a, b)) return;
    ScriptSetting was = key;
    was.value = a;
    key.value = b;
    out.push_back({key, SettingName(key), SettingValueText(was), SettingValueText(key)});
  };
  for (const SystemSetting s : kSystemSettings) {
    if ((s == SystemSetting::InputClock || s == SystemSetting::OutputClock) &&
        !HasClockGroups(channelCount))
      continue;
    ScriptSetting key;
    key.systemField = s;
    compare(key);
  }
  for (int n = 1; n <= channelCount && n <= kMaxChannels; ++n)
    for (int f = 0; f < kChannelSettingCount; ++f) {
      ScriptSetting key;
      key.channel = n;
      key.channelField = ChannelSetting(f);
      compare(key);
    }
  return out;
}

}  // namespace vm
