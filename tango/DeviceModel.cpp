/*
 * Bridges the Qt-thread instrument and driver to Tango's threads. Qt-side signals from both funnel
 * into PublishSoon, which coalesces them into one Publish; Publish computes the layout, values,
 * state and status outside the lock, then swaps them into guarded copies and queues Change records
 * under FMutex. Tango-side readers copy those under the same lock, while Write and Run post work
 * to the Qt thread through a shared promise and wait a bounded time. The Qt side checks the
 * request, queues an answered command under a ticket kept in FPending, and Answered settles the
 * promise when the instrument replies; TakeChanges drains the change queue for the event thread
 * until Close.
 */
#include "tango/DeviceModel.h"

#include <QTimer>

#include "base/core/Printable.h"
#include "instrument/Instrument.h"
#include "instrument/core/CommandSet.h"
#include "instrument/core/StatusPoll.h"
#include "instrument/core/TaskQueue.h"
#include "remote/core/RemoteLines.h"
#include "tango/InstrumentDriver.h"

namespace {

// set_value throws future_error once the promise is already satisfied; it is swallowed so the
// first answer stands and a second settle is harmless.
void Settle(const std::shared_ptr<std::promise<TDeviceModel::Answer>> &promise, TDeviceModel::Answer answer) {
  try {
    promise->set_value(std::move(answer));
  } catch (const std::future_error &) {
    // answered already
  }
}

TDeviceModel::Answer Refused(std::string why) { return {false, std::move(why), {}}; }

}  // namespace

// Every change signal leads to PublishSoon; the shot count is the one value kept here, since
// ValueOf cannot ask the instrument for it.
TDeviceModel::TDeviceModel(TInstrument &instrument, TInstrumentDriver &driver, QObject *parent)
    : QObject(parent), FInstrument(instrument), FDriver(driver) {
  const auto soon = [this] { PublishSoon(); };
  connect(&FInstrument, &TInstrument::ChannelChanged, this, soon);
  connect(&FInstrument, &TInstrument::SystemChanged, this, soon);
  connect(&FInstrument, &TInstrument::ConfigurationRead, this, soon);
  connect(&FInstrument, &TInstrument::RunStateChanged, this, soon);
  connect(&FInstrument, &TInstrument::AdjustableOutputsChanged, this, soon);
  connect(&FInstrument, &TInstrument::ErrorReported, this, soon);
  connect(&FInstrument, &TInstrument::IdentityChanged, this, soon);
  connect(&FInstrument, &TInstrument::ChannelCountChanged, this, soon);
  connect(&FInstrument, &TInstrument::ShotCountRead, this, [this](qint64 count) {
    FShotCount = count;
    PublishSoon();
  });
  connect(&FInstrument, &TInstrument::CommandAnswered, this, &TDeviceModel::Answered);
  connect(&FDriver, &TInstrumentDriver::Changed, this, soon);
  // Published once at construction so readers get rows, values and the Init state before any
  // signal arrives.
  Publish();
}

TDeviceModel::~TDeviceModel() { Close(); }

// --- Any thread -----------------------------------------------------------------

std::vector<vm::tg::Attribute> TDeviceModel::Rows(uint64_t *version) const {
  const std::lock_guard lock(FMutex);
  if (version) *version = FVersion;
  return FRows;
}

std::optional<TDeviceModel::Value> TDeviceModel::Read(const std::string &name) const {
  const std::lock_guard lock(FMutex);
  const auto it = FIndex.find(name);
  if (it == FIndex.end()) return std::nullopt;
  // FIndex maps a name to its position in FValues; both are replaced together under the lock in
  // Publish, so the position is always valid here.
  return FValues[it->second];
}

vm::tg::DeviceState TDeviceModel::State() const {
  const std::lock_guard lock(FMutex);
  return FState;
}

std::string TDeviceModel::Status() const {
  const std::lock_guard lock(FMutex);
  return FStatus;
}

void TDeviceModel::Start(const QString &port) {
  QMetaObject::invokeMethod(this, [this, port] { FDriver.Start(port); }, Qt::QueuedConnection);
}

TDeviceModel::Answer TDeviceModel::Post(std::chrono::milliseconds wait, std::function<void(Promise)> work) {
  // The promise is shared with the posted lambda, so a late answer after the caller has given up
  // still has a live promise to settle.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  QMetaObject::invokeMethod(this, [work = std::move(work), promise] { work(promise); }, Qt::QueuedConnection);
  if (answer.wait_for(wait) != std::future_status::ready)
    return Refused("No answer from the instrument within " + std::to_string(wait.count() / 1000) + " s");
  return answer.get();
}

TDeviceModel::Answer TDeviceModel::Write(const std::string &name, double value) {
  return Post(kWriteWait, [this, name, value](Promise p) { DoWrite(name, value, p); });
}

TDeviceModel::Answer TDeviceModel::Run(Command command, int number, const std::string &line) {
  const auto wait = command == Command::SendCommand ? kCommandWait : kWriteWait;
  return Post(wait, [this, command, number, line](Promise p) { DoRun(command, number, line, p); });
}

