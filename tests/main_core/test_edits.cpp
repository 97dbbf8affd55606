/*
 * Checks the edit helpers on fixed inputs: a control-mode command built from a list caption, a
 * wait count cut to a whole number, and sync-source choices judged against the channels' cached
 * sources.
 */
#include <gtest/gtest.h>

#include "main/core/Edits.h"

using namespace vm;

TEST(Edits, ListWordComesFromTheCaptionAndCountsRound) {
  // Four-channel list without "Gate B": item 2 is "Inhibit A".
  EXPECT_EQ(ChControlModeCommand(1, "Inhibit A"), ":PULS1:CONT INHA");
  EXPECT_EQ(ChannelEditValue<ChannelSetting::WaitCount>(3.4), 3.0);
}

TEST(Edits, SyncSourceIsJudgedAgainstTheCaches) {
  TChannelTable t{};
  t[1].SyncSource = 0;
  t[2].SyncSource = 1;
  t[3].SyncSource = 2;
  // Ch C is channel 3, which syncs to 2, and 2 to 1, so channel 1 taking Ch C would close a loop.
  auto e = ChSyncSourceEdit(t, 1, "Ch C", 8);
  EXPECT_EQ(e.check, SyncCheck::CircularSync);
  EXPECT_EQ(e.message, "Error. Circular sync reference.");
  e = ChSyncSourceEdit(t, 4, "Ch C", 4);
  EXPECT_EQ(e.check, SyncCheck::Accept);
  EXPECT_EQ(e.source, 3);
  // An unknown caption is refused with an empty message.
  e = ChSyncSourceEdit(t, 2, "nonsense", 4);
  EXPECT_EQ(e.check, SyncCheck::NoSuchChannel);
  EXPECT_TRUE(e.message.empty());
}
