/*
 * Keeps a first-in, first-out queue of commands, each tagged with a ticket (0 for a user's edit,
 * nonzero for a remote line), beside the refresh and recall flags that the task tick takes as one
 * request. TakeRequest clears those flags and marks the request in service until FinishRequest or
 * RecoverAfterError ends it.
 */
#include "instrument/core/TaskQueue.h"

#include "base/core/Numbers.h"
#include "instrument/core/CommandSet.h"

namespace vm {

bool TaskQueue::QueuedCommandToPort(std::string commandstr, bool commandsDisabled) {
  // The command is dropped without being queued, so control echoes during a readback never reach
  // the port.
  if (commandsDisabled) return false;
  pending_.push_back({std::move(commandstr), 0});
  return true;
}

void TaskQueue::QueueRemoteLine(std::string line, uint64_t ticket) {
  pending_.push_back({std::move(line), ticket});
}

std::optional<TaskQueue::Entry> TaskQueue::TakeNextEntry() {
  if (pending_.empty()) return std::nullopt;
  Entry e = std::move(pending_.front());
  pending_.pop_front();
  return e;
}

std::deque<std::string> TaskQueue::TakeEdits() {
  std::deque<std::string> edits;
  std::deque<Entry> rest;
  // One pass keeps the relative order in both halves: [edit A, remote B, edit C] returns A then C
  // and leaves only B queued.
  for (Entry &e : pending_) {
    if (e.ticket == 0) edits.push_back(std::move(e.command));
    else rest.push_back(std::move(e));
  }
  pending_ = std::move(rest);
  return edits;
}

std::optional<std::string> TaskQueue::TakeNextCommand() {
  auto e = TakeNextEntry();
  if (!e) return std::nullopt;
  return std::move(e->command);
}

std::optional<TaskRequest> TaskQueue::TakeRequest() {
  if (!recallRequested_ && !reinitRequested_) return std::nullopt;
  // A refresh alone yields recall false; the bin is copied anyway but only matters when recall is
  // true.
  TaskRequest r{recallRequested_, recallBinNumber_};
  recallRequested_ = false;
  reinitRequested_ = false;
  requestInService_ = true;
  return r;
}

void TaskQueue::RecoverAfterError() {
  recallRequested_ = false;
  reinitRequested_ = false;
  requestInService_ = false;
}

RunStopAction RunStopClick(bool systemRunning) {
  if (systemRunning) return {false, "Run", RunCommand(false)};
  return {true, "Stop", RunCommand(true)};
}

std::string BinSaveName(int i) { return "BinSave" + std::to_string(i); }
std::string BinRestoreName(int i) { return "BinRestore" + std::to_string(i); }

}  // namespace vm
