#pragma once
// The panel's undo history: every change it made to the instrument's
// settings as a step (a snapshot before, a snapshot after), undone and redone
// by the differences between what the instrument holds now and the step's
// other snapshot. Only the settings a step changed are touched: what was
// changed later on other controls stays as it is.
//
// Edits of one control that follow each other within kCoalesceMs (digits
// typed, a spin held down, a script's lines in a row) are one step.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "instrument/core/SettingChanges.h"

namespace vm {

struct UndoStep {
  std::string name;    // "Ch B delay", "Restore settings.txt", "Recall bin 3"
  SettingsSnapshot before, after;
  std::string source;  // the control (or "script") it came from; "" never merges
  int64_t timeMs = 0;  // of its last change
};

class UndoHistory {
 public:
  static constexpr size_t kDefaultLimit = 100;
  static constexpr int64_t kCoalesceMs = 1000;

  explicit UndoHistory(size_t limit = kDefaultLimit) : limit_(limit ? limit : 1) {}

  // Records a change made at `nowMs`. A change that changed nothing is not
  // recorded; one from the same source as the last step, within kCoalesceMs
  // of it and with nothing undone since, joins that step (which disappears
  // when the two cancel out). Anything recorded clears the redo steps.
  // `name` empty: the name of the first setting the change changed.
  void Record(std::string name, const SettingsSnapshot& before, const SettingsSnapshot& after,
              const std::string& source, int64_t nowMs, int channelCount);

  const UndoStep* NextUndo() const { return undo_.empty() ? nullptr : &undo_.back(); }
  const UndoStep* NextRedo() const { return redo_.empty() ? nullptr : &redo_.back(); }
  size_t UndoCount() const { return undo_.size(); }
  size_t RedoCount() const { return redo_.size(); }

  // The settings to give the instrument to take the next step back (or
  // forward again), each with the value it is to take, given what it holds
  // now; the step moves to the other stack. Empty when there is no step.
  std::vector<SnapshotChange> Undo(const SettingsSnapshot& current, int channelCount);
  std::vector<SnapshotChange> Redo(const SettingsSnapshot& current, int channelCount);

  void Clear();

 private:
  // Takes the newest step of `from` over to `to`: the changes that bring
  // `current` to the step's `target` snapshot (before or after).
  std::vector<SnapshotChange> Move(std::deque<UndoStep>& from, std::deque<UndoStep>& to,
                                   SettingsSnapshot UndoStep::*target,
                                   const SettingsSnapshot& current, int channelCount);
  size_t limit_;
  bool open_ = false;  // the last step may still take changes of its source
  std::deque<UndoStep> undo_, redo_;
};

}  // namespace vm
