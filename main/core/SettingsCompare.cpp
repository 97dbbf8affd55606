#include "main/core/SettingsCompare.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "main/core/ChannelWire.h"
#include "main/core/CommandSet.h"
#include "main/core/Readback.h"
#include "main/core/SettingsFile.h"

namespace vm {

namespace {

// Two reals that differ by no more than their text's rounding are one value;
// the finest grid (a quarter nanosecond on 2000 s) is far above this.
bool Same(double a, double b) {
  return a == b || std::fabs(a - b) <= 1e-15 * std::max(std::fabs(a), std::fabs(b));
}

std::string Real(double v, const char* unit) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr) + unit;
}

template <size_t N>
std::string Item(const std::array<const char*, N>& words, int i) {
  return i >= 0 && size_t(i) < N ? words[size_t(i)] : std::to_string(i);
}

std::string ChannelName(int n) { return std::string("Ch ") + char('A' + n - 1); }

// A channel setting's name and how its value reads.
std::string ChannelFieldName(ChannelSetting s) {
  switch (s) {
    case ChannelSetting::Enabled: return "enabled";
    case ChannelSetting::Delay: return "delay";
    case ChannelSetting::Width: return "width";
    case ChannelSetting::Mode: return "mode";
    case ChannelSetting::BurstCount: return "burst count";
    case ChannelSetting::DutyOnCount: return "duty cycle on count";
    case ChannelSetting::DutyOffCount: return "duty cycle off count";
    case ChannelSetting::WaitCount: return "wait count";
    case ChannelSetting::OutputMode: return "output mode";
    case ChannelSetting::Polarity: return "polarity";
    case ChannelSetting::Amplitude: return "amplitude";
    case ChannelSetting::Mux: return "multiplexer";
    case ChannelSetting::ControlMode: return "gate/trigger control";
    case ChannelSetting::PhaseSync: return "phase sync";
    case ChannelSetting::GateMode: return "channel gate";
    case ChannelSetting::GateLogic: return "gate logic";
    case ChannelSetting::SyncSource: return "sync source";
  }
  return "setting";
}

std::string ChannelValueText(ChannelSetting s, double v) {
  const int i = int(v);
  switch (s) {
    case ChannelSetting::Enabled: return i ? "on" : "off";
    case ChannelSetting::Delay:
    case ChannelSetting::Width: return Real(v, " s");
    case ChannelSetting::Amplitude: return Real(v, " V");
    case ChannelSetting::Mode: return Item(kPulseModeWords, i);
    case ChannelSetting::OutputMode: return Item(kOutputModeWords, i);
    case ChannelSetting::Polarity: return Item(kPolarityWords, i);
    case ChannelSetting::ControlMode: return Item(kControlModeWords, i);
    case ChannelSetting::PhaseSync: return Item(kPhaseSyncWords, i);
    case ChannelSetting::GateMode: return Item(kChGateModeWords, i);
    case ChannelSetting::GateLogic: return Item(kLowHighWords, i);
    case ChannelSetting::SyncSource: return GetChCmdName(i);
    default: return std::to_string(i);
  }
}

template <size_t... I>
void DiffChannel(int n, const TChannelParameters& now, const TChannelParameters& file,
                 std::vector<SettingChange>& out, std::index_sequence<I...>) {
  (
      [&] {
        using Row = ChannelSettingRow<ChannelSetting(I)>;
        const double a = double(now.*Row::field), b = double(file.*Row::field);
        if (!Same(a, b))
          out.push_back({ChannelName(n) + " " + ChannelFieldName(ChannelSetting(I)),
                         ChannelValueText(ChannelSetting(I), a),
                         ChannelValueText(ChannelSetting(I), b)});
      }(),
      ...);
}

struct Snapshot {
  TSystemParameters system;
  TChannelTable channels;
  bool running = false;
};

