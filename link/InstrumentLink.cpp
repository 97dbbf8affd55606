#include "link/InstrumentLink.h"

#include <QFile>
#include <QThread>
#include <QTime>

#include "base/core/Numbers.h"
#include "base/core/Printable.h"
#include "link/core/LogFormat.h"
#include "serial/VMComPort.h"

namespace {

constexpr int kExchangePauseMs = 30;
// The scan's reply time on a network address: the server's own turn-around
// and the network's round trip come on top of the instrument's, and a
// remote network alone may take longer than the 25 ms a local port gets.
constexpr int kAddressScanReplyMs = 300;

std::string Bytes(const QString &s) { return s.toLatin1().toStdString(); }

// The port's 8-bit text and ours map one to one.
QString TrimmedReplyText(const QByteArray &raw) {
  return QString::fromLatin1(vm::TrimRightControl(std::string_view(raw.data(), raw.size())));
}

// "hh:nn:ss.zzz" of now, as the terminal and the log show it.
QString TimeStampNow() {
  const QTime t = QTime::currentTime();
  return QString::fromStdString(vm::logfmt::TimeStamp(t.hour(), t.minute(), t.second(), t.msec()));
}

}  // namespace

TInstrumentLink::TInstrumentLink(QObject *owner) : QObject(owner) {
  FComPort = new TVMComPort(this);
  connect(FComPort, &TVMComPort::Dropped, this, [this](const QString &why) {
    Log(vm::logfmt::ConnectionDropped(Bytes(TimeStampNow()), Bytes(why)));
  });
}

TInstrumentLink::~TInstrumentLink() = default;

// The exchange may go ahead: the program is not ending.
bool TInstrumentLink::MayExchange() const {
  return !(Host.ExitRequested && Host.ExitRequested()) && !(Host.Watching && Host.Watching());
}

void TInstrumentLink::Log(const std::string &line) const {
  if (Host.Log) Host.Log(QString::fromLatin1(line));
}

// Text of a typed query, as the conversion expects it: "0" for no reply,
// surrounding blanks removed.
std::string TInstrumentLink::NumberText(const QString &header) {
  QString text = QueryText(header);
  if (text.isEmpty()) text = QStringLiteral("0");
  return vm::TrimControl(Bytes(text));
}

template <class T>
T TInstrumentLink::Converted(const std::optional<T> &v) const {
  if (v) return *v;
  Log(vm::logfmt::ExceptionError(Bytes(TimeStampNow())));
  return T{};
}

QString TInstrumentLink::ReadReply() {
  FReplyComplete = false;
  if (!MayExchange()) return {};
  const QByteArray raw = FComPort->Read();
  const QByteArray &end = FComPort->EndOfResponseRaw();
  FReplyComplete = end.isEmpty() || raw.endsWith(end);
  QString reply = TrimmedReplyText(raw);
  Log(vm::logfmt::Received(Bytes(TimeStampNow()), Bytes(reply)));
  return reply;
}

QString TInstrumentLink::ReadAndShowReply() {
  QString reply = ReadReply();
  if (MayExchange() && Host.Echo)
    Host.Echo("(" + TimeStampNow() + ") " + QString::fromLatin1(vm::Printable(Bytes(reply))),
              vm::EchoKind::Reply);
  return reply;
}

QString TInstrumentLink::QueryText(const QString &header) {
  if (!MayExchange()) return {};
  // A query started from an event dispatched during another reply wait gives
  // up before it pauses or purges: purging would throw away the reply the
  // running exchange is waiting for.
  if (FComPort->InUse()) return {};
  QThread::msleep(kExchangePauseMs);
  FComPort->Flush();
  LastCommand = header + "?";
  FComPort->Write((LastCommand + "\r\n").toLatin1());
  Log(vm::logfmt::Sent(Bytes(TimeStampNow()), Bytes(LastCommand)));
  return ReadReply();
}

int32_t TInstrumentLink::QueryInteger(const QString &header) {
  return Converted(vm::ParseInt32(NumberText(header)));
}

int64_t TInstrumentLink::QueryInt64(const QString &header) {
  return Converted(vm::ParseInt64(NumberText(header)));
}

double TInstrumentLink::QueryFloat(const QString &header) {
  return Converted(vm::ParseDouble(NumberText(header)));
}

QString TInstrumentLink::SendCommand(const QString &command) {
  FUnanswered = false;
  if (Host.ExitRequested && Host.ExitRequested()) return {};
  if (!MayExchange()) {
    FUnanswered = true;
    return {};
  }
  if (Host.CommandsDisabled && Host.CommandsDisabled()) {
    Log(vm::logfmt::CommandDisabled(Bytes(TimeStampNow()), Bytes(command)));
    return {};
  }
  FUnanswered = true;
  // Tested before the pause and the purge, for the reason given in QueryText.
  if (FComPort->InUse()) {
    Log(vm::logfmt::PortInUse(Bytes(TimeStampNow()), Bytes(command)));
    return {};
  }
  QThread::msleep(kExchangePauseMs);
  FComPort->Flush();
  LastCommand = command;
  FComPort->Write((LastCommand + "\r\n").toLatin1());
  if (Host.Echo)
    Host.Echo("(" + TimeStampNow() + ") " + QString::fromLatin1(vm::Printable(vm::TrimRightControl(Bytes(LastCommand)))),
              vm::EchoKind::Command);
  Log(vm::logfmt::Sent(Bytes(TimeStampNow()), Bytes(LastCommand)));
  QString reply = ReadAndShowReply();
  FUnanswered = !FReplyComplete;
  return reply;
}

