#pragma once
// One user edit of a control, decided without touching the caches: the
// value the setting takes (or that the edit is refused) under the control's
// rules. The window's handler finds the channel (the digits of the sender's
// name), reads its control, asks one of these and hands the value to the
// instrument's typed setter, which stores it, queues the command and tells
// of the change; afterwards it applies the enabling rule its control needs
// (ChModesEnableFor, ...).
#include <string>
#include <string_view>

#include "instrument/core/ChannelWire.h"
#include "instrument/core/ControlRules.h"
#include "instrument/core/Readback.h"

namespace vm {

// Delay, width and period are decided by DecideTimeEdit (ControlRules.h): a
// refused value sends the control back to the stored one, and the change
// event that raises sets the stored value again.

// A plain channel setting's value from its control's value (spin value,
// item index or check mark), as the cache holds it.
template <ChannelSetting S, class In>
double ChannelEditValue(In input) {
  return ChannelEditValue(S, double(input));
}

// Control mode and phase sync send the word of the list's text; the cache
// holds the item index.
std::string ChControlModeCommand(int n, std::string_view text);
std::string ChPhaseSyncCommand(int n, std::string_view text);

// Sync source. Accepted: `source` is the value to set. Refused: show
// `message` if not empty, then select the stored source again
// (SelectionForSource); nothing is set.
struct SyncEdit {
  SyncCheck check;
  int source;
  std::string message;
};
SyncEdit ChSyncSourceEdit(const TChannelTable& table, int c, std::string_view text, int channelCount);

}  // namespace vm
