#include <gtest/gtest.h>

#include <algorithm>

#include "instrument/core/SettingChanges.h"
#include "main/core/SettingsCompare.h"

using namespace vm;

namespace {

const SettingChange *Find(const SettingsComparison &c, const std::string &setting) {
  const auto i = std::find_if(c.changes.begin(), c.changes.end(),
                              [&](const SettingChange &s) { return s.setting == setting; });
  return i == c.changes.end() ? nullptr : &*i;
}

struct Unit {
  TSystemParameters system;
  TChannelTable channels{};
  OperatingLimits limits;
  Unit() {
    system.Period = 1e-3;
    system.BurstCount = system.DutyOnCount = system.DutyOffCount = 1;
    for (auto &c : channels) {
      c.Delay = 1e-6;
      c.Width = 5e-4;
      c.BurstCount = c.DutyOnCount = c.DutyOffCount = 1;
      c.Amplitude = 5;
      c.GateLogic = 1;
    }
  }
  ScriptContext Context(int count) const { return {system, channels, limits, count, false}; }
};

}  // namespace

// Records and set lines map to the panel's settings; only real differences
// are listed, whatever the formatting of the file's numbers.
TEST(SettingsCompare, ListsOnlyWhatTheFileChanges) {
  Unit u;
  const std::vector<std::string> file = {
      "// 01/02/2024,10:00:00",
      "// Note: before the long run",
      "// Note: laser at 532 nm",
      "*CFG 0 0 0.001000000 NORM 1 1 1 0",  // as the unit holds it
      "*CFG 2 0 1e-6 0.0005 NORM 1 1 1 0 TTL NORM 5 0 DIS DIS DIS HIGH T0",
      "*CFG 1 1 0.000002000000 0.0005 NORM 1 1 1 0 TTL NORM 5 0 DIS DIS DIS HIGH T0",
      ":PULS3:WIDT 0.000000100000",
      ":SYST:AUT 0",
      "",
      "hello world",
      ":PULS1:DEL 5000",  // beyond the limits: no edit could set it
  };
  const SettingsComparison c = CompareSettingsFile(file, u.Context(4), false);
  ASSERT_EQ(c.changes.size(), 3u);
  const SettingChange *delay = Find(c, "Ch A delay");
  ASSERT_TRUE(delay);
  EXPECT_EQ(delay->now, "1 \xC2\xB5s");
  EXPECT_EQ(delay->fromFile, "2 \xC2\xB5s");
  EXPECT_TRUE(Find(c, "Ch A enabled"));
  EXPECT_TRUE(Find(c, "Ch C width"));
  EXPECT_EQ(c.unmapped, (std::vector<std::string>{"Line 10: hello world", "Line 11: :PULS1:DEL 5000"}));
  EXPECT_TRUE(c.otherModel.empty());
  EXPECT_EQ(c.note, "before the long run\nlaser at 532 nm");
  EXPECT_EQ(c.mappedLines, 5);

  // A file that holds what the unit holds changes nothing.
  const SettingsComparison same = CompareSettingsFile({"*CFG 0 0 1e-3 NORM 1 1 1 0"}, u.Context(4), false);
  EXPECT_TRUE(same.changes.empty());
  EXPECT_FALSE(same.NotASettingsFile());
}

TEST(SettingsCompare, FlagsAnotherModelAndAnotherProgramsText) {
  Unit u;
  const SettingsComparison eight = CompareSettingsFile(
      {":PULS0:ICL INT", "*CFG 6 1 0 0.0005 NORM 1 1 1 0 TTL NORM 5 0 DIS DIS DIS HIGH T0",
       ":PULS7:DEL 0.001"},
      u.Context(4), false);
  EXPECT_EQ(eight.otherModel.size(), 2u);  // the clocks, and channels beyond D (once)
  EXPECT_TRUE(eight.changes.empty());
  // The same lines suit an eight-channel unit (the old clock word included).
  u.system.InputClock = 3;
  const SettingsComparison fits = CompareSettingsFile({":PULS0:ICL INT"}, u.Context(8), false);
  EXPECT_TRUE(fits.otherModel.empty());
  ASSERT_EQ(fits.changes.size(), 1u);
  EXPECT_EQ(fits.changes[0].fromFile, "SYS");

  const SettingsComparison text =
      CompareSettingsFile({"[section]", "key=value", "*CFG 0 x y z"}, u.Context(4), false);
  EXPECT_TRUE(text.NotASettingsFile());
  EXPECT_EQ(text.unmapped.size(), 3u);

  EXPECT_TRUE(LooksBinary(std::string("\x7f" "ELF\x02\x01\x01\x00\x00", 9)));
  EXPECT_FALSE(LooksBinary("// a\r\n*CFG 0 0 1 NORM 1 1 1 0\r\n"));
  EXPECT_FALSE(LooksBinary(std::string("\xff\xfe/\0/\0", 6)));  // UTF-16 text
}