void DiffSystem(const Snapshot& now, const Snapshot& file, std::vector<SettingChange>& out) {
  const auto add = [&](const char* name, std::string a, std::string b) {
    if (a != b) out.push_back({name, std::move(a), std::move(b)});
  };
  const auto real = [&](const char* name, double a, double b, const char* unit) {
    if (!Same(a, b)) out.push_back({name, Real(a, unit), Real(b, unit)});
  };
  const auto number = [](auto v) { return std::to_string(v); };
  const auto onOff = [](int v) { return std::string(v ? "on" : "off"); };
  const TSystemParameters &a = now.system, &b = file.system;
  add("T0 running", onOff(now.running), onOff(file.running));
  real("T0 period", a.Period, b.Period, " s");
  add("T0 mode", Item(kPulseModeWords, a.Mode), Item(kPulseModeWords, b.Mode));
  add("T0 burst count", number(a.BurstCount), number(b.BurstCount));
  add("T0 duty cycle on count", number(a.DutyOnCount), number(b.DutyOnCount));
  add("T0 duty cycle off count", number(a.DutyOffCount), number(b.DutyOffCount));
  add("T0 cycle count", number(a.CycleCount), number(b.CycleCount));
  add("Trigger mode", Item(kTrigModeWords, a.TrigMode), Item(kTrigModeWords, b.TrigMode));
  add("Trigger edge", Item(kTrigEdgeWords, a.TrigEdge), Item(kTrigEdgeWords, b.TrigEdge));
  add("Gate polarity", Item(kLowHighWords, a.GatePolarity), Item(kLowHighWords, b.GatePolarity));
  real("Trigger threshold", a.Threshold, b.Threshold, " V");
  add("Trigger debounce", Item(kDebounceWords, a.Debounce), Item(kDebounceWords, b.Debounce));
  add("Auto start", onOff(a.AutoStart), onOff(b.AutoStart));
  add("Shot counter", onOff(a.CounterEnabled), onOff(b.CounterEnabled));
  add("Counter source", Item(kCounterSourceWords, a.CounterSource),
      Item(kCounterSourceWords, b.CounterSource));
  add("Input clock", Item(kInputClockWords, a.InputClock), Item(kInputClockWords, b.InputClock));
  add("Output clock", Item(kOutputClockWords, a.OutputClock),
      Item(kOutputClockWords, b.OutputClock));
}

// "Line <n>: <text>", shown the way refused lines are (bytes escaped, cut).
std::string Listed(int number, std::string_view text) {
  std::string t = RefusedLinesText({{number, std::string(text)}});
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

// The channel a ":PULS<n>..." line addresses, 0 when it addresses none.
int PulseChannel(std::string_view line) {
  constexpr std::string_view kPulse = ":PULS";
  if (line.substr(0, kPulse.size()) != kPulse || line.size() <= kPulse.size()) return 0;
  const char d = line[kPulse.size()];
  return d >= '1' && d <= '9' ? d - '0' : 0;
}

}  // namespace

