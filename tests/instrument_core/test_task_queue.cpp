/*
 * Drives TaskQueue and BusyModel through Shell, a copy of the window's task loop in which sending
 * is recorded in wire and onSend stands in for the reply wait. Queue keeps a command only while
 * BusyModel allows commands, and arms the timer when it does. ProcessTasks serves at most one
 * recall or reinit request, recall command first and then one initialisation. It then sends every
 * queued command in order. BusyModel guards and holds last for their scope, so a tick started from
 * inside onSend or initialize is refused and only re-arms.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "instrument/core/CommandSet.h"
#include "instrument/core/TaskQueue.h"
#include "instrument/core/BusyModel.h"

using namespace vm;

namespace {

// The window's ProcessTasks written against the queue and the busy model,
// with the exchange and the initialisation as hooks, so the tests drive the
// real sequence.
struct Shell {
  TaskQueue q;
  BusyModel busy;
  std::optional<BusyModel::Guard> statusPoll;  // a poll in progress
  // This is set only while onSend runs, so a nested tick sees the port busy just as during a real
  // reply wait.
  bool portInUse = false;
  bool timerEnabled = false;
  // Every command handed to Send, in sending order; each test checks against it.
  std::vector<std::string> wire;
  std::function<void(const std::string&)> onSend;  // runs "during the reply wait"
  // It does nothing by default; tests replace it to act from inside an initialisation.
  std::function<void()> initialize = [] {};
  // Counts only initialisations that MayStart allowed, not refused attempts.
  int initializeCalls = 0;

  // The command is recorded before onSend runs, so it is on the wire ahead of anything queued
  // during its reply wait.
  void Send(const std::string& c) {
    wire.push_back(c);
    if (onSend) {
      portInUse = true;
      onSend(c);
      portInUse = false;
    }
  }
  // QueuedCommandToPort is given the commands-disabled state and returns whether it kept the
  // command. Only then is the timer armed, so a dropped command leaves it off.
  void Queue(const std::string& c) {
    if (q.QueuedCommandToPort(c, busy.CommandsDisabled())) timerEnabled = true;
  }
  // Only the port-in-use fact is filled in; the other facts keep their defaults.
  Verdict MayStart(Work w) const {
    BusyFacts f;
    f.portInUse = portInUse;
    return busy.MayStart(w, f);
  }
  // If refused, this returns without counting. Otherwise it marks the initialisation as running
  // and holds commands off until initialize returns; both are released at scope end in reverse
  // order.
  void Initialize() {
    if (MayStart(Work::Initialisation) != Verdict::Run) return;
    ++initializeCalls;
    const BusyModel::Guard running = busy.Start(Work::Initialisation);
    const HoldCount::Hold off(busy.CommandsOff);
    initialize();
  }
  void ProcessTasks() {
    // The timer is disarmed first and re-armed on both ways out. A refused tick, nested or not,
    // therefore stays armed for a later try.
    timerEnabled = false;
    if (MayStart(Work::QueueTick) != Verdict::Run) {
      timerEnabled = true;
      return;
    }
    // This guard lasts the whole tick, so a tick started from inside Send or initialize is
    // refused.
    const BusyModel::Guard ticking = busy.Start(Work::QueueTick);
    // One request per tick: a recall sends its bin command before the initialisation, and
    // FinishRequest clears the request only after it.
    if (auto req = q.TakeRequest()) {
      if (req->recall) Send(RecallBinCommand(req->bin));
      Initialize();
      q.FinishRequest();
    }
    while (auto c = q.TakeNextCommand()) Send(*c);
    timerEnabled = true;
  }
};

}  // namespace

TEST(CommandQueue, CommandsGoOutInTheOrderOfTheEdits) {
  Shell s;
  s.Queue(":PULS1:DEL 0.00000000000");
  s.Queue(":PULS1:WIDT 0.00000001000");
  s.Queue(":PULS0:MOD BURS");
  EXPECT_TRUE(s.timerEnabled);
  EXPECT_EQ(s.q.PendingCount(), 3u);
  s.ProcessTasks();
  EXPECT_EQ(s.wire, (std::vector<std::string>{":PULS1:DEL 0.00000000000", ":PULS1:WIDT 0.00000001000",
                                              ":PULS0:MOD BURS"}));
  EXPECT_FALSE(s.q.TasksPending());
  EXPECT_FALSE(s.busy.Running(Work::QueueTick));
}

// Each of the first two sends queues an edit and tries a nested tick, which is refused. The outer
// loop then finds each new edit behind the earlier ones.
TEST(CommandQueue, EditsDuringAReplyWaitAreSentAfterwardsInOrder) {
  Shell s;
  int edits = 0;
  s.onSend = [&](const std::string&) {
    if (edits < 2) {
      s.Queue("edit" + std::to_string(++edits));
      s.ProcessTasks();  // a nested tick finds the port in use and only re-arms
    }
  };
  s.Queue("first");
  s.Queue("second");
  s.ProcessTasks();
  // "edit1" was queued during the reply to "first", after "second" was queued.
  EXPECT_EQ(s.wire, (std::vector<std::string>{"first", "second", "edit1", "edit2"}));
  EXPECT_EQ(s.q.PendingCount(), 0u);
}

// All 250 commands are kept and sent in order; wire[100] is the 101st.
TEST(CommandQueue, NoFixedCapacity) {
  Shell s;
  for (int i = 1; i <= 250; ++i) s.Queue("c" + std::to_string(i));
  EXPECT_EQ(s.q.PendingCount(), 250u);
  s.ProcessTasks();
  ASSERT_EQ(s.wire.size(), 250u);
  EXPECT_EQ(s.wire[100], "c101");
  EXPECT_EQ(s.wire.back(), "c250");
}

// Holding CommandsOff for the test's scope makes Queue drop the command and leave the timer off.
TEST(CommandQueue, DroppedWhileCommandsDisabled) {
  Shell s;
  const HoldCount::Hold off(s.busy.CommandsOff);
  s.Queue("dropped");
  EXPECT_FALSE(s.timerEnabled);
  EXPECT_EQ(s.q.PendingCount(), 0u);
}

// A status poll guard held outside the tick blocks it, and so does a busy port. The queued command
// goes out only once both are gone.
TEST(CommandQueue, BusyTickOnlyRearms) {
  Shell s;
  s.Queue("x");
  s.statusPoll.emplace(s.busy, Work::StatusPoll);
  s.ProcessTasks();
  EXPECT_TRUE(s.wire.empty());
  EXPECT_TRUE(s.timerEnabled);
  s.statusPoll.reset();
  s.portInUse = true;
  s.ProcessTasks();
  EXPECT_TRUE(s.wire.empty());
  s.portInUse = false;
  s.ProcessTasks();
  EXPECT_EQ(s.wire, (std::vector<std::string>{"x"}));
}

TEST(Requests, RecallIsServedBeforeQueuedCommands) {
  Shell s;
  s.Queue("*SAV 4");
  s.q.RequestRecall(3);
  s.q.RequestRecall(0);  // the last choice wins
  s.q.RequestReinit();   // and shares the one initialisation
  bool progressShown = false;
  // Records whether progress showed during the initialisation; the last checks show it is cleared
  // once the request is finished.
  s.initialize = [&] { progressShown = s.q.ShowsProgress(); };
  s.ProcessTasks();
  // The recall is for the last bin chosen, and it goes out before the *SAV 4 queued earlier.
  EXPECT_EQ(s.wire, (std::vector<std::string>{"*RCL 0", "*SAV 4"}));
  EXPECT_EQ(s.initializeCalls, 1);
  EXPECT_TRUE(progressShown);
  EXPECT_FALSE(s.q.ShowsProgress());
  EXPECT_FALSE(s.q.RecallRequested());
  EXPECT_FALSE(s.q.ReinitRequested());
}

TEST(Requests, RefreshDuringAnInitialisationWaitsForIt) {
  Shell s;
  int depth = 0, maxDepth = 0;
  s.initialize = [&] {
    maxDepth = std::max(maxDepth, ++depth);
    if (s.initializeCalls == 1) {
      // The user chooses Refresh; the initialisation dispatches events and a
      // task tick arrives while no reply is awaited.
      s.q.RequestReinit();
      s.ProcessTasks();
    }
    --depth;
  };
  s.Initialize();  // the start-up initialisation, outside the task timer
  EXPECT_EQ(s.initializeCalls, 1);
  EXPECT_TRUE(s.q.ReinitRequested());
  s.ProcessTasks();
  EXPECT_EQ(s.initializeCalls, 2);
  // Depth never exceeds 1: the nested tick is refused and keeps the reinit request. The next tick
  // then runs the second initialisation.
  EXPECT_EQ(maxDepth, 1);
  EXPECT_FALSE(s.q.ReinitRequested());
}

TEST(Requests, RequestMadeWhileOneIsServedIsKeptForTheNextTick) {
  Shell s;
  s.q.RequestReinit();
  s.initialize = [&] {
    if (s.initializeCalls == 1) {
      s.q.RequestRecall(5);
      s.ProcessTasks();  // nested tick: refused
    }
  };
  s.ProcessTasks();
  EXPECT_EQ(s.initializeCalls, 1);
  EXPECT_TRUE(s.q.RecallRequested());
  // The next tick serves the kept recall: its command, then a second initialisation.
  s.ProcessTasks();
  EXPECT_EQ(s.wire, (std::vector<std::string>{"*RCL 5"}));
  EXPECT_EQ(s.initializeCalls, 2);
}

// This takes a request by hand and leaves it partway through the initialisation. RecoverAfterError
// must drop the taken recall, its progress and the reinit chosen meanwhile. The guards and the
// hold are released as the block closes.
TEST(Requests, RecoveryAfterAFailedInitialisation) {
  Shell s;
  s.q.RequestRecall(2);
  s.q.RequestReinit();
  {
    const BusyModel::Guard ticking = s.busy.Start(Work::QueueTick);
    ASSERT_TRUE(s.q.TakeRequest());
    s.q.RequestReinit();  // chosen while the failing one reads
    const BusyModel::Guard running = s.busy.Start(Work::Initialisation);
    const HoldCount::Hold off(s.busy.CommandsOff);
    // ... a conversion error leaves the initialisation here.
    s.q.RecoverAfterError();
  }
  EXPECT_FALSE(s.busy.Running(Work::QueueTick));
  EXPECT_FALSE(s.busy.Running(Work::Initialisation));
  EXPECT_FALSE(s.busy.CommandsDisabled());
  EXPECT_FALSE(s.q.ReinitRequested());
  EXPECT_FALSE(s.q.ShowsProgress());
  s.Queue("after");
  s.ProcessTasks();
  EXPECT_EQ(s.wire, (std::vector<std::string>{"after"}));
}

