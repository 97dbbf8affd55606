// The command queue: control handlers queue commands, the task timer sends
// them and serves the Refresh and storage-bin recall requests. Run/stop and
// the storage-bin menus.
#include <QPushButton>
#include <QTimer>

#include "forms/FormArt.h"
#include "link/InstrumentLink.h"
#include "main/InputLock.h"
#include "main/Main.h"
#include "main/NameNumber.h"
#include "main/core/CommandSet.h"
#include "serial/VMComPort.h"

void TMainForm::QueuedCommandToPort(const QString &commandstr) { Instrument.QueueCommand(commandstr); }

void TMainForm::TaskTimerTimer() { ProcessTasks(); }

// Something for the task timer to do: a queued command or a request.
static bool TaskWork(const vm::TaskQueue &t) {
  return t.TasksPending() || t.RecallRequested() || t.ReinitRequested();
}

void TMainForm::ProcessTasks() {
  // The timer runs only while there is work; it is armed again by the next
  // queued command or request.
  TaskTimer->stop();
  vm::TaskQueue &tasks = Instrument.Tasks;
  if (!TaskWork(tasks)) return;
  // Behind a status poll, a reply wait, a tick or an initialisation the task
  // timer (the queue's retry timer) asks again at its next tick.
  auto ticking = Instrument.Begin(vm::Work::QueueTick);
  if (!ticking) return;
  // Commands queued while these are sent (an edit during a reply wait) join
  // the end of the queue and go out in this same run, in order.
  const auto sendQueued = [this, &tasks] {
    while (!Instrument.ExitRequested) {
      const auto entry = tasks.TakeNextEntry();
      if (!entry) break;
      const QString reply = Instrument.Link().SendCommand(QString::fromStdString(entry->command));
      // A script's line: its reply goes back to the client that sent it.
      if (entry->ticket) Instrument.AnswerRemoteLine(entry->ticket, reply);
    }
  };
  // Edits queued before a Refresh or recall go out first, so that what the
  // request reads back (and shows) is what the instrument then holds.
  if (tasks.RecallRequested() || tasks.ReinitRequested()) sendQueued();
  if (auto request =
          Instrument.ExitRequested ? std::optional<vm::TaskRequest>() : tasks.TakeRequest()) {
    // No user edits from the recall's exchange to the end of the re-reading.
    const TInputLock lock({Ui.MainClient});
    StatusTimer->stop();
    if (request->recall)
      Instrument.Link().SendCommand(QString::fromStdString(vm::RecallBinCommand(request->bin)));
    Initialize();
    tasks.FinishRequest();
    if (!Instrument.ExitRequested) StatusTimer->start();
  }
  sendQueued();
  ticking.reset();
  if (!Instrument.ExitRequested && TaskWork(tasks)) TaskTimer->start();
}

void TMainForm::RunStopbtnClick() {
  if (Instrument.SystemRunning)
    SystemStop();
  else
    SystemStart();
}

void TMainForm::SystemStart() {
  const vm::RunStopAction a = vm::RunStopClick(false);
  if (auto *anim = Ui.PulseAnimate) {
    anim->Start();
    anim->show();
  }
  if (auto *b = Ui.RunStopbtn)
    b->setText(QString::fromStdString(a.caption));
  QueuedCommandToPort(QString::fromStdString(a.command));
  Instrument.SystemRunning = a.running;
}

void TMainForm::SystemStop() {
  const vm::RunStopAction a = vm::RunStopClick(true);
  Instrument.SystemRunning = a.running;
  if (auto *anim = Ui.PulseAnimate) {
    anim->Stop();
    anim->hide();
  }
  if (auto *b = Ui.RunStopbtn)
    b->setText(QString::fromStdString(a.caption));
  QueuedCommandToPort(QString::fromStdString(a.command));
}

void TMainForm::SaveStorageBin(QObject *Sender) {
  const auto bin = NumberFromComponentName(Sender);
  if (!bin) return;
  QueuedCommandToPort(QString::fromStdString(vm::SaveBinCommand(*bin)));
}

void TMainForm::RecallStorageBin(QObject *Sender) {
  const auto bin = NumberFromComponentName(Sender);
  if (!bin) return;
  Instrument.RequestRecall(*bin);
}
