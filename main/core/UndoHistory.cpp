/*
 * Keeps two stacks of steps, undo_ and redo_. Record pushes a new step, or folds a change into the
 * newest step while open_ allows it. Undo and Redo move the newest step from one stack to the
 * other. They return only the differences between the instrument's current snapshot and the step's
 * other snapshot, limited to the settings that step changed. open_ is set by a new step and
 * cleared by Undo, Redo, Clear, or a merge that cancels out.
 */
#include "main/core/UndoHistory.h"

#include <algorithm>

namespace vm {

namespace {

// A channel above 0 is keyed by its channel field; any other channel value is keyed by its system
// field.
bool SameKey(const ScriptSetting& a, const ScriptSetting& b) {
  return a.channel == b.channel &&
         (a.channel > 0 ? a.channelField == b.channelField : a.systemField == b.systemField);
}

// What `current` must change to hold `target`'s values of the settings the
// step changed (the others are left as they now are).
std::vector<SnapshotChange> Towards(const UndoStep& step, const SettingsSnapshot& current,
                                    const SettingsSnapshot& target, int channelCount) {
  // The step's own diff gives the set of keys; the current-to-target diff is then filtered to
  // those keys. Example: the step changed delay 1→2, and gain has moved since then. Undoing
  // returns only delay→1, even though gain also differs from `before`.
  const std::vector<SnapshotChange> own = CompareSnapshots(step.before, step.after, channelCount);
  std::vector<SnapshotChange> out;
  for (SnapshotChange& c : CompareSnapshots(current, target, channelCount))
    if (std::any_of(own.begin(), own.end(),
                    [&](const SnapshotChange& o) { return SameKey(o.setting, c.setting); }))
      out.push_back(std::move(c));
  return out;
}

}  // namespace

void UndoHistory::Record(std::string name, const SettingsSnapshot& before,
                         const SettingsSnapshot& after, const std::string& source, int64_t nowMs,
                         int channelCount) {
  const std::vector<SnapshotChange> changes = CompareSnapshots(before, after, channelCount);
  // Returns before clearing redo, so a no-op change neither drops redo steps nor extends the open
  // step's time.
  if (changes.empty()) return;
  redo_.clear();
  UndoStep* last = undo_.empty() ? nullptr : &undo_.back();
  // The window is measured from the step's latest change (timeMs is moved on each merge), so edits
  // of one control in a steady stream keep joining.
  if (open_ && last && !source.empty() && last->source == source &&
      nowMs - last->timeMs <= kCoalesceMs) {
    // Joined setting by setting: whatever else changed meanwhile (a
    // readback) is no part of either change. A setting the step had not
    // changed yet starts from the value it had before this change.
    const std::vector<SnapshotChange> own = CompareSnapshots(last->before, last->after, channelCount);
    for (const SnapshotChange& c : changes) {
      if (std::none_of(own.begin(), own.end(),
                       [&](const SnapshotChange& o) { return SameKey(o.setting, c.setting); })) {
        ScriptSetting was = c.setting;
        was.value = SettingValue(before, c.setting);
        // Example: the step holds delay 1→2, and this change sets amplitude 5→6. last->before
        // gains amplitude 5 and last->after gains amplitude 6, so undo restores both.
        ApplySetting(was, last->before);
      }
      ApplySetting(c.setting, last->after);
    }
    last->timeMs = nowMs;
    // Example: delay 1→2, then 2→1 from the same source. The step now changes nothing, so it is
    // removed, and the next change starts a fresh step.
    if (CompareSnapshots(last->before, last->after, channelCount).empty()) {
      undo_.pop_back();
      open_ = false;
    }
    return;
  }
  if (name.empty()) name = changes.front().name;
  undo_.push_back({std::move(name), before, after, source, nowMs});
  while (undo_.size() > limit_) undo_.pop_front();
  open_ = true;
}

std::vector<SnapshotChange> UndoHistory::Move(std::deque<UndoStep>& from,
                                              std::deque<UndoStep>& to,
                                              SettingsSnapshot UndoStep::*target,
                                              const SettingsSnapshot& current, int channelCount) {
  if (from.empty()) return {};
  UndoStep step = std::move(from.back());
  from.pop_back();
  // Computed against what the instrument holds now, not the step's stored other snapshot, so later
  // edits to other settings survive.
  auto out = Towards(step, current, step.*target, channelCount);
  to.push_back(std::move(step));
  // Closing the step stops a change after Undo or Redo from merging into whichever step is now
  // newest.
  open_ = false;
  return out;
}

std::vector<SnapshotChange> UndoHistory::Undo(const SettingsSnapshot& current, int channelCount) {
  return Move(undo_, redo_, &UndoStep::before, current, channelCount);
}

std::vector<SnapshotChange> UndoHistory::Redo(const SettingsSnapshot& current, int channelCount) {
  return Move(redo_, undo_, &UndoStep::after, current, channelCount);
}

void UndoHistory::Clear() {
  undo_.clear();
  redo_.clear();
  open_ = false;
}

}  // namespace vm