SettingsComparison CompareSettingsFile(const std::vector<std::string>& lines,
                                       const ScriptContext& c, bool running) {
  SettingsComparison out;
  const Snapshot now{c.system, c.channels, running};
  Snapshot file = now;
  const ScriptContext fileContext{file.system, file.channels, c.limits, c.channelCount,
                                  c.adjustableOutputs};
  std::vector<std::string> note;
  const auto otherModel = [&](std::string why) {
    if (std::find(out.otherModel.begin(), out.otherModel.end(), why) == out.otherModel.end())
      out.otherModel.push_back(std::move(why));
  };
  const std::string moreChannels = "The file sets channels this " + std::to_string(c.channelCount) +
                                   "-channel unit does not have.";
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string_view line = lines[k];
    const int number = int(k) + 1;
    if (ClassifySettingsLine(line) == SettingsLineKind::Comment) {
      if (line.substr(0, kNotePrefix.size()) == kNotePrefix)
        note.emplace_back(line.substr(kNotePrefix.size()));
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    bool mapped = false;
    constexpr std::string_view kRecord = "*CFG ";
    if (line.substr(0, kRecord.size()) == kRecord) {
      const std::string_view rest = line.substr(kRecord.size());
      const size_t blank = rest.find(' ');
      const std::string block(rest.substr(0, blank));
      const std::string_view reply = blank == std::string_view::npos ? "" : rest.substr(blank + 1);
      if (block == "0") {
        const SystemReadback r = ParseSystemBlock(reply, file.system);
        if (r.decoded > 0) {
          file.system = r.values;
          if (r.running) file.running = *r.running;
          mapped = r.ok();
        }
      } else if (block == "90") {
        const TrigGateReadback r = ParseTrigGateBlock(reply, file.system);
        if (r.decoded > 0) file.system = r.values;
        mapped = r.decoded > 0 && r.ok();
      } else if (block.size() == 1 && block[0] >= '1' && block[0] <= '8') {
        const int n = block[0] - '0';
        if (n > c.channelCount) {
          otherModel(moreChannels);
          continue;
        }
        const ChannelReadback r =
            ParseChannelBlock(reply, file.channels[size_t(n)], c.adjustableOutputs);
        if (r.decoded > 0) file.channels[size_t(n)] = r.values;
        mapped = r.decoded > 0 && r.ok();
      }
    } else if (const auto s = InterpretSetLine(SettingsReplayLine(line), fileContext)) {
      ApplyScriptSetting(*s, file.system, file.channels, file.running);
      mapped = true;
    } else if (PulseChannel(line) > c.channelCount) {
      otherModel(moreChannels);
      continue;
    } else if (!HasClockGroups(c.channelCount) &&
               (line.substr(0, 11) == ":PULS0:ICL " || line.substr(0, 11) == ":PULS0:OCL ")) {
      otherModel("The file sets clock inputs and outputs, which this " +
                 std::to_string(c.channelCount) + "-channel unit does not have.");
      continue;
    }
    if (mapped)
      ++out.mappedLines;
    else
      out.unmapped.push_back(Listed(number, line));
  }
  DiffSystem(now, file, out.changes);
  for (int n = 1; n <= c.channelCount && n <= kMaxChannels; ++n)
    DiffChannel(n, now.channels[size_t(n)], file.channels[size_t(n)], out.changes,
                std::make_index_sequence<size_t(kChannelSettingCount)>());
  for (const std::string& l : note) out.note += (out.note.empty() ? "" : "\n") + l;
  return out;
}

bool LooksBinary(std::string_view bytes) {
  // UTF-16 text has NULs in every other byte; its mark says so.
  if (ReadTextFile(bytes).encoding == TextEncoding::Utf16LE ||
      ReadTextFile(bytes.substr(0, 2)).encoding == TextEncoding::Utf16BE)
    return false;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 && b != '\r' && b != '\n' && b != '\t' && b != '\f') return true;
  }
  return false;
}

std::vector<std::string> NoteLines(std::string_view note) {
  std::vector<std::string> out;
  std::string line;
  const auto flush = [&] {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    out.push_back(std::string(kNotePrefix) + line);
    line.clear();
  };
  for (const char ch : note) {
    if (ch == '\n') flush();
    else if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) line += ch;
    else if (ch == '\t') line += ' ';
  }
  flush();
  const auto blank = [](const std::string& l) { return l.size() == kNotePrefix.size(); };
  while (!out.empty() && blank(out.back())) out.pop_back();
  while (!out.empty() && blank(out.front())) out.erase(out.begin());
  return out;
}

std::vector<std::string> WithNote(std::vector<std::string> lines, std::string_view note) {
  size_t at = 0;
  while (at < lines.size() && at < 5 && lines[at].substr(0, 2) == "//") ++at;
  const std::vector<std::string> add = NoteLines(note);
  lines.insert(lines.begin() + std::ptrdiff_t(at), add.begin(), add.end());
  return lines;
}

std::string NoteOf(const std::vector<std::string>& lines) {
  std::string note;
  for (const std::string& l : lines)
    if (std::string_view(l).substr(0, kNotePrefix.size()) == kNotePrefix)
      note += (note.empty() ? "" : "\n") + l.substr(kNotePrefix.size());
  return note;
}

}  // namespace vm
