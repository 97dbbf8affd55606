#pragma once
// The device server's attributes: one per instrument setting (the system's
// and each channel's, the channel letter appended: channel 1's delay is
// "DelayA"), plus the identity and status readings. Each row says how the
// value travels over Tango (a number in seconds or volts, a list item with
// the panel's texts, a flag, a count), its limits, unit and format from the
// instrument's own rules, and which setting a write gives a value.
//
// Plain C++: the Tango side turns rows into attributes, the Qt side reads
// and writes the instrument through them; neither keeps a list of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/core/ScriptSettings.h"
#include "instrument/core/SettingChanges.h"

namespace vm::tg {

enum class AttrType {
  Double,  // seconds or volts
  Enum,    // an item of `labels`, by index
  Bool,
  Long,    // a count (64 bits wide: the system's counts reach 4e9)
  Text,
};

// What a read-only attribute shows.
enum class Reading { None, Model, SerialNumber, FirmwareVersion, ChannelCount, ShotCount, ErrorCode };

struct Attribute {
  std::string name;
  AttrType type = AttrType::Double;
  bool writable = true;
  ScriptSetting key{};  // the setting (channel and field; value unused); writable rows only
  Reading reading = Reading::None;
  double min = 0, max = 0;
  double resolution = 0;  // 0: whole numbers (or none, for lists and flags)
  std::string unit;       // "s", "V" or ""
  std::string format;     // printf-style, numbers only
  std::vector<std::string> labels;
  std::string description;
};

// What decides the rows: the channels and clock lists the model has, its
// limits, and whether its outputs have an adjustable amplitude.
struct Layout {
  int channelCount = 4;
  bool adjustableOutputs = false;
  OperatingLimits limits{};
  bool operator==(const Layout& other) const;
};

// Every attribute of a unit of this layout: the readings, the system
// settings, then each channel's settings in the channel table's order.
std::vector<Attribute> Attributes(const Layout& layout);

// 1 -> 'A' ... 8 -> 'H'.
char ChannelLetter(int channel);

// What a write becomes: the setting with its value and the command an edit
// of its control sends, or why nothing is sent.
struct WriteCheck {
  std::optional<ScriptSetting> setting;
  std::string command;
  std::string error;  // names the limit, the resolution or the rule
};
// Holds `value` (an item index for lists, 0/1 for flags) to the row's range
// and resolution and then to the instrument's edit rules for its setting
// (the sync-source loop, the model's channels and items, adjustable
// outputs), exactly as a script's set line is held.
WriteCheck CheckWrite(const Attribute& attribute, double value, const ScriptContext& context);

// The value a setting's row shows for `snapshot` (item index, 0/1, seconds ...).
double SettingReading(const Attribute& attribute, const SettingsSnapshot& snapshot);

// Why a line may not go to the instrument through SendCommand ("" when it
// may): the remote port's limits (length, control bytes) and no service,
// identity or calibration command - the server must never unlock, re-badge
// or recalibrate a unit.
std::string RefuseCommandLine(std::string_view line);

// The device's state, from what the server knows of the instrument.
enum class DeviceState { Init, On, Running, Alarm, Fault };
struct StateFacts {
  bool ready = false;   // identified and read
  bool lost = false;    // away, or the port refused or gone
  bool running = false;
  int32_t errorCode = 0;
};
DeviceState StateOf(const StateFacts& facts);

}  // namespace vm::tg
