#include "instrument/core/ScriptSettings.h"

#include <charconv>
#include <cmath>
#include <span>

#include "instrument/core/CommandSet.h"

namespace vm {

namespace {

std::optional<double> Real(std::string_view t) {
  try {
    const double v = ConvertReal(t);
    if (std::isfinite(v)) return v;
  } catch (const ConversionError&) {
  }
  return std::nullopt;
}

std::optional<double> Whole(std::string_view t) {
  long long v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return double(v);
}

std::optional<double> In(std::optional<double> v, double lo, double hi) {
  if (v && *v >= lo && *v <= hi) return v;
  return std::nullopt;
}

std::optional<double> OnGrid(std::optional<double> v, double lo, double hi, double grid) {
  v = In(v, lo, hi);
  if (v && CheckResolution(*v, grid)) return v;
  return std::nullopt;
}

std::optional<double> Flag(std::string_view t, std::string_view on, std::string_view off) {
  if (t == on) return 1.0;
  if (t == off) return 0.0;
  return std::nullopt;
}

std::optional<double> Word(std::span<const char* const> table, std::string_view t,
                           int last = -1) {
  if (last < 0) last = int(table.size()) - 1;
  for (size_t i = 0; i < table.size(); ++i)
    if (t == table[i]) return int(i) <= last ? std::optional<double>(double(i)) : std::nullopt;
  return std::nullopt;
}

// The channel setting whose command header is `sub`.
std::optional<ChannelSetting> ChannelSettingOf(std::string_view sub) {
  for (const ChannelDescriptor& d : kChannelSettings)
    if (sub == d.header) return d.setting;
  return std::nullopt;
}

std::optional<double> ChannelValue(ChannelSetting s, int n, std::string_view t,
                                   const ScriptContext& c) {
  const ChannelDescriptor& d = Descriptor(s);
  const bool gateB = HasGateBAndSyncB(c.channelCount);
  switch (d.format) {
    case ChannelFormat::OnOff: return Flag(t, "1", "0");
    case ChannelFormat::Seconds:
    case ChannelFormat::Volts: {
      const ValueRange r = d.range(c.limits);
      return OnGrid(Real(t), r.min, r.max, r.resolution);
    }
    case ChannelFormat::Count: {
      const ValueRange r = d.range(c.limits);
      return In(Whole(t), r.min, r.max);
    }
    case ChannelFormat::Mask: {
      const ValueRange r = d.range(c.limits);
      const auto m = In(Whole(t), r.min, r.max);
      if (!m) return std::nullopt;
      std::array<bool, 8> checks{};
      for (int k = 0; k < 8; ++k) checks[size_t(k)] = (int(*m) >> k) & 1;
      // Letters the model lacks cannot be checked on the panel.
      if (MuxMaskFromChecks(checks, c.channelCount) != int32_t(*m)) return std::nullopt;
      return m;
    }
    case ChannelFormat::Word: return Word(d.words, t);
    case ChannelFormat::OutputMode: return Word(d.words, t, c.adjustableOutputs ? 1 : 0);
    case ChannelFormat::ControlMode:
    case ChannelFormat::PhaseSync: {
      // "Gate B" and "Sync B" are items of the larger models only.
      const auto w = Word(d.words, t);
      return w && (gateB || (t != "GATB" && t != "SYNB")) ? w : std::nullopt;
    }
    case ChannelFormat::SyncName: {
      const int source = GetChannelNumber(t);
      if (CheckSyncSourceNumber(n, source, c.channels, c.channelCount) != SyncCheck::Accept)
        return std::nullopt;
      return double(source);
    }
  }
  return std::nullopt;
}

std::optional<ScriptSetting> SystemValue(std::string_view sub, std::string_view t,
                                         const ScriptContext& c) {
  const bool clocks = HasClockGroups(c.channelCount);
  using S = SystemSetting;
  const auto of = [](S s, std::optional<double> v) -> std::optional<ScriptSetting> {
    if (!v) return std::nullopt;
    ScriptSetting r;
    r.systemField = s;
    r.value = *v;
    return r;
  };
  // A number under its range (and grid, for a real).
  const auto number = [&](S s) {
    ScriptSetting key;
    key.systemField = s;
    const ValueRange r = *SettingRange(key, c.limits);
    return of(s, r.resolution > 0 ? OnGrid(Real(t), r.min, r.max, r.resolution)
                                  : In(Whole(t), r.min, r.max));
  };
  if (sub == ":STAT") return of(S::Running, Flag(t, "ON", "OFF"));
  if (sub == ":PER") return number(S::Period);
  if (sub == ":MOD") return of(S::Mode, Word(kPulseModeWords, t));
  if (sub == ":BCO") return number(S::BurstCount);
  if (sub == ":PCO") return number(S::DutyOnCount);
  if (sub == ":OCO") return number(S::DutyOffCount);
  if (sub == ":CYCL") return number(S::CycleCount);
  if (sub == ":EXT:MOD") return of(S::TrigMode, Word(kTrigModeWords, t));
  if (sub == ":EXT:EDG") return of(S::TrigEdge, Word(kTrigEdgeWords, t));
  if (sub == ":EXT:POL") return of(S::GatePolarity, Word(kLowHighWords, t));
  if (sub == ":EXT:LEV") return number(S::Threshold);
  if (sub == ":EXT:DEB") return of(S::Debounce, Word(kDebounceWords, t));
  if (sub == ":COUN:STAT") return of(S::CounterEnabled, Flag(t, "1", "0"));
  // The counter source list holds T0 and the model's channels.
  if (sub == ":COUN:SOUR") return of(S::CounterSource, Word(kCounterSourceWords, t, c.channelCount));
  if (sub == ":ICL" && clocks) return of(S::InputClock, Word(kInputClockWords, t));
  if (sub == ":OCL" && clocks) return of(S::OutputClock, Word(kOutputClockWords, t));
  return std::nullopt;
}

}  // namespace

std::optional<ValueRange> SettingRange(const ScriptSetting& key, const OperatingLimits& l) {
  if (key.channel > 0) {
    const ChannelDescriptor& d = Descriptor(key.channelField);
    const bool number = d.format == ChannelFormat::Seconds || d.format == ChannelFormat::Volts ||
                        d.format == ChannelFormat::Count;
    return number ? std::optional<ValueRange>(d.range(l)) : std::nullopt;
  }
  switch (key.systemField) {
    case SystemSetting::Period: return ValueRange{l.PeriodMin, l.PeriodMax, l.PeriodResolution};
    case SystemSetting::BurstCount: return ValueRange{1, double(l.SysBurstMax), 0};
    case SystemSetting::DutyOnCount:
    case SystemSetting::DutyOffCount: return ValueRange{1, double(l.SysDutyMax), 0};
    case SystemSetting::CycleCount: return ValueRange{0, double(l.SysCycleMax), 0};
    case SystemSetting::Threshold: return ValueRange{kThresholdMin, kThresholdMax, kVoltsResolution};
    default: return std::nullopt;
  }
}

const char* SettingUnit(const ScriptSetting& key) {
  if (key.channel > 0) {
    const ChannelFormat f = Descriptor(key.channelField).format;
    return f == ChannelFormat::Seconds ? "s" : f == ChannelFormat::Volts ? "V" : "";
  }
  return key.systemField == SystemSetting::Period      ? "s"
         : key.systemField == SystemSetting::Threshold ? "V"
                                                       : "";
}

int SettingDecimals(const ScriptSetting& key, const OperatingLimits& l) {
  if (key.channel > 0) {
    if (key.channelField == ChannelSetting::Delay) return l.DelayDecimals;
    if (key.channelField == ChannelSetting::Width) return l.WidthDecimals;
  } else if (key.systemField == SystemSetting::Period) {
    return l.PeriodDecimals;
  }
  return std::string_view(SettingUnit(key)) == "V" ? 2 : 0;
}

std::optional<ScriptSetting> InterpretSetLine(std::string_view line, const ScriptContext& c) {
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view header = line.substr(0, blank);
  const std::string_view value = line.substr(blank + 1);
  // One value, written the way the program writes it.
  if (value.empty() || value.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
  if (header == ":SYST:AUT") {
    const auto v = Flag(value, "1", "0");
    if (!v) return std::nullopt;
    ScriptSetting r;
    r.systemField = SystemSetting::AutoStart;
    r.value = *v;
    return r;
  }
  constexpr std::string_view kPulse = ":PULS";
  if (header.substr(0, kPulse.size()) != kPulse || header.size() < kPulse.size() + 2)
    return std::nullopt;
  const char digit = header[kPulse.size()];
  const std::string_view sub = header.substr(kPulse.size() + 1);
  if (digit < '0' || digit > '9' || sub.empty() || sub[0] != ':') return std::nullopt;
  const int n = digit - '0';
  if (n == 0) return SystemValue(sub, value, c);
  if (n > c.channelCount || n > kMaxChannels) return std::nullopt;
  const auto setting = ChannelSettingOf(sub);
  if (!setting) return std::nullopt;
  const auto v = ChannelValue(*setting, n, value, c);
  if (!v) return std::nullopt;
  ScriptSetting r;
  r.channel = n;
  r.channelField = *setting;
  r.value = *v;
  return r;
}

void ApplyScriptSetting(const ScriptSetting& s, TSystemParameters& y, TChannelTable& channels,
                        bool& running) {
  if (s.channel > 0) {
    SetChannelField(channels[size_t(s.channel)], s.channelField, s.value);
    return;
  }
  const double v = s.value;
  switch (s.systemField) {
    case SystemSetting::Running: running = v != 0; break;
    case SystemSetting::Period: y.Period = v; break;
    case SystemSetting::Mode: y.Mode = int32_t(v); break;
    case SystemSetting::BurstCount: y.BurstCount = uint32_t(v); break;
    case SystemSetting::DutyOnCount: y.DutyOnCount = uint32_t(v); break;
    case SystemSetting::DutyOffCount: y.DutyOffCount = uint32_t(v); break;
    case SystemSetting::CycleCount: y.CycleCount = int32_t(v); break;
    case SystemSetting::TrigMode: y.TrigMode = int32_t(v); break;
    case SystemSetting::TrigEdge: y.TrigEdge = int32_t(v); break;
    case SystemSetting::GatePolarity: y.GatePolarity = int32_t(v); break;
    case SystemSetting::Threshold: y.Threshold = v; break;
    case SystemSetting::Debounce: y.Debounce = int32_t(v); break;
    case SystemSetting::AutoStart: y.AutoStart = int32_t(v); break;
    case SystemSetting::CounterEnabled: y.CounterEnabled = int32_t(v); break;
    case SystemSetting::CounterSource: y.CounterSource = int32_t(v); break;
    case SystemSetting::InputClock: y.InputClock = int32_t(v); break;
    case SystemSetting::OutputClock: y.OutputClock = int32_t(v); break;
  }
}

}  // namespace vm