std::vector<TDeviceModel::Change> TDeviceModel::TakeChanges(std::chrono::milliseconds timeout) {
  std::unique_lock lock(FMutex);
  // Wakes early on Close or on a queued change; after a timeout with nothing queued it returns an
  // empty vector.
  FChanged.wait_for(lock, timeout, [this] { return FClosed || !FChanges.empty(); });
  std::vector<Change> out(std::make_move_iterator(FChanges.begin()), std::make_move_iterator(FChanges.end()));
  FChanges.clear();
  return out;
}

void TDeviceModel::WaitSettled(std::chrono::milliseconds timeout) {
  std::unique_lock lock(FMutex);
  FChanged.wait_for(lock, timeout, [this] { return FClosed || FState != vm::tg::DeviceState::Init; });
}

void TDeviceModel::Close() {
  {
    const std::lock_guard lock(FMutex);
    FClosed = true;
  }
  // Notified after the lock is released so woken waiters do not block on it at once.
  FChanged.notify_all();
}

bool TDeviceModel::Closed() const {
  const std::lock_guard lock(FMutex);
  return FClosed;
}

// --- The Qt thread ---------------------------------------------------------------

std::string TDeviceModel::WhyNotServing() const {
  // A lost unit is reported before the not-ready case, so FAULT wins when both hold.
  if (FDriver.Lost()) return "The device is in FAULT: " + FDriver.Problem().toStdString();
  if (!FDriver.Ready()) return "The device is in INIT: the instrument is being identified and read";
  return {};
}

void TDeviceModel::DoWrite(const std::string &name, double value, const Promise &promise) {
  if (const std::string why = WhyNotServing(); !why.empty()) return Settle(promise, Refused(why));
  const vm::tg::Attribute *row = nullptr;
  // A linear search of the published rows; a name that is not among them is refused just below.
  for (const auto &r : FRows)
    if (r.name == name) row = &r;
  if (!row) return Settle(promise, Refused(name + " is no attribute of this unit"));
  const vm::ScriptContext context{FInstrument.System(), FInstrument.Channels(), FInstrument.Limits(),
                                  FInstrument.ChannelCount(), FInstrument.AdjustableOutputs()};
  const vm::tg::WriteCheck check = vm::tg::CheckWrite(*row, value, context);
  if (!check.setting) return Settle(promise, Refused(check.error));
  // The promise waits in FPending under the command's ticket until Answered sees that ticket.
  const uint64_t ticket = FInstrument.QueueAnsweredCommand(QString::fromStdString(check.command));
  FPending[ticket] = Pending{promise, check.command, true, false};
}

void TDeviceModel::DoRun(Command command, int number, const std::string &line, const Promise &promise) {
  switch (command) {
    case Command::Start:
    // Start and Stop are writes of the Running attribute (1 or 0), so they go through the same
    // serving checks and attribute validation.
    case Command::Stop: return DoWrite("Running", command == Command::Start ? 1 : 0, promise);
    default: break;
  }
  if (const std::string why = WhyNotServing(); !why.empty()) return Settle(promise, Refused(why));
  switch (command) {
    case Command::Refresh:
      FInstrument.RequestRefresh();
      return Settle(promise, {true, {}, {}});
    case Command::RecallBin:
      // A recall accepts bins 0 to kLastBin, while a save below rejects bin 0.
      if (number < 0 || number > vm::kLastBin)
        return Settle(promise, Refused("RecallBin: bin " + std::to_string(number) + " is not one of 0 to " +
                                       std::to_string(vm::kLastBin)));
      FInstrument.RequestRecall(number);
      return Settle(promise, {true, {}, {}});
    case Command::SaveBin: {
      if (number < 1 || number > vm::kLastBin)
        return Settle(promise, Refused("SaveBin: bin " + std::to_string(number) + " is not one of 1 to " +
                                       std::to_string(vm::kLastBin)));
      const std::string save = vm::SaveBinCommand(number);
      FPending[FInstrument.QueueAnsweredCommand(QString::fromStdString(save))] = Pending{promise, save, false, false};
      return;
    }
    case Command::SendCommand: {
      if (const std::string why = vm::tg::RefuseCommandLine(line); !why.empty())
        return Settle(promise, Refused("SendCommand: " + why));
      const bool query = vm::remote::IsQueryLine(line);
      // A query line's reply is passed back as text instead of being checked for ERR.
      FPending[FInstrument.QueueAnsweredCommand(QString::fromStdString(line))] = Pending{promise, line, true, query};
      return;
    }
    default: return;
  }
}

