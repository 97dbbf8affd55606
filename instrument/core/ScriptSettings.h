#pragma once
// What a script's line sets, in the terms of the panel's caches: a set
// command of the program's own settings vocabulary ("<header> <value>", as
// the window's edits send it) is read into the one cache field it sets, under
// the rules an edit of that control obeys (grid, range, list words, the
// sync-source loop check, the model's channels). Anything else, or a value
// such an edit would refuse, is not interpretable: the caller then reads the
// instrument back instead of guessing what it made of the line.
#include <cstdint>
#include <optional>
#include <string_view>

#include "instrument/core/ChannelSettings.h"
#include "instrument/core/ControlRules.h"
#include "instrument/core/Initialisation.h"
#include "instrument/core/Readback.h"

namespace vm {

// The system settings a script's line can set (the run state and auto start
// are not in TSystemParameters but follow the same way).
enum class SystemSetting {
  Running,
  Period,
  Mode,
  BurstCount,
  DutyOnCount,
  DutyOffCount,
  CycleCount,
  TrigMode,
  TrigEdge,
  GatePolarity,
  Threshold,
  Debounce,
  AutoStart,
  CounterEnabled,
  CounterSource,
  InputClock,
  OutputClock,
};

struct ScriptSetting {
  int channel = 0;  // 0: a system setting; 1..8: a channel's
  ChannelSetting channelField{};
  SystemSetting systemField{};
  double value = 0;  // as the cache holds it: seconds, volts, count, item or code
};

// What the rules look at.
struct ScriptContext {
  const TSystemParameters& system;
  const TChannelTable& channels;
  const OperatingLimits& limits;
  int channelCount = 4;
  bool adjustableOutputs = false;
};

// The numbers a numeric setting takes by the model's limits (resolution 0:
// whole numbers); nullopt for a list, a flag or the multiplexer's mask.
std::optional<ValueRange> SettingRange(const ScriptSetting& key, const OperatingLimits& limits);
// Its unit: "s", "V", or "" for a count and anything that is no number.
const char* SettingUnit(const ScriptSetting& key);
// The digits after the point its control shows (0 for a count).
int SettingDecimals(const ScriptSetting& key, const OperatingLimits& limits);

std::optional<ScriptSetting> InterpretSetLine(std::string_view line, const ScriptContext& context);

// Writes the setting into the caches (`running` is the run state).
void ApplyScriptSetting(const ScriptSetting& s, TSystemParameters& system, TChannelTable& channels,
                        bool& running);

}  // namespace vm