void TInstrumentLink::LogUnanswered(const QString &command) const {
  Log(vm::logfmt::NotAnswered(Bytes(TimeStampNow()), Bytes(command)));
}

void TInstrumentLink::HandleCommTimeout() {
  if (!MayExchange()) return;
  Log(vm::logfmt::TimeoutError(Bytes(TimeStampNow())));
  FComPort->Flush();
  if (Host.CommunicationLost) Host.CommunicationLost();
}

vm::InstrumentIdentity TInstrumentLink::ParseIDN() {
  vm::InstrumentIdentity id = Host.Identity ? Host.Identity() : vm::InstrumentIdentity{};
  vm::ParseIdentityReply(QueryText(QStringLiteral("*IDN")).toLatin1().toStdString(), id);
  if (Host.IdentityRead) Host.IdentityRead(id);
  return id;
}

bool TInstrumentLink::FindInstrument() {
  if (!MayExchange()) return false;
  TVMComPort *port = FComPort;
  port->setEndOfResponse(QByteArray("\r"));
  port->setAllowEvents(false);
  port->setShowErrors(false);
  port->setResponseTime(25);

  FScanRefused.clear();
  FScanTried.clear();
  FScanAddressNote.clear();
  if (port->Networked()) return FindAtAddress();
  const QList<int> ports = port->GetValidSerialPorts();
  if (ports.isEmpty()) {
    if (Host.Notify) Host.Notify(QStringLiteral("No available ports."));
    return false;
  }
  bool found = false;
  for (int p : ports) {
    port->setPort(p);
    port->Open();  // a port that cannot be opened is passed over, but noted
    vm::serial::ScanCandidate tried{p, QFile::encodeName(port->LastOpenDevice()).toStdString(),
                                    port->LastOpenError(), false, port->LastLockOwner()};
    if (!port->Opened() && vm::IsReportedRefusal(port->LastOpenError())) {
      const std::string device = QFile::encodeName(port->LastOpenDevice()).toStdString();
      FScanRefused.push_back(
          {p, device, port->LastOpenError(), port->LastLockOwner(), vm::DeviceGroup(device),
           QFile::encodeName(port->LastLockFile()).toStdString()});
    }
    if (port->Opened()) {
      for (int baud : vm::ScanBaudRates) {
        port->setBaud(baud);
        Log(vm::logfmt::Trying(p, baud));
        // Only the second answer counts: the first may meet a line that is
        // still settling after the change of rate.
        ParseIDN();
        if (vm::IsKnownModel(ParseIDN().ModelNumber)) {
          found = true;
          if (Host.ClearEcho) Host.ClearEcho();
          break;
        }
      }
      // Opened, then closed under the questions: the device went away.
      tried.lost = !port->Opened();
    }
    FScanTried.push_back(std::move(tried));
    if (found) break;
    port->Close();
  }
  // However long the port list, what was found is what counts.
  return found;
}

bool TInstrumentLink::FindAtAddress() {
  TVMComPort *port = FComPort;
  const QString url = port->PortUrl();
  port->setResponseTime(kAddressScanReplyMs);
  port->Open();
  if (!port->Opened()) {
    FScanAddressNote = QStringLiteral("Error opening %1: %2").arg(url, port->LastOpenReason());
    return false;
  }
  QList<int> all;
  for (int baud : vm::ScanBaudRates) all << baud;
  const QList<int> rates = port->ScanRates(all);
  for (int baud : rates) {
    port->setBaud(baud);
    Log(vm::logfmt::Trying(url.toStdString(), baud));
    ParseIDN();
    if (vm::IsKnownModel(ParseIDN().ModelNumber)) {
      if (Host.ClearEcho) Host.ClearEcho();
      return true;
    }
    if (!port->Opened()) break;
  }
  if (!port->Opened())
    FScanAddressNote = QStringLiteral("%1: the server closed the connection during the scan.").arg(url);
  else
    FScanAddressNote = QStringLiteral("%1: connected, but no instrument answered.").arg(url);
  FScanAddressNote += port->ScanRatesNote();
  port->Close();
  return false;
}

QString TInstrumentLink::ScanRefusalDetail() const {
  if (!FScanAddressNote.isEmpty()) return FScanAddressNote;
  std::string text = vm::RefusalDetail(FScanRefused);
  const std::string why = vm::serial::DiagnosisText(
      vm::serial::DiagnoseScan(FScanTried, DiagnosisRoots, vm::serial::Account::Current()));
  if (!text.empty() && !why.empty()) text += text.back() == '\n' ? "\n" : "\n\n";
  return QString::fromLocal8Bit(text + why);
}
