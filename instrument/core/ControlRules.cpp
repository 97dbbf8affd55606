/*
 * Holds the decisions the window's handlers ask for: whether a time edit stands, whether a sync
 * source is allowed, the multiplexer mask, and which groups each mode enables. Each function reads
 * only its arguments and returns an answer; none touches a control or a cache. A mode number that
 * is not one of the known items gives nullopt, so the caller leaves the controls as they are.
 */
#include "instrument/core/ControlRules.h"

#include "instrument/core/Initialisation.h"
#include "instrument/core/TaskQueue.h"

namespace vm {

TimeEditDecision DecideTimeEdit(double value, double resolution, double stored) {
  // A refusal returns the stored value, so the handler sets the control back to it.
  if (CheckResolution(value, resolution)) return {true, value};
  return {false, stored};
}

SyncCheck CheckSyncSource(int c, std::string_view sourceText, const TChannelTable& params,
                          int channelCount) {
  return CheckSyncSourceNumber(c, GetChannelNumber(sourceText), params, channelCount);
}

SyncCheck CheckSyncSourceNumber(int c, int s, const TChannelTable& p, int channelCount) {
  // Source 0 is T0, which any channel may follow.
  if (s == 0) return SyncCheck::Accept;
  // A text outside the channel names, or a channel this model does not have.
  if (s < 0 || s > channelCount || s > kMaxChannels) return SyncCheck::NoSuchChannel;
  if (p[size_t(s)].SyncSource == c) return SyncCheck::MutualSync;
  if (s == c) return SyncCheck::SelfSync;
  if (p[size_t(s)].SyncSource == 0) return SyncCheck::Accept;
  // Walks the chain of sources from s. For example, with c = 1, s = 2, channel 2 on 3 and channel
  // 3 on 1, k goes 2 then 3, p[3] names 1, and the result is CircularSync. The walk takes at most
  // channelCount steps, so a loop that does not pass through c still ends, with Accept.
  int k = s;
  for (int step = 0; step < channelCount; ++step) {
    // A stored source outside the model's channels restarts the walk at channel 1, which keeps k
    // inside the table.
    if (k > channelCount || k > kMaxChannels || k < 1) k = 1;
    if (p[size_t(k)].SyncSource == c) return SyncCheck::CircularSync;
    k = p[size_t(k)].SyncSource;
    if (k == 0) return SyncCheck::Accept;
  }
  return SyncCheck::Accept;
}

std::string SyncRefusalMessage(SyncCheck result) {
  switch (result) {
    case SyncCheck::MutualSync: return "Error. You cannot sync two channels to each other.";
    case SyncCheck::SelfSync: return "Error. Channel cannot sync to itself.";
    case SyncCheck::CircularSync: return "Error. Circular sync reference.";
    default: return "";
  }
}

SourceSelection SelectionForSource(const std::vector<std::string>& items, int source) {
  return {GetChannelIndex(items, source), GetChSyncName(source)};
}

int32_t MuxMaskFromChecks(const std::array<bool, 8>& checked, int channelCount) {
  int32_t mask = 0;
  for (int k = 0; k < 8; ++k) {
    // For example, with channelCount 4 and all eight checked, only k = 0..3 count, so the mask is
    // 15 and E..H are ignored.
    const bool counted = k < 2 || (k < 4 && channelCount > 2) || channelCount > 4;
    if (counted && checked[size_t(k)]) mask |= int32_t(1) << k;
  }
  return mask;
}

// Normal and single enable neither group, burst enables only the burst group, and duty cycle
// enables only the duty-cycle groups.
std::optional<CountGroupsEnabling> SystemModesEnableFor(int32_t mode) {
  switch (mode) {
    case kPulseNormal:
    case kPulseSingle: return CountGroupsEnabling{false, false};
    case kPulseBurst: return CountGroupsEnabling{true, false};
    case kPulseDutyCycle: return CountGroupsEnabling{false, true};
    default: return std::nullopt;
  }
}

std::optional<CountGroupsEnabling> ChModesEnableFor(int32_t mode) {
  // The channel page follows the same table as the system page.
  return SystemModesEnableFor(mode);
}

std::optional<TriggerEnabling> TriggerModesEnableFor(int32_t trigMode) {
  switch (trigMode) {
    case kTrigDisabled: return TriggerEnabling{false, false, false, false};
    // Triggered mode enables the edge but not the gate polarity; both gate modes swap that pair.
    // Threshold and debounce are enabled in all three.
    case kTrigTriggered: return TriggerEnabling{true, true, false, true};
    case kTrigSystemGate:
    case kTrigChannelGate: return TriggerEnabling{true, false, true, true};
    default: return std::nullopt;
  }
}

bool GateModesEnableFor(int32_t trigMode) { return trigMode == kTrigChannelGate; }

// Only the two items of kOutputModeWords give an answer; -1 (no item) and any higher index give
// nullopt.
std::optional<bool> AmplitudeEnabledForOutputItem(int item) {
  if (item == kOutputTtl) return false;
  if (item == kOutputAdjustable) return true;
  return std::nullopt;
}

}  // namespace vm
