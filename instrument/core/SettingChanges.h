#pragma once
// The panel's settings as one value (a snapshot of the caches), what differs
// between two snapshots - each difference named in the panel's words
// ("Ch B delay", "T0 period") with both values as text -, and the command an
// edit sends to give a setting a value. Undo, the return of a lost
// instrument, the settings-file comparison and the scan tool all speak of
// settings this way.
#include <string>
#include <vector>

#include "instrument/core/ScriptSettings.h"

namespace vm {

struct SettingsSnapshot {
  TSystemParameters system{};
  TChannelTable channels{};
  bool running = false;
};

struct SnapshotChange {
  ScriptSetting setting;  // holds the value of `after`
  std::string name;       // "Ch B delay"
  std::string before;     // the values as the panel would say them: "1 µs", "on", "NORM"
  std::string after;
};

// The settings whose values differ, system settings first, then channels
// 1..channelCount in the order of the channel table. Reals that differ only
// in their text's rounding are equal. The clock lists are compared only on
// models that have them; the shot count is a reading, not a setting.
std::vector<SnapshotChange> CompareSnapshots(const SettingsSnapshot& before,
                                             const SettingsSnapshot& after, int channelCount);

// `s` as the panel names it and its value as text: times in engineering
// units with the digits of the setting's control (ValueText).
std::string SettingName(const ScriptSetting& s);
std::string SettingValueText(const ScriptSetting& s, const OperatingLimits& limits = {});

// The command an edit of the setting's control sends for `s.value`
// (InterpretSetLine reads it back into `s`).
std::string SettingCommand(const ScriptSetting& s);

// The value `key`'s setting has in `snapshot` (key.value is ignored).
double SettingValue(const SettingsSnapshot& snapshot, const ScriptSetting& key);

// A setting with its value: channel n's `field`, a system `field`.
ScriptSetting ChannelValue(int n, ChannelSetting field, double value);
ScriptSetting SystemValue(SystemSetting field, double value);

// Writes `s` into the snapshot.
void ApplySetting(const ScriptSetting& s, SettingsSnapshot& snapshot);

}  // namespace vm
