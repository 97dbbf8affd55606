#pragma once
// TInstrumentDriver: the server's policy for running the instrument without
// a window - the port it is given (or discovery), the one unit it serves,
// another try once a second while the port cannot be had, FAULT while the
// unit is away. The work itself is the instrument's: the launch and its
// initialisation, the queue's tick and the status poll, looking for a lost
// unit and reading it again once it is back. The device model only asks
// Start, Ready, Lost and Problem and hears Changed.
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "link/core/UnitWatch.h"

class QTimer;
class TInstrument;
class TInstrumentHost;
namespace vm {
struct TaskRequest;
}

class TInstrumentDriver : public QObject {
  Q_OBJECT

 public:
  explicit TInstrumentDriver(TInstrument &instrument, QObject *parent = nullptr);
  ~TInstrumentDriver() override;

  // Finds the instrument ("": discovery, the first unit found) or opens it
  // on `port` (a COM<n> entry, a device path, a socket:// or rfc2217://
  // address), reads it and keeps it running. A port that cannot be had is
  // tried again once a second.
  void Start(const QString &port);
  // No more exchanges; the port is closed (its lock removed).
  void Stop();

  bool Ready() const { return FReady; }   // identified and read
  bool Lost() const { return FLost; }     // the port refused, gone or silent
  // Why the device is not ready: the port and the reason, or what answers.
  const QString &Problem() const { return FProblem; }
  // The port in the user's words ("COM3", "socket://host:4001").
  QString PortLabel() const;
  // The unit stopped answering, or its port went: FAULT while the watcher
  // looks for it (the instrument's host calls this inside its work).
  void Lose(const QString &reason);

 Q_SIGNALS:
  void Changed();
  // One line for the server's log (standard output).
  void Note(const QString &line);

 private:
  void Connect();
  void Fail(const QString &problem);
  void SetState(bool ready, bool lost, const QString &problem);

  TInstrument &FInstrument;
  std::unique_ptr<TInstrumentHost> FHost;
  QTimer *FRetryTimer = nullptr;
  QString FPortSpec;
  std::optional<vm::UnitId> FUnit;  // the unit first read: the only one taken
  bool FReady = false;
  bool FLost = false;
  bool FStopped = false;
  QString FProblem;
};
