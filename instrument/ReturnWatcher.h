#pragma once
// TReturnWatcher: while the instrument is lost, looks once a second for it
// to answer again. Each look asks the lost port first (the same COM<n> entry
// or address), then the port the USB adapter's stable name leads to now,
// then a few of the ports discovery would scan, the identity query on a port
// component of its own with a short reply time. The unit that went away
// (same model and serial number) is taken back at once: the instrument's
// port takes over the open device (Returned). Another unit is only
// reported (OtherUnit), never adopted.
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

#include "link/core/UnitWatch.h"

class QTimer;
class TInstrument;
class TVMComPort;

class TReturnWatcher : public QObject {
  Q_OBJECT

 public:
  explicit TReturnWatcher(TInstrument &instrument, QObject *parent = nullptr);
  ~TReturnWatcher() override;

  // Starts watching for the unit the instrument last identified on its
  // port; the instrument's port is closed (its device is gone or silent).
  void Start();
  void Stop();
  bool Running() const;
  // One look at the candidate ports (the timer calls it once a second).
  void Look();
  // The user keeps waiting: the unit last offered is not offered again.
  void DeclineOffer();
  // The unit last offered.
  const vm::UnitWatch::Verdict &Offer() const { return FOffer; }

 Q_SIGNALS:
  // The lost unit answered on `port`; the instrument's port is open on it.
  void Returned(const QString &port);
  // Another unit answers on `port`.
  void OtherUnit(const QString &model, int serial, const QString &port);

 private:
  std::optional<vm::UnitId> Ask(const QString &port);
  void TakeOwedReplies(const QString &port);

  TInstrument &FInstrument;
  QTimer *FTimer = nullptr;
  TVMComPort *FProbe = nullptr;
  std::optional<vm::UnitWatch> FWatch;
  QString FStableName;
  vm::UnitWatch::Verdict FOffer;
  bool FLooking = false;
  // Per port, identity queries written whose replies have not come: a unit
  // slow to answer (busy, just started) still sends them, in order.
  QHash<QString, int> FOwed;
};