void TDeviceModel::Answered(uint64_t ticket, const QString &reply) {
  const auto it = FPending.find(ticket);
  // Tickets not registered here, such as commands queued by others, are ignored.
  if (it == FPending.end()) return;
  // Copied before erase, since the iterator's entry is gone afterwards.
  const Pending p = it->second;
  FPending.erase(it);
  const std::string text = reply.toLatin1().toStdString();
  if (text.empty()) return Settle(p.promise, Refused("No reply from the instrument to \"" + p.command + "\""));
  if (p.query) return Settle(p.promise, {true, {}, vm::Printable(text)});
  // rfind with start 0 tests only for an "ERR" prefix.
  if (text.rfind("ERR", 0) == 0)
    return Settle(p.promise, Refused("The instrument refused \"" + p.command + "\": " + vm::Printable(text)));
  // A set line the caches can follow is followed at once; anything else
  // may change more than one setting: read everything back.
  if (p.follow && !FInstrument.FollowScriptLine(QString::fromStdString(p.command))) FInstrument.RequestRefresh();
  // A read right after the write returns sees the new value.
  Publish();
  // Publish runs before settling, so the waiting writer's next read already sees the followed or
  // published value.
  Settle(p.promise, {true, {}, vm::Printable(text)});
}

void TDeviceModel::PublishSoon() {
  // Many signals in one event-loop pass lead to a single Publish once control returns to the loop.
  if (FPublishQueued) return;
  FPublishQueued = true;
  QTimer::singleShot(0, this, [this] {
    FPublishQueued = false;
    Publish();
  });
}

TDeviceModel::Value TDeviceModel::ValueOf(const vm::tg::Attribute &row) const {
  using vm::tg::Reading;
  switch (row.reading) {
    case Reading::Model: return {0, FInstrument.ModelNumber().toStdString()};
    case Reading::SerialNumber: return {double(FInstrument.SerialNumber()), {}};
    case Reading::FirmwareVersion: return {0, FInstrument.FirmwareVersion().toStdString()};
    case Reading::ChannelCount: return {double(FInstrument.ChannelCount()), {}};
    case Reading::ShotCount: return {double(FShotCount), {}};
    case Reading::ErrorCode: return {double(FInstrument.ErrorCode()), {}};
    case Reading::None: break;
  }
  // Every other row is a setting, taken from the instrument's current snapshot.
  return {vm::tg::SettingReading(row, FInstrument.Snapshot()), {}};
}

void TDeviceModel::Publish() {
  // All values and texts are computed before the lock is taken, so Tango readers are held only for
  // the swap.
  const vm::tg::Layout layout{FInstrument.ChannelCount(), FInstrument.AdjustableOutputs(), FInstrument.Limits()};
  const vm::tg::DeviceState state =
      vm::tg::StateOf({FDriver.Ready(), FDriver.Lost(), FInstrument.SystemRunning(), FInstrument.ErrorCode()});
  std::string status;
  const std::string unit = "model " + FInstrument.ModelNumber().toStdString() + ", serial " +
                           std::to_string(FInstrument.SerialNumber()) + " on " + FDriver.PortLabel().toStdString();
  switch (state) {
    case vm::tg::DeviceState::Init:
      status = FInstrument.ModelNumber().isEmpty() ? "Identifying the instrument" : "Reading " + unit;
      break;
    case vm::tg::DeviceState::On: status = "Connected to " + unit + "; stopped"; break;
    case vm::tg::DeviceState::Running: status = "Connected to " + unit + "; running"; break;
    case vm::tg::DeviceState::Alarm: {
      const int32_t code = FInstrument.ErrorCode();
      status = "The instrument reports error " + std::to_string(code) + ": " +
               vm::ErrorCaption(code).value_or("unknown error") + " (" + unit + ")";
      break;
    }
    case vm::tg::DeviceState::Fault: status = FDriver.Problem().toStdString(); break;
  }
  // Outside FAULT, a standing driver problem (such as a failed read that still serves) is appended
  // on its own line.
  if (state != vm::tg::DeviceState::Fault && !FDriver.Problem().isEmpty())
    status += "\n" + FDriver.Problem().toStdString();

  std::vector<vm::tg::Attribute> rows;
  // Before the first publish, or when channel count, adjustable outputs or limits differ, the rows
  // are rebuilt and every value is reported as changed.
  const bool newLayout = !FPublished || !(layout == FLayout);
  if (newLayout) rows = vm::tg::Attributes(layout);
  const std::vector<vm::tg::Attribute> &use = newLayout ? rows : FRows;
  std::vector<Value> values;
  values.reserve(use.size());
  for (const auto &row : use) values.push_back(ValueOf(row));

  {
    const std::lock_guard lock(FMutex);
    if (newLayout) {
      FLayout = layout;
      FRows = std::move(rows);
      FIndex.clear();
      for (size_t i = 0; i < FRows.size(); ++i) FIndex[FRows[i].name] = i;
      ++FVersion;
      FChanges.push_back({Change::Layout, {}, {}});
    }
    for (size_t i = 0; i < values.size(); ++i)
      if (newLayout || !(values[i] == FValues[i])) FChanges.push_back({Change::Attribute, FRows[i].name, values[i]});
    FValues = std::move(values);
    // A state change is queued when state or status text differs, and always on the first publish.
    if (state != FState || status != FStatus || !FPublished) {
      FState = state;
      FStatus = status;
      FChanges.push_back({Change::State, {}, {}});
    }
    FPublished = true;
  }
  FChanged.notify_all();
}
