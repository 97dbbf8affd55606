/*
 * Builds the commands for the control-mode and phase-sync edits from the list's text, and decides
 * the sync-source edit without touching the caches.
 */
#include "main/core/Edits.h"

#include "instrument/core/CommandSet.h"

namespace vm {

std::string ChControlModeCommand(int n, std::string_view text) {
  return ChannelCommand<ChannelSetting::ControlMode>(n, text);
}

std::string ChPhaseSyncCommand(int n, std::string_view text) {
  return ChannelCommand<ChannelSetting::PhaseSync>(n, text);
}

SyncEdit ChSyncSourceEdit(const TChannelTable& table, int c, std::string_view text, int channelCount) {
  const int s = GetChannelNumber(text);
  const SyncCheck check = CheckSyncSourceNumber(c, s, table, channelCount);
  // A refused edit carries SyncRefusalMessage's text for its check; an accepted one carries an
  // empty message.
  if (check != SyncCheck::Accept) return {check, s, SyncRefusalMessage(check)};
  return {check, s, ""};
}

}  // namespace vm
