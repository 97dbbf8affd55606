// The device server's attribute table against the instrument's own settings.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "instrument/core/ControlRules.h"
#include "tango/core/AttributeTable.h"

using namespace vm;
using namespace vm::tg;

namespace {

std::string KeyOf(const ScriptSetting& s) {
  return s.channel > 0 ? "ch" + std::to_string(s.channel) + "." + std::to_string(int(s.channelField))
                       : "sys." + std::to_string(int(s.systemField));
}

// Every setting the instrument has on a unit of this layout: each channel's
// (the channel table) and the system's (the clock lists on larger models).
std::set<std::string> InstrumentSettings(int channels) {
  std::set<std::string> keys;
  for (int s = 0; s <= int(SystemSetting::OutputClock); ++s) {
    const auto f = SystemSetting(s);
    if ((f == SystemSetting::InputClock || f == SystemSetting::OutputClock) && !HasClockGroups(channels)) continue;
    keys.insert(KeyOf(SystemValue(f, 0)));
  }
  for (int n = 1; n <= channels; ++n)
    for (const ChannelDescriptor& d : kChannelSettings) keys.insert(KeyOf(ChannelValue(n, d.setting, 0)));
  return keys;
}

struct Unit {
  TSystemParameters system{};
  TChannelTable channels{};
  OperatingLimits limits{};
  int count = 4;
  bool adjustable = false;
  ScriptContext Context() const { return {system, channels, limits, count, adjustable}; }
};

const Attribute& Row(const std::vector<Attribute>& rows, const std::string& name) {
  for (const Attribute& a : rows)
    if (a.name == name) return a;
  throw std::runtime_error("no attribute " + name);
}

}  // namespace

// One attribute per setting and one setting per writable attribute, named
// after it with the channel's letter, on every layout; a value written
// through a row is the one its setting then holds.
TEST(AttributeTable, OneAttributePerSettingOnEveryLayout) {
  for (int channels : {4, 8}) {
    for (bool adjustable : {false, true}) {
      SCOPED_TRACE(std::to_string(channels) + " channels, adjustable " + std::to_string(adjustable));
      const auto rows = Attributes({channels, adjustable, {}});
      std::map<std::string, std::string> byKey;
      std::set<std::string> names;
      for (const Attribute& a : rows) {
        EXPECT_TRUE(names.insert(a.name).second) << "two attributes named " << a.name;
        if (!a.writable) continue;
        EXPECT_TRUE(byKey.emplace(KeyOf(a.key), a.name).second) << a.name << " repeats a setting";
        if (a.key.channel > 0) {
          const ChannelDescriptor& d = Descriptor(a.key.channelField);
          EXPECT_EQ(a.name, std::string(d.name) + ChannelLetter(a.key.channel));
        }
        if (a.type == AttrType::Enum) {
          EXPECT_FALSE(a.labels.empty()) << a.name;
          EXPECT_EQ(a.max, double(a.labels.size()) - 1) << a.name;
        }
      }
      std::set<std::string> covered;
      for (const auto& [key, name] : byKey) covered.insert(key);
      EXPECT_EQ(covered, InstrumentSettings(channels));
      for (const char* reading : {"Model", "SerialNumber", "FirmwareVersion", "ChannelCount", "ShotCount", "ErrorCode"})
        EXPECT_FALSE(Row(rows, reading).writable) << reading;

      // The list texts are as many as the words the instrument takes.
      EXPECT_EQ(Row(rows, "ModeA").labels.size(), kPulseModeWords.size());
      EXPECT_EQ(Row(rows, "SyncSourceB").labels.size(), size_t(kMaxChannels + 1));
    }
  }
}

// Writes are held to the row's limits, its resolution and the instrument's
// edit rules, and each refusal says which; an accepted value makes the
// command the panel's edit sends.
TEST(AttributeTable, WritesAreCheckedBeforeAnythingIsSent) {
  Unit u;
  const auto rows = Attributes({u.count, u.adjustable, u.limits});
  const Attribute& delay = Row(rows, "DelayA");
  EXPECT_EQ(delay.unit, "s");
  EXPECT_EQ(delay.max, u.limits.DelayMax);

  const auto ok = CheckWrite(delay, 1e-6, u.Context());
  ASSERT_TRUE(ok.setting) << ok.error;
  EXPECT_EQ(ok.command, ":PULS1:DEL 0.00000100000");

  EXPECT_NE(CheckWrite(delay, 3000, u.Context()).error.find("above the maximum 2000 s"), std::string::npos);
  EXPECT_NE(CheckWrite(delay, 1.1e-10, u.Context()).error.find("resolution 2.5e-10 s"), std::string::npos);
  EXPECT_FALSE(CheckWrite(delay, std::nan(""), u.Context()).setting);
  EXPECT_FALSE(CheckWrite(delay, INFINITY, u.Context()).setting);
  EXPECT_FALSE(CheckWrite(Row(rows, "ModeA"), 4, u.Context()).setting);
  EXPECT_TRUE(CheckWrite(Row(rows, "Model"), 1, u.Context()).command.empty());

  // The edit rules beyond the range: no adjustable output, no "Gate B" on
  // four channels, no sync loop.
  EXPECT_NE(CheckWrite(Row(rows, "OutputModeA"), 1, u.Context()).error.find("no adjustable outputs"),
            std::string::npos);
  EXPECT_FALSE(CheckWrite(Row(rows, "ControlModeA"), 2, u.Context()).setting);
  u.channels[2].SyncSource = 1;  // B follows A
  EXPECT_FALSE(CheckWrite(Row(rows, "SyncSourceA"), 2, u.Context()).setting);
  EXPECT_TRUE(CheckWrite(Row(rows, "SyncSourceA"), 0, u.Context()).setting);
  EXPECT_FALSE(CheckWrite(Row(rows, "SyncSourceA"), 6, u.Context()).setting);  // no channel F here
}

TEST(AttributeTable, SendCommandKeepsServiceIdentityAndCalibrationOut) {
  EXPECT_EQ(RefuseCommandLine(":PULS1:DEL 0.000001"), "");
  EXPECT_EQ(RefuseCommandLine("*IDN?"), "");
  for (const char* line : {":SYST:SEC 73952", "syst:security 73952", "*SAVC", "*SER 99", "*BAD 5208",
                           ":PULS1:CAL:DEL 40", ":PULS0:CAL:EXT:GAIN 1", ":PULS1:DEL 1\r*SAVC", ""})
    EXPECT_NE(RefuseCommandLine(line), "") << line;
  EXPECT_NE(RefuseCommandLine(std::string(5000, 'A')), "");
}
