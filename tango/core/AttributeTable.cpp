/*
 * Builds the server's attribute rows from a model's layout and checks writes against them.
 * Attributes walks the readings, then every system setting, then each channel across the channel
 * settings table, and builds each row with the Number, List and Flag helpers. CheckWrite holds a
 * value to the row's type, range and resolution first. Only then does it turn the value into a set
 * command and pass it to InterpretSetLine, so the instrument's own rules speak last, and
 * RuleRefusal words their refusal. RefuseCommandLine filters raw command lines, and StateOf sets
 * the order of precedence among device states.
 */
#include "tango/core/AttributeTable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "instrument/core/CommandSet.h"
#include "instrument/core/ControlRules.h"
#include "instrument/core/Initialisation.h"
#include "remote/core/RemoteLines.h"

namespace vm::tg {

namespace {

using Labels = std::vector<std::string>;

// The panel's list texts, item by item (the lists' items are the settings'
// values).
const Labels kSystemModeLabels{"Continuous", "Single Shot", "Burst", "Duty Cycle"};
const Labels kTrigModeLabels{"Disabled", "Triggered", "System Gate", "Ch Gate"};
const Labels kTrigEdgeLabels{"Rising", "Falling"};
const Labels kLowHighLabels{"Low", "High"};
const Labels kDebounceLabels{"Disabled", "Enabled"};
// Nine items, so List gives this row a max of 8; item 0 is the system oscillator and items 1 to 8
// are the external frequencies.
const Labels kInputClockLabels{"System Osc", "10 MHz Ext", "20 MHz Ext", "25 MHz Ext", "30 MHz Ext",
                               "40 MHz Ext", "50 MHz Ext", "60 MHz Ext", "80 MHz Ext"};
const Labels kOutputClockLabels{"To Pulse", "10 MHz", "20 MHz", "25 MHz", "30 MHz",
                                "40 MHz",   "50 MHz", "60 MHz", "80 MHz"};
const Labels kChannelModeLabels{"Normal", "Single Shot", "Burst", "Duty Cycle"};
const Labels kPolarityLabels{"Normal", "Inverted"};
const Labels kOutputModeLabels{"TTL/CMOS", "Adjustable"};
const Labels kGateModeLabels{"Disabled", "Pulse Inh", "Out Inh"};

// "T0", "Ch A" ... "Ch H": the same list on every model, so that an
// attribute keeps its configuration when the unit turns out larger than
// first assumed; the edit rules refuse channels the model lacks.
Labels Sources() {
  Labels l;
  // The item index is n itself, and RuleRefusal passes the written index to CheckSyncSourceNumber
  // as a channel number, so the order here must stay channel order.
  for (int n = 0; n <= kMaxChannels; ++n) l.push_back(GetChSyncName(n));
  return l;
}

Labels Captions(std::span<const char* const> captions) { return {captions.begin(), captions.end()}; }

// Only settings with a fixed text list have one here. Any other setting gets the shared empty
// list, for which List sets max to -1.
const Labels& ChannelLabels(ChannelSetting s) {
  switch (s) {
    case ChannelSetting::Mode: return kChannelModeLabels;
    case ChannelSetting::Polarity: return kPolarityLabels;
    case ChannelSetting::OutputMode: return kOutputModeLabels;
    case ChannelSetting::GateMode: return kGateModeLabels;
    case ChannelSetting::GateLogic: return kLowHighLabels;
    default: break;
  }
  static const Labels none;
  return none;
}

Attribute Number(std::string name, AttrType type, double min, double max, double resolution,
                 std::string unit, std::string format) {
  Attribute a;
  a.name = std::move(name);
  a.type = type;
  a.min = min;
  a.max = max;
  a.resolution = resolution;
  a.unit = std::move(unit);
  a.format = std::move(format);
  return a;
}

Attribute List(std::string name, Labels labels) {
  Attribute a;
  a.name = std::move(name);
  a.type = AttrType::Enum;
  // Items are indices, so the range runs from 0 (min's default) to count - 1: four labels give max
  // 3.
  a.max = double(labels.size()) - 1;
  a.labels = std::move(labels);
  return a;
}

// A flag is a 0 to 1 range with no resolution, so CheckWrite holds a 0/1 write like any other
// number.
Attribute Flag(std::string name) {
  Attribute a;
  a.name = std::move(name);
  a.type = AttrType::Bool;
  a.max = 1;
  return a;
}

std::string Decimals(int n) { return "%." + std::to_string(n) + "f"; }

Attribute SystemRow(SystemSetting s, const Layout& y) {
  const OperatingLimits& l = y.limits;
  using S = SystemSetting;
  Attribute a;
  switch (s) {
    case S::Running: a = Flag("Running"); break;
    case S::Period:
      a = Number("Period", AttrType::Double, l.PeriodMin, l.PeriodMax, l.PeriodResolution, "s",
                 Decimals(l.PeriodDecimals));
      break;
    case S::Mode: a = List("Mode", kSystemModeLabels); break;
    case S::BurstCount: a = Number("BurstCount", AttrType::Long, 1, l.SysBurstMax, 0, "", "%d"); break;
    case S::DutyOnCount: a = Number("DutyOnCount", AttrType::Long, 1, l.SysDutyMax, 0, "", "%d"); break;
    case S::DutyOffCount: a = Number("DutyOffCount", AttrType::Long, 1, l.SysDutyMax, 0, "", "%d"); break;
    case S::CycleCount: a = Number("CycleCount", AttrType::Long, 0, l.SysCycleMax, 0, "", "%d"); break;
    case S::TrigMode: a = List("TrigMode", kTrigModeLabels); break;
    case S::TrigEdge: a = List("TrigEdge", kTrigEdgeLabels); break;
    case S::GatePolarity: a = List("GatePolarity", kLowHighLabels); break;
    case S::Threshold:
      a = Number("Threshold", AttrType::Double, kThresholdMin, kThresholdMax, kVoltsResolution, "V", "%.2f");
      break;
    case S::Debounce: a = List("Debounce", kDebounceLabels); break;
    case S::AutoStart: a = Flag("AutoStart"); break;
    case S::CounterEnabled: a = Flag("CounterEnabled"); break;
    case S::CounterSource: a = List("CounterSource", Sources()); break;
    case S::InputClock: a = List("InputClock", kInputClockLabels); break;
    case S::OutputClock: a = List("OutputClock", kOutputClockLabels); break;
  }
  a.key = SystemValue(s, 0);
  a.description = SettingName(a.key);
  return a;
}

Attribute ChannelRow(int n, const ChannelDescriptor& d, const Layout& y) {
  // The descriptor's name with the channel letter appended: channel 3 appends 'C'.
  const std::string name = std::string(d.name) + ChannelLetter(n);
  const OperatingLimits& l = y.limits;
  Attribute a;
  switch (d.format) {
    case ChannelFormat::OnOff: a = Flag(name); break;
    case ChannelFormat::Seconds: {
      const ValueRange r = d.range(l);
      // Only Delay uses the delay decimals; every other seconds setting is printed with the width
      // decimals.
      const int decimals = d.setting == ChannelSetting::Delay ? l.DelayDecimals : l.WidthDecimals;
      a = Number(name, AttrType::Double, r.min, r.max, r.resolution, "s", Decimals(decimals));
      break;
    }
    case ChannelFormat::Volts: {
      const ValueRange r = d.range(l);
      a = Number(name, AttrType::Double, r.min, r.max, r.resolution, "V", "%.2f");
      break;
    }
    case ChannelFormat::Count: {
      const ValueRange r = d.range(l);
      a = Number(name, AttrType::Long, r.min, r.max, 0, "", "%d");
      break;
    }
    // Four channels give max (1 << 4) - 1 = 15, bits 0 to 3; a channel count above kMaxChannels is
    // held to kMaxChannels.
    case ChannelFormat::Mask:
      // One bit per channel letter the model has.
      a = Number(name, AttrType::Long, 0, double((1 << std::min(y.channelCount, kMaxChannels)) - 1), 0, "",
                 "%d");
      break;
    case ChannelFormat::Word:
    case ChannelFormat::OutputMode: a = List(name, ChannelLabels(d.setting)); break;
    case ChannelFormat::ControlMode:
    case ChannelFormat::PhaseSync: a = List(name, Captions(d.captions)); break;
    case ChannelFormat::SyncName: a = List(name, Sources()); break;
  }
  a.key = ChannelValue(n, d.setting, 0);
  a.description = SettingName(a.key);
  return a;
}

// Readings get no key and no limits; only `reading` says what they show, and CheckWrite refuses
// them before anything else.
Attribute ReadingRow(std::string name, AttrType type, Reading reading, std::string description) {
  Attribute a;
  a.name = std::move(name);
  a.type = type;
  a.writable = false;
  a.reading = reading;
  if (type == AttrType::Long) a.format = "%d";
  a.description = std::move(description);
  return a;
}

// The shortest text that reads back as `v` ("2.5e-10", "2000").
std::string Num(double v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// 3 with "s" gives "3 s"; with an empty unit, only the number is given.
std::string WithUnit(double v, const std::string& unit) { return unit.empty() ? Num(v) : Num(v) + " " + unit; }

// 2.0 is whole and 2.5 is not; only list items are tested this way.
bool Whole(double v) { return v == std::floor(v); }

// The edit rule that refused a value the range allows, in words.
std::string RuleRefusal(const Attribute& a, double value, const ScriptContext& c) {
  const ScriptSetting& k = a.key;
  if (k.channel > 0) {
    switch (k.channelField) {
      case ChannelSetting::SyncSource: {
        const std::string why =
            SyncRefusalMessage(CheckSyncSourceNumber(k.channel, int(value), c.channels, c.channelCount));
        if (!why.empty()) return a.name + ": " + why;
        break;
      }
      case ChannelSetting::OutputMode:
        return a.name + ": this unit has no adjustable outputs";
      case ChannelSetting::ControlMode:
      case ChannelSetting::PhaseSync:
        // The value has already passed the list range test in CheckWrite, so it can index labels
        // directly.
        return a.name + ": \"" + a.labels[size_t(value)] + "\" is only on models with more than four channels";
      case ChannelSetting::Mux:
        return a.name + ": " + Num(value) + " names a channel this model does not have";
      default: break;
    }
  } else if (k.systemField == SystemSetting::InputClock || k.systemField == SystemSetting::OutputClock) {
    return a.name + ": this model has no clock lists";
  }
  return a.name + ": the instrument's rules refuse " + Num(value);
}

}  // namespace

char ChannelLetter(int channel) { return char('A' + channel - 1); }

bool Layout::operator==(const Layout& o) const {
  const OperatingLimits &a = limits, &b = o.limits;
  return channelCount == o.channelCount && adjustableOutputs == o.adjustableOutputs &&
         a.PeriodResolution == b.PeriodResolution && a.PeriodDecimals == b.PeriodDecimals &&
         a.PeriodMin == b.PeriodMin && a.PeriodMax == b.PeriodMax && a.SysBurstMax == b.SysBurstMax &&
         a.SysDutyMax == b.SysDutyMax && a.SysCycleMax == b.SysCycleMax && a.DelayResolution == b.DelayResolution &&
         a.DelayDecimals == b.DelayDecimals && a.DelayMin == b.DelayMin && a.DelayMax == b.DelayMax &&
         a.WidthResolution == b.WidthResolution && a.WidthDecimals == b.WidthDecimals && a.WidthMin == b.WidthMin &&
         a.WidthMax == b.WidthMax && a.ChBurstMax == b.ChBurstMax && a.ChDutyMax == b.ChDutyMax &&
         a.ChWaitMax == b.ChWaitMax;
}

// Six readings come first, then the system settings in enum order, then channel 1's whole settings
// table, then channel 2's, and so on; the order is the one the rows are published in.
std::vector<Attribute> Attributes(const Layout& y) {
  std::vector<Attribute> rows;
  rows.push_back(ReadingRow("Model", AttrType::Text, Reading::Model, "Model number"));
  rows.push_back(ReadingRow("SerialNumber", AttrType::Long, Reading::SerialNumber, "Serial number"));
  rows.push_back(ReadingRow("FirmwareVersion", AttrType::Text, Reading::FirmwareVersion, "Firmware version"));
  rows.push_back(ReadingRow("ChannelCount", AttrType::Long, Reading::ChannelCount, "Channels of the model"));
  rows.push_back(ReadingRow("ShotCount", AttrType::Long, Reading::ShotCount, "Shots counted"));
  rows.push_back(ReadingRow("ErrorCode", AttrType::Long, Reading::ErrorCode, "The instrument's error (0: none)"));
  // Relies on OutputClock being the last SystemSetting. The two clock rows are made only where
  // HasClockGroups allows them for this channel count.
  for (int s = 0; s <= int(SystemSetting::OutputClock); ++s) {
    const auto setting = SystemSetting(s);
    const bool clock = setting == SystemSetting::InputClock || setting == SystemSetting::OutputClock;
    if (clock && !HasClockGroups(y.channelCount)) continue;
    rows.push_back(SystemRow(setting, y));
  }
  for (int n = 1; n <= y.channelCount && n <= kMaxChannels; ++n)
    for (const ChannelDescriptor& d : kChannelSettings) rows.push_back(ChannelRow(n, d, y));
  return rows;
}

// Each test stops at the first fault with a single message: read-only, NaN or infinity, list item,
// minimum, maximum, resolution, and last the instrument's rules. On success, error stays empty and
// both command and setting are filled. On a rule refusal, command is cleared so that a caller
// sending it sends nothing.
WriteCheck CheckWrite(const Attribute& a, double value, const ScriptContext& c) {
  WriteCheck r;
  if (!a.writable) {
    r.error = a.name + " is read-only";
    return r;
  }
  // This test must come before the range tests: NaN compares false with both limits and would pass
  // them.
  if (!std::isfinite(value)) {
    r.error = a.name + ": " + (std::isnan(value) ? std::string("NaN") : std::string("infinity")) +
              " is no value";
    return r;
  }
  // Lists need a whole index in range: for a four-item list, both 2.5 and 4 are refused here with
  // "(0 to 3)".
  if (a.type == AttrType::Enum && (!Whole(value) || value < 0 || value > a.max)) {
    r.error = a.name + ": " + Num(value) + " is no item of the list (0 to " + Num(a.max) + ")";
    return r;
  }
  if (value < a.min) {
    r.error = a.name + ": " + WithUnit(value, a.unit) + " is below the minimum " + WithUnit(a.min, a.unit);
    return r;
  }
  if (value > a.max) {
    r.error = a.name + ": " + WithUnit(value, a.unit) + " is above the maximum " + WithUnit(a.max, a.unit);
    return r;
  }
  // A resolution of 0 (counts, lists, flags) skips this test.
  if (a.resolution > 0 && !CheckResolution(value, a.resolution)) {
    r.error = a.name + ": " + WithUnit(value, a.unit) + " is not a multiple of the resolution " +
              WithUnit(a.resolution, a.unit);
    return r;
  }
  ScriptSetting s = a.key;
  s.value = value;
  // Building the command and then reading it back through InterpretSetLine gives the setting as
  // the instrument's rules take it, and that is what r.setting carries.
  r.command = SettingCommand(s);
  const auto taken = InterpretSetLine(r.command, c);
  if (!taken) {
    r.error = RuleRefusal(a, value, c);
    r.command.clear();
    return r;
  }
  r.setting = *taken;
  return r;
}

double SettingReading(const Attribute& a, const SettingsSnapshot& snapshot) {
  return SettingValue(snapshot, a.key);
}

// Returns the first reason found, or an empty string. Length and byte tests run first. Then only
// the header (the text before the first space) is split at its colons and matched by prefix. So
// ":syst:sec x" gives the parts SYST and SEC and is refused, and a part starting with CAL anywhere
// in the header is refused too.
std::string RefuseCommandLine(std::string_view line) {
  if (line.empty()) return "the line is empty";
  if (line.size() > remote::kMaxLineBytes)
    return "the line is longer than " + std::to_string(remote::kMaxLineBytes) + " bytes";
  for (const char ch : line) {
    const auto b = static_cast<unsigned char>(ch);
    // Space (0x20) through '~' (0x7e) pass; tab, CR, LF and any byte with the high bit set are
    // refused.
    if (b < 0x20 || b >= 0x7f) return "the line holds a control byte or a byte outside ASCII";
  }
  // The header's parts, upper-cased, without the leading ":".
  std::string header(line.substr(0, line.find(' ')));
  for (char& ch : header) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  if (!header.empty() && header.front() == ':') header.erase(0, 1);
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t colon = header.find(':', start);
    // When there is no further colon, colon is npos and substr takes the rest of the header; a
    // doubled or trailing colon gives an empty part.
    parts.push_back(header.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // Matches only at position 0, so "SYSTEM" starts with "SYST" but "XSYST" does not.
  const auto starts = [](const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; };
  const std::string& first = parts.front();
  if (starts(first, "*SAVC") || starts(first, "*SER") || starts(first, "*BAD") ||
      (starts(first, "SYST") && parts.size() > 1 && starts(parts[1], "SEC")))
    return "service and identity commands are not sent from here";
  for (const std::string& p : parts)
    if (starts(p, "CAL")) return "calibration commands are not sent from here";
  return {};
}

// Lost outranks everything, then not ready, then a nonzero error code: a ready unit that is
// running with errorCode 3 gives Alarm, not Running.
DeviceState StateOf(const StateFacts& f) {
  if (f.lost) return DeviceState::Fault;
  if (!f.ready) return DeviceState::Init;
  if (f.errorCode != 0) return DeviceState::Alarm;
  return f.running ? DeviceState::Running : DeviceState::On;
}

}  // namespace vm::tg