// The note goes after the leading comment lines, stays a comment for every
// reader, and comes back as written.
TEST(SettingsCompare, NoteLinesRoundTrip) {
  const std::vector<std::string> record = {"// d", "// c", "// s", "// f", "// p", "*CFG 0 x"};
  const auto noted = WithNote(record, "\n first line\r\nsecond\x01 line  \n\n");
  EXPECT_EQ(noted, (std::vector<std::string>{"// d", "// c", "// s", "// f", "// p",
                                             "// Note:  first line", "// Note: second line",
                                             "*CFG 0 x"}));
  EXPECT_EQ(NoteOf(noted), " first line\nsecond line");
  EXPECT_EQ(WithNote(record, "  \n"), record);
  // Demonstration mode records the date line alone.
  EXPECT_EQ(WithNote({"// d"}, "n"), (std::vector<std::string>{"// d", "// Note: n"}));
}

// Every difference between two snapshots is found, and the commands of the
// differences (what an undo or "send the panel's settings" queues) are read by
// the edit rules back into exactly the other snapshot.
TEST(SettingChanges, CommandsOfTheDifferencesRestoreTheOtherSnapshot) {
  Unit u;
  u.system.CounterSource = 2, u.system.Threshold = 1.0;
  SettingsSnapshot before{u.system, u.channels, false};
  SettingsSnapshot after = before;
  after.running = true;
  TSystemParameters &y = after.system;
  y.Period = 2.5e-3, y.Mode = 1, y.BurstCount = 7, y.DutyOnCount = 3, y.DutyOffCount = 4;
  y.CycleCount = 9, y.TrigMode = 1, y.TrigEdge = 1, y.GatePolarity = 1, y.Threshold = 2.5;
  y.Debounce = 1, y.AutoStart = 1, y.CounterEnabled = 1, y.CounterSource = 5, y.InputClock = 3;
  y.OutputClock = 2, y.ShotCount = 1234;  // a reading, not a setting
  TChannelParameters &c = after.channels[3];
  c.Enabled = 1, c.Delay = 3.25e-6, c.Width = 1e-3, c.Mode = 2, c.BurstCount = 5;
  c.DutyOnCount = 6, c.DutyOffCount = 7, c.WaitCount = 8, c.OutputMode = 1, c.Polarity = 1;
  c.Amplitude = 7.5, c.Mux = 0x85, c.ControlMode = 2, c.PhaseSync = 3, c.GateMode = 1;
  c.GateLogic = 0, c.SyncSource = 1;

  const auto changes = CompareSnapshots(after, before, 8);
  EXPECT_EQ(changes.size(), size_t(17 + kChannelSettingCount));
  EXPECT_EQ(changes.front().name, "T0 running");
  EXPECT_EQ(changes.front().before, "on");
  EXPECT_EQ(changes.front().after, "off");

  SettingsSnapshot undone = after;
  for (const SnapshotChange &d : changes) {
    const std::string command = SettingCommand(d.setting);
    const ScriptContext context{undone.system, undone.channels, u.limits, 8, true};
    const auto read = InterpretSetLine(command, context);
    ASSERT_TRUE(read) << command;
    EXPECT_EQ(SettingName(*read), d.name) << command;
    ApplySetting(*read, undone);
  }
  undone.system.ShotCount = before.system.ShotCount;
  EXPECT_TRUE(CompareSnapshots(undone, before, 8).empty());
  EXPECT_TRUE(undone.system == before.system);

  // Models without clock groups have no clock settings to differ.
  EXPECT_EQ(CompareSnapshots(after, before, 4).size(), size_t(15 + kChannelSettingCount));
}
