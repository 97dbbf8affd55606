#include <gtest/gtest.h>

#include "main/core/UndoHistory.h"

using namespace vm;

namespace {

constexpr int kChannels = 4;

ScriptSetting Delay(int n, double v) {
  ScriptSetting s;
  s.channel = n;
  s.channelField = ChannelSetting::Delay;
  s.value = v;
  return s;
}

SettingsSnapshot With(SettingsSnapshot s, const ScriptSetting& v) {
  ApplySetting(v, s);
  return s;
}

std::vector<std::string> Commands(const std::vector<SnapshotChange>& changes) {
  std::vector<std::string> out;
  for (const SnapshotChange& c : changes) out.push_back(SettingCommand(c.setting));
  return out;
}

}  // namespace

// Digits typed into one control make one step; a pause, another control or
// an undo in between start a new one; typing back to the start leaves none;
// a readback between two edits is no part of the joined step.
TEST(UndoHistory, CoalescesEditsOfOneControlInARow) {
  UndoHistory h;
  SettingsSnapshot s0;
  const SettingsSnapshot s1 = With(s0, Delay(2, 1e-6));
  const SettingsSnapshot s2 = With(s1, Delay(2, 12e-6));
  h.Record("", s0, s1, "ChDelayAdj2", 0, kChannels);
  h.Record("", s1, s2, "ChDelayAdj2", 900, kChannels);
  ASSERT_EQ(h.UndoCount(), 1u);
  EXPECT_EQ(h.NextUndo()->name, "Ch B delay");
  // Sliding: 900 ms after the last digit still joins.
  const SettingsSnapshot s3 = With(s2, Delay(2, 123e-6));
  h.Record("", s2, s3, "ChDelayAdj2", 1800, kChannels);
  EXPECT_EQ(h.UndoCount(), 1u);
  // A readback changed Ch A before the next digit: not part of the step.
  const SettingsSnapshot read = With(s3, Delay(1, 7e-6));
  const SettingsSnapshot s4 = With(read, Delay(2, 5e-6));
  h.Record("", read, s4, "ChDelayAdj2", 2000, kChannels);
  ASSERT_EQ(h.UndoCount(), 1u);
  EXPECT_EQ(Commands(h.Undo(s4, kChannels)), std::vector<std::string>({":PULS2:DEL 0.00000000000"}));
  EXPECT_EQ(h.RedoCount(), 1u);

  // After an undo the same control starts a new step; so do a pause and
  // another control.
  h.Record("", s0, s1, "ChDelayAdj2", 2100, kChannels);
  h.Record("", s1, s2, "ChDelayAdj2", 3200, kChannels);
  h.Record("", s2, s3, "ChDelayAdj1", 3300, kChannels);
  EXPECT_EQ(h.UndoCount(), 3u);
  EXPECT_EQ(h.RedoCount(), 0u);
  // Nothing changed: nothing recorded. Typed back: the step is gone.
  h.Record("", s3, s3, "PeriodAdj", 3400, kChannels);
  EXPECT_EQ(h.UndoCount(), 3u);
  h.Record("", s3, With(s3, Delay(3, 1e-6)), "ChDelayAdj3", 3500, kChannels);
  h.Record("", With(s3, Delay(3, 1e-6)), s3, "ChDelayAdj3", 3600, kChannels);
  EXPECT_EQ(h.UndoCount(), 3u);
}

// One grid step (a quarter nanosecond) on the longest delay is a change:
// it is listed and recorded.
TEST(UndoHistory, OneGridStepOnTheLongestDelayIsAChange) {
  const SettingsSnapshot s0 = With({}, Delay(1, 2000));
  const SettingsSnapshot s1 = With(s0, Delay(1, 2000 - 2.5e-10));
  EXPECT_EQ(CompareSnapshots(s0, s1, kChannels).size(), 1u);
  UndoHistory h;
  h.Record("", s0, s1, "ChDelayAdj1", 0, kChannels);
  EXPECT_EQ(h.UndoCount(), 1u);
}

// Undo and redo walk the steps in order; an undo leaves alone what later
// steps or other controls changed; a new step clears the redo steps; the
// oldest steps go beyond the limit.
TEST(UndoHistory, UndoesAndRedoesOnlyTheStepsOwnSettingsInOrder) {
  UndoHistory h(2);
  SettingsSnapshot s0;
  ScriptSetting mode;
  mode.systemField = SystemSetting::Mode;
  mode.value = 1;
  const SettingsSnapshot s1 = With(s0, Delay(1, 1e-6));
  const SettingsSnapshot s2 = With(With(s1, mode), Delay(3, 2e-6));  // a restore: two settings
  h.Record("", s0, s1, "ChDelayAdj1", 0, kChannels);
  h.Record("Restore a.txt", s1, s2, "", 10, kChannels);
  EXPECT_EQ(h.NextUndo()->name, "Restore a.txt");
  // Ch A's delay was changed again since (a script): the restore's undo
  // keeps it.
  const SettingsSnapshot now = With(s2, Delay(1, 9e-6));
  EXPECT_EQ(Commands(h.Undo(now, kChannels)),
            std::vector<std::string>({":PULS0:MOD NORM", ":PULS3:DEL 0.00000000000"}));
  SettingsSnapshot undone = With(now, Delay(3, 0));
  undone.system.Mode = 0;
  EXPECT_EQ(h.NextUndo()->name, "Ch A delay");
  EXPECT_EQ(h.NextRedo()->name, "Restore a.txt");
  EXPECT_EQ(Commands(h.Undo(undone, kChannels)), std::vector<std::string>({":PULS1:DEL 0.00000000000"}));
  EXPECT_EQ(h.NextUndo(), nullptr);
  // Redo in the order they were made.
  EXPECT_EQ(Commands(h.Redo(With(undone, Delay(1, 0)), kChannels)),
            std::vector<std::string>({":PULS1:DEL 0.00000100000"}));
  EXPECT_EQ(h.NextRedo()->name, "Restore a.txt");
  // A new step: nothing to redo any more; the limit drops the oldest.
  h.Record("Recall bin 3", s0, s1, "", 20, kChannels);
  h.Record("Recall bin 4", s1, s0, "", 30, kChannels);
  EXPECT_EQ(h.RedoCount(), 0u);
  EXPECT_EQ(h.UndoCount(), 2u);
  EXPECT_EQ(h.NextUndo()->name, "Recall bin 4");
}
