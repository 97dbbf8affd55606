#pragma once
// TDeviceModel: the instrument as the Tango device sees it, and the one
// bridge between the two threads.
//
// The instrument lives on the Qt thread and is touched only there. Tango's
// requests come on its own threads and never wait for the Qt thread while
// holding anything the Qt thread needs:
//  - reads take a guarded copy of every attribute's value, state and status,
//    which the Qt thread refreshes after each of the instrument's signals;
//  - writes and commands are posted to the Qt thread, which checks them,
//    queues them like an edit and answers when the instrument has; the
//    caller waits for that answer at most a bounded time;
//  - what changed goes into a queue that one thread of the Tango side
//    empties (Tango's event push takes the device's lock, which a waiting
//    request may hold: the Qt thread must never be the one that pushes).
#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tango/core/AttributeTable.h"

class TInstrument;
class TInstrumentDriver;

class TDeviceModel : public QObject {
  Q_OBJECT

 public:
  struct Value {
    double number = 0;
    std::string text;
    bool operator==(const Value &) const = default;
  };
  // What a write or command came to.
  struct Answer {
    bool ok = false;
    std::string error;  // why not (a DevFailed's reason)
    std::string reply;  // SendCommand's reply
  };
  // One change for the event thread: an attribute's new value, the new
  // state (`state`), or a new set of attributes (`layout`).
  struct Change {
    enum Kind { Attribute, State, Layout } kind = Attribute;
    std::string name;
    Value value;
  };
  enum class Command { Start, Stop, Refresh, RecallBin, SaveBin, SendCommand };

  static constexpr std::chrono::milliseconds kWriteWait{2000};
  // A command line may start a readback (a recall): more time.
  static constexpr std::chrono::milliseconds kCommandWait{5000};

  TDeviceModel(TInstrument &instrument, TInstrumentDriver &driver, QObject *parent = nullptr);
  ~TDeviceModel() override;

  // --- Any thread ------------------------------------------------------------
  // The attributes now, and a number that changes with them.
  std::vector<vm::tg::Attribute> Rows(uint64_t *version = nullptr) const;
  std::optional<Value> Read(const std::string &name) const;
  vm::tg::DeviceState State() const;
  std::string Status() const;
  // Starts the instrument on `port` (posted; returns at once).
  void Start(const QString &port);
  // Posted to the Qt thread; waits for its answer at most `wait`.
  Answer Write(const std::string &name, double value);
  Answer Run(Command command, int number = 0, const std::string &line = {});
  // The event thread: the changes since the last call, waiting up to
  // `timeout` for one; empty after Close.
  std::vector<Change> TakeChanges(std::chrono::milliseconds timeout);
  // Waits until the instrument is identified and read (or the device is in
  // FAULT), at most `timeout`: the attributes are then the model's.
  void WaitSettled(std::chrono::milliseconds timeout);
  // No more changes are taken: the event thread ends.
  void Close();
  bool Closed() const;

 private:
  using Promise = std::shared_ptr<std::promise<Answer>>;
  struct Pending {
    Promise promise;
    std::string command;
    bool follow = false;  // a set line: followed in the caches when taken
    bool query = false;
  };
  Answer Post(std::chrono::milliseconds wait, std::function<void(Promise)> work);
  // Qt thread.
  void DoWrite(const std::string &name, double value, const Promise &promise);
  void DoRun(Command command, int number, const std::string &line, const Promise &promise);
  void Answered(uint64_t ticket, const QString &reply);
  std::string WhyNotServing() const;
  void Publish();
  void PublishSoon();
  Value ValueOf(const vm::tg::Attribute &row) const;

  TInstrument &FInstrument;
  TInstrumentDriver &FDriver;
  std::map<uint64_t, Pending> FPending;
  bool FPublishQueued = false;
  qint64 FShotCount = 0;

  // Guarded: written by the Qt thread, read by Tango's.
  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  vm::tg::Layout FLayout;
  std::vector<vm::tg::Attribute> FRows;
  std::map<std::string, size_t> FIndex;
  std::vector<Value> FValues;
  uint64_t FVersion = 0;
  bool FPublished = false;
  vm::tg::DeviceState FState = vm::tg::DeviceState::Init;
  std::string FStatus = "Identifying the instrument";
  std::deque<Change> FChanges;
  bool FClosed = false;
};
