#include <gtest/gtest.h>

#include "instrument/core/ScriptSettings.h"

using namespace vm;

namespace {

struct Line {
  const char *text;
  int channel;  // -1: not interpretable
  int field;    // ChannelSetting or SystemSetting
  double value;
};

}  // namespace

// A script's line is followed only where the panel can tell for certain what
// the instrument now holds; everything else must fall back to a readback.
TEST(ScriptSettings, SetLinesOfTheProgramsVocabularyUnderTheEditRules) {
  TSystemParameters system;
  TChannelTable channels{};
  channels[2].SyncSource = 1;  // B follows A: A may not follow B
  OperatingLimits limits;
  const ScriptContext four{system, channels, limits, 4, false};
  using C = ChannelSetting;
  using S = SystemSetting;
  const Line lines[] = {
      {":PULS1:DEL 0.00000100000", 1, int(C::Delay), 1e-6},
      {":PULS4:WIDT 0.00000002500", 4, int(C::Width), 2.5e-8},
      {":PULS2:MOD BURS", 2, int(C::Mode), 2},
      {":PULS3:OUTP:MOD TTL", 3, int(C::OutputMode), 0},
      {":PULS1:OUTP:AMPL 7.50", 1, int(C::Amplitude), 7.5},
      {":PULS1:SYNC CHC", 1, int(C::SyncSource), 3},
      {":PULS1:MUX 15", 1, int(C::Mux), 15},
      {":PULS1:STAT 1", 1, int(C::Enabled), 1},
      {":PULS1:BCO 12", 1, int(C::BurstCount), 12},
      {":PULS0:STAT OFF", 0, int(S::Running), 0},
      {":PULS0:PER 0.000200000", 0, int(S::Period), 2e-4},
      {":PULS0:BCO 4000000000", 0, int(S::BurstCount), 4e9},
      {":PULS0:EXT:MOD CGAT", 0, int(S::TrigMode), 3},
      {":PULS0:COUN:SOUR CHD", 0, int(S::CounterSource), 4},
      {":SYST:AUT 1", 0, int(S::AutoStart), 1},
      // Not interpretable: the instrument decides, a readback follows.
      {":PULS1:DEL 0.00000000010", -1},   // off the resolution grid
      {":PULS1:DEL -1", -1},               // below the limit
      {":PULS1:WIDT 0", -1},               // below the width's minimum
      {":PULS1:DEL abc", -1},
      {":PULS5:DEL 0.000001", -1},         // a channel the model lacks
      {":PULS1:SYNC CHB", -1},             // B already follows A
      {":PULS1:SYNC CHA", -1},             // itself
      {":PULS1:OUTP:MOD ADJ", -1},         // no adjustable outputs
      {":PULS1:CONT GATB", -1},            // no "Gate B" on four channels
      {":PULS1:MUX 16", -1},               // letter E on four channels
      {":PULS1:BCO 0", -1},
      {":PULS1:MOD FAST", -1},
      {":PULS0:ICL 25", -1},               // no clock groups on four channels
      {":PULS0:COUN:SOUR CHE", -1},
      {":PULS1:DEL 0.000001 0.000002", -1},
      {":PULS1:DEL", -1},
      {":PULS1:XYZ 1", -1},
      {"*RCL 2", -1},
      {"*RST", -1},
      {"*CFG 1 1 0 0.000001 NORM 1 1 1 0 TTL NORM 5 1 DIS DIS DIS HIGH T0", -1},
      {":PULS0:COUN:CL 1", -1},
  };
  for (const Line &l : lines) {
    SCOPED_TRACE(l.text);
    const auto s = InterpretSetLine(l.text, four);
    if (l.channel < 0) {
      EXPECT_FALSE(s);
      continue;
    }
    ASSERT_TRUE(s);
    EXPECT_EQ(s->channel, l.channel);
    EXPECT_EQ(l.channel ? int(s->channelField) : int(s->systemField), l.field);
    EXPECT_DOUBLE_EQ(s->value, l.value);
  }

  // Eight channels: clocks, letters E..H and "Gate B" are the model's.
  const ScriptContext eight{system, channels, limits, 8, true};
  for (const char *text : {":PULS0:ICL 25", ":PULS8:MUX 255", ":PULS5:CONT GATB",
                           ":PULS1:OUTP:MOD ADJ"})
    EXPECT_TRUE(InterpretSetLine(text, eight)) << text;

  // Applied, the one field changes.
  bool running = true;
  const TChannelTable before = channels;
  ApplyScriptSetting(*InterpretSetLine(":PULS3:WCO 7", four), system, channels, running);
  EXPECT_EQ(channels[3].WaitCount, 7);
  channels[3].WaitCount = before[3].WaitCount;
  EXPECT_EQ(channels, before);
  ApplyScriptSetting(*InterpretSetLine(":PULS0:STAT OFF", four), system, channels, running);
  EXPECT_FALSE(running);
}
