#include "instrument/ReturnWatcher.h"

#include <QTimer>

#include "base/core/Numbers.h"
#include "instrument/Instrument.h"
#include "link/core/Identity.h"
#include "serial/VMComPort.h"

namespace {
// A server's address is the only candidate; its connection and the far
// line's round trip get a little more time than a local port.
constexpr int kAddressReplyMs = 3 * vm::kWatchReplyMs;
}  // namespace

TReturnWatcher::TReturnWatcher(TInstrument &instrument, QObject *parent)
    : QObject(parent), FInstrument(instrument) {
  FTimer = new QTimer(this);
  FTimer->setInterval(vm::kWatchIntervalMs);
  connect(FTimer, &QTimer::timeout, this, &TReturnWatcher::Look);
  FProbe = new TVMComPort(this);
  FProbe->setObjectName(QStringLiteral("WatchPort"));
  FProbe->setShowErrors(false);
  // The loss box stays usable while a server's name and connection, or a
  // reply, are awaited.
  FProbe->setAllowEvents(true);
  FProbe->setEndOfResponse(QByteArray("\r"));
}

TReturnWatcher::~TReturnWatcher() = default;

void TReturnWatcher::Start() {
  TVMComPort *port = FInstrument.ComPort();
  FWatch.emplace(vm::UnitId{FInstrument.ModelNumber().toStdString(), FInstrument.SerialNumber()},
                 port->PortLabel().toStdString());
  FStableName = port->StableName();
  FOffer = {};
  FOwed.clear();
  port->Close();
  FTimer->start();
}

void TReturnWatcher::Stop() {
  FTimer->stop();
  FProbe->Close();
  FWatch.reset();
}

bool TReturnWatcher::Running() const { return FTimer->isActive(); }

void TReturnWatcher::DeclineOffer() {
  if (FWatch) FWatch->Decline(FOffer);
  FOffer = {};
}

std::optional<vm::UnitId> TReturnWatcher::Ask(const QString &port) {
  FProbe->setPortName(port);
  FProbe->setBaud(FInstrument.ComPort()->Baud());
  FProbe->setResponseTime(FProbe->Networked() ? kAddressReplyMs : vm::kWatchReplyMs);
  if (!FProbe->Open()) {
    FOwed.remove(port);  // nothing there now owes a reply
    return std::nullopt;
  }
  FProbe->Flush();
  if (!FProbe->Write(QByteArray("*IDN?\r\n"))) {
    FOwed.remove(port);
    return std::nullopt;
  }
  ++FOwed[port];
  const QByteArray raw = FProbe->Read();
  if (!FProbe->TimedOut() && FOwed.value(port) > 0) --FOwed[port];
  vm::InstrumentIdentity id;
  vm::ParseIdentityReply(vm::TrimRightControl(std::string_view(raw.constData(), size_t(raw.size()))), id);
  if (id.ModelNumber.empty()) return std::nullopt;
  return vm::UnitId{id.ModelNumber, id.SerialNumber};
}

// The unit answered late before: the reply just read may be the one to an
// earlier query, and what it still owes would come after the handover, to be
// read as the answers to the readback's first queries. It is let in here.
void TReturnWatcher::TakeOwedReplies(const QString &port) {
  for (int owed = FOwed.take(port); owed > 0 && FProbe->Opened(); --owed) {
    FProbe->Read();
    if (FProbe->TimedOut()) break;
  }
}

void TReturnWatcher::Look() {
  if (FLooking || !FWatch || FInstrument.ExitRequested()) return;
  FLooking = true;
  TVMComPort *port = FInstrument.ComPort();
  // The ports discovery would scan; behind a server only its address.
  std::vector<std::string> listed;
  if (!port->Networked())
    for (int n : port->GetValidSerialPorts()) listed.push_back(TVMComPort::PortName(n).toStdString());
  if (!FStableName.isEmpty()) {
    const int n = TVMComPort::PortForStableName(FStableName);
    FWatch->SetSuccessor(n > 0 ? TVMComPort::PortName(n).toStdString() : std::string());
  }
  for (const std::string &name : FWatch->NextLook(listed)) {
    const QString label = QString::fromStdString(name);
    const vm::UnitWatch::Verdict v = FWatch->Judge(name, Ask(label));
    if (v.kind == vm::UnitWatch::Kind::Same) {
      TakeOwedReplies(label);
      if (!FWatch || !FProbe->Opened()) break;  // stopped, or gone, meanwhile
      FTimer->stop();
      FWatch.reset();
      port->TakeDevice(*FProbe);
      FLooking = false;
      Q_EMIT Returned(label);
      return;
    }
    FProbe->Close();
    if (v.kind == vm::UnitWatch::Kind::Other) {
      const bool known = FOffer.kind == v.kind && FOffer.port == v.port && FOffer.unit == v.unit;
      if (!known) {
        FOffer = v;
        Q_EMIT OtherUnit(QString::fromStdString(v.unit.model), v.unit.serial, label);
      }
      break;
    }
  }
  FLooking = false;
}
