#include "serial/VMComPort.h"

#include <grp.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>

#include "serial/DeviceFactory.h"
#include "serial/SerialDevice.h"
#include "serial/core/PortList.h"
#include "serial/core/Terminator.h"

using vm::serial::SerialDevice;

namespace {

const char kPortDirVariable[] = "VM5200_PORT_DIR";
const char kSysClassTty[] = "/sys/class/tty";
const char kSerialById[] = "/dev/serial/by-id";

// The slice the reply wait sleeps on the port between looks at the clock.
constexpr int kWaitSliceUs = 1000;
// The slice a connection's wait sleeps between dispatches of window events.
constexpr int kConnectSliceMs = 5;
// The waits between attempts at an address that failed: doubled from the
// first up to the last. A timer that asks every second may come a little
// early: that much early still counts as due.
constexpr int kFirstRetryDelayMs = 1000;
constexpr int kMaxRetryDelayMs = 10000;
constexpr int kRetrySlackMs = 100;

qint64 SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool PortDirMode(QString *dir) {
  if (!qEnvironmentVariableIsSet(kPortDirVariable)) return false;
  if (dir) *dir = qEnvironmentVariable(kPortDirVariable);
  return true;
}

QString GroupOf(const QString &device) {
  struct stat st {};
  if (::stat(QFile::encodeName(device).constData(), &st) != 0) return {};
  if (const group *g = ::getgrgid(st.st_gid)) return QString::fromLocal8Bit(g->gr_name);
  return {};
}

vm::serial::Parity ToDevice(TParity p) {
  switch (p) {
    case parEven: return vm::serial::Parity::Even;
    case parOdd: return vm::serial::Parity::Odd;
    default: return vm::serial::Parity::None;
  }
}

vm::serial::Handshake ToDevice(THandshake h) {
  switch (h) {
    case hsHardware: return vm::serial::Handshake::Hardware;
    case hsAssertAll: return vm::serial::Handshake::AssertAll;
    default: return vm::serial::Handshake::None;
  }
}

}  // namespace

TVMComPort::TVMComPort(QObject *AOwner) : QObject(AOwner) {}

TVMComPort::~TVMComPort() { Close(); }

void TVMComPort::SetUserAnswers(TPortAsk ask, TPortPick pick) {
  FAsk = std::move(ask);
  FPick = std::move(pick);
}

bool TVMComPort::ask(TPortQuestion::TKind kind, const QString &text, const QString &detail) {
  if (!FAsk) return false;
  TPortQuestion q;
  q.Kind = kind;
  q.Text = text;
  q.Detail = detail;
  // A copy: the answer may install other answers while its box is open.
  const TPortAsk answer = FAsk;
  return answer(parent(), q);
}

// --- Properties ---------------------------------------------------------------

void TVMComPort::reopenIfOpen() {
  if (Opened()) Open();
}

// A server usually serves one connection per port and may still be letting
// the last one go: line settings change on the open connection instead.
void TVMComPort::reconfigure() {
  if (FPort && Networked()) FPort->Configure(FBaudRate, ToDevice(FParity), ToDevice(FHandshake));
  else reopenIfOpen();
}

void TVMComPort::setBaud(int v) {
  if (v == FBaudRate) return;
  FBaudRate = v;
  reconfigure();
}

void TVMComPort::setHandshaking(THandshake v) {
  if (v == FHandshake) return;
  FHandshake = v;
  reconfigure();
}

void TVMComPort::setParity(TParity v) {
  if (v == FParity) return;
  FParity = v;
  reconfigure();
}

void TVMComPort::setPort(int v) {
  if (v == FPortNumber) return;
  FPortNumber = v;
  reopenIfOpen();
}

void TVMComPort::setPortUrl(const QString &url) {
  if (url == FPortUrl) return;
  FPortUrl = url;
  reopenIfOpen();
}

QString TVMComPort::PortLabel() const { return FPortUrl.isEmpty() ? PortName(FPortNumber) : FPortUrl; }

vm::serial::Transport TVMComPort::PortTransport() const {
  return FPortUrl.isEmpty() ? vm::serial::Transport{} : vm::serial::AddressTransport(FPortUrl.toStdString());
}

void TVMComPort::setPortName(const QString &name) {
  if (vm::serial::IsAddress(name.toStdString())) {
    setPortUrl(name);
    return;
  }
  setPortUrl({});
  setPort(vm::serial::ParseComPortNumber(name.toStdString()).value_or(0));
}

QList<int> TVMComPort::ScanRates(const QList<int> &all) const {
  if (!PortTransport().CanSetSpeed()) return {FBaudRate};
  return all;
}

QString TVMComPort::ScanRatesNote() const {
  if (PortTransport().CanSetSpeed()) return {};
  return QStringLiteral(" Only %1 baud was tried: a socket:// port cannot change the "
                        "far line's speed (use rfc2217:// to try every rate).")
      .arg(FBaudRate);
}

void TVMComPort::setEndOfResponse(const QByteArray &v) {
  FEndOfResponse = v;
  const std::string raw = vm::serial::DecodeEndOfResponse(std::string_view(v.constData(), size_t(v.size())));
  FEndOfResponseRaw = QByteArray(raw.data(), qsizetype(raw.size()));
}

int TVMComPort::InCount() const {
  if (!FPort) return 0;
  const int n = FPort->BytesWaiting();
  return n < 0 ? 0 : n;
}

bool TVMComPort::State() const { return FPort && FPort->HasLineSettings(); }

bool TVMComPort::Opened() const { return FPort != nullptr; }

// --- Ports of this machine ------------------------------------------------------

QString TVMComPort::PortName(int n) { return QStringLiteral("COM%1").arg(n); }

QString TVMComPort::DevicePath(int n) {
  QString dir;
  if (PortDirMode(&dir)) {
    if (dir.isEmpty() || n < 1) return {};
    return dir + QStringLiteral("/COM%1").arg(n);
  }
  // Only ports the machine list would show: never the system console nor a
  // UART without hardware, even when asked for by number.
  for (const auto &p : vm::serial::ListMachinePorts(kSysClassTty))
    if (p.number == n) return QStringLiteral("/dev/") + QString::fromStdString(p.tty);
  return {};
}

QList<int> TVMComPort::GetValidSerialPorts() const {
  QList<int> out;
  QString dir;
  if (PortDirMode(&dir)) {
    for (int n : vm::serial::ListPortDir(QFile::encodeName(dir).toStdString())) out.append(n);
  } else {
    for (const auto &p : vm::serial::ListMachinePorts(kSysClassTty)) out.append(p.number);
  }
  return out;
}

// --- Open and close ---------------------------------------------------------------

bool TVMComPort::openUrl(int *err) {
  std::string why;
  const vm::serial::Transport transport = PortTransport();
  if (FRetryUrl == FPortUrl && SteadyMs() < FRetryAtMs - kRetrySlackMs) {
    *err = FRetryError;
    why = FRetryReason.toStdString() + " (the next attempt in " +
          std::to_string((FRetryAtMs - SteadyMs() + 999) / 1000) + " s)";
  } else {
    const QString target = FPortUrl;
    vm::serial::DeviceOpening attempt(transport, {});
    if (FAllowEvents && QCoreApplication::instance()) {
      // The window goes on while the name server and the server answer;
      // work that needs the port waits for it as for a reply.
      QPointer<TVMComPort> self(this);
      const bool inUse = FPortInUse;
      FPortInUse = true;
      FConnecting = true;
      FCloseWhileConnecting = false;
      while (!attempt.Wait(kConnectSliceMs)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!self) return false;
      }
      FConnecting = false;
      FPortInUse = inUse;
    }
    if (FCloseWhileConnecting || FPortUrl != target) {
      // Closed, or pointed elsewhere, from an event handler meanwhile.
      FCloseWhileConnecting = false;
      *err = ECANCELED;
      FLastOpenError = *err;
      FLastOpenReason = QStringLiteral("closed while connecting");
      return false;
    }
    FPort = attempt.Take(err, &why);
    if (!FPort && transport.kind != vm::serial::TransportKind::Malformed) {
      FRetryError = *err;
      FRetryReason = QString::fromStdString(why);
      noteFailedAttempt();
    }
  }
  FOpenUrl = FPort ? FPortUrl : QString();
  FLastOpenError = FPort ? 0 : *err;
  FLastOpenReason = FPort ? QString() : QString::fromStdString(why);
  return FPort != nullptr;
}

void TVMComPort::noteFailedAttempt() {
  if (FRetryUrl != FPortUrl) FRetryDelayMs = 0;
  FRetryUrl = FPortUrl;
  FRetryDelayMs = FRetryDelayMs ? qMin(2 * FRetryDelayMs, kMaxRetryDelayMs) : kFirstRetryDelayMs;
  FRetryAtMs = SteadyMs() + FRetryDelayMs;
}

bool TVMComPort::openOnce(int *err, QString *device) {
  FLastOpenReason.clear();
  if (Networked()) {
    *device = FPortUrl;
    FLastOpenDevice = FPortUrl;
    FLastLockOwner = 0;
    FLastLockFile.clear();
    return openUrl(err);
  }
  *device = DevicePath(FPortNumber);
  FLastOpenDevice = *device;
  FLastLockOwner = 0;
  FLastLockFile.clear();
  if (device->isEmpty()) {
    *err = FLastOpenError = ENODEV;
    return false;
  }
  vm::serial::DeviceOpening opening(PortTransport(), QFile::encodeName(*device).toStdString());
  FPort = opening.Take(err, nullptr);
  FLastLockOwner = opening.LockOwner();
  FLastLockFile = QFile::decodeName(opening.LockFile().c_str());
  FLastOpenError = FPort ? 0 : *err;
  // Looked up once per port: the status poll reopens the port every second.
  if (FPort && FStablePort != FPortNumber && !PortDirMode(nullptr)) {
    FStablePort = FPortNumber;
    const QString tty = device->section(QLatin1Char('/'), -1);
    FStableName = QString::fromStdString(vm::serial::StableNameForTty(kSerialById, tty.toStdString()));
  }
  return FPort != nullptr;
}

bool TVMComPort::reportOpenError(int err, const QString &device) {
  if (Networked())
    return ask(TPortQuestion::pqOpenError, QStringLiteral("Error opening %1: ").arg(FPortUrl),
               FPortUrl + QStringLiteral(": ") + FLastOpenReason);
  QString why;
  if (device.isEmpty()) {
    why = QStringLiteral("This machine has no serial port %1.").arg(PortName(FPortNumber));
  } else {
    why = device + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    const std::string advice =
        vm::serial::OpenFailureAdvice(err, QFile::encodeName(device).toStdString(), GroupOf(device).toStdString());
    if (!advice.empty()) why += QStringLiteral("\n\n") + QString::fromStdString(advice);
    if (!FLastLockFile.isEmpty()) why += QStringLiteral("\n\nLock file: ") + FLastLockFile;
  }
  return ask(TPortQuestion::pqOpenError, QStringLiteral("Error opening COM%1: ").arg(FPortNumber), why);
}

bool TVMComPort::Open() {
  if (FConnecting) return false;
  // A server serves one connection per port and may still be letting the
  // last one go: a connection that lasts is kept, and found gone here.
  if (FPort && !FOpenUrl.isEmpty() && FOpenUrl == FPortUrl) {
    if (FPort->Connected()) return true;
    const std::string why = FPort->Failure();
    if (!why.empty()) {
      dropped(QString::fromStdString(why));
      FLastOpenError = EPROTO;
      FLastOpenReason = FLossReason;
      return false;
    }
  }
  Close();
  QPointer<TVMComPort> self(this);
  for (;;) {
    int err = 0;
    QString device;
    if (openOnce(&err, &device)) break;
    if (!FShowErrors) break;
    const bool retry = reportOpenError(err, device);
    if (!self) return false;
    if (!retry) break;
    FRetryUrl.clear();  // the user asks for an attempt now
  }
  if (FPort) {
    FLossReason.clear();
    FPort->Configure(FBaudRate, ToDevice(FParity), ToDevice(FHandshake));
  }
  return Opened();
}

void TVMComPort::Close() {
  FPort.reset();
  FOpenUrl.clear();
  FLost = false;
  if (FConnecting) FCloseWhileConnecting = true;
}

void TVMComPort::TakeDevice(TVMComPort &other) {
  if (!other.FPort) return;
  FPort = std::move(other.FPort);
  other.FLost = false;
  FLost = false;
  FPortNumber = other.FPortNumber;
  FPortUrl = other.FPortUrl;
  FOpenUrl = other.FOpenUrl;
  other.FOpenUrl.clear();
  FLossReason.clear();
  FRetryUrl.clear();  // it answered
  FStableName = other.FStableName;
  FStablePort = other.FStablePort;
  if (other.FBaudRate != FBaudRate || other.FParity != FParity || other.FHandshake != FHandshake)
    FPort->Configure(FBaudRate, ToDevice(FParity), ToDevice(FHandshake));
}

int TVMComPort::PortForStableName(const QString &name) {
  if (name.isEmpty() || PortDirMode(nullptr)) return 0;
  const std::string tty = vm::serial::TtyForStableName(kSerialById, name.toStdString());
  return tty.empty() ? 0 : vm::serial::PortNumberForTty(tty).value_or(0);
}

// The device went away (cable, adapter, far end of a pseudo-terminal): let it
// go at once rather than poll a dead descriptor.
void TVMComPort::closeLost() {
  const std::string why = FPort ? FPort->Failure() : std::string();
  if (!why.empty()) {
    dropped(QString::fromStdString(why));
    return;
  }
  FPort.reset();
  FOpenUrl.clear();
  FLost = true;
}

// Opens a port found closed. A device that went away stays lost when it
// cannot be opened again.
void TVMComPort::reopen() {
  const bool lost = FLost;
  Open();
  if (!FPort && lost) FLost = true;
}

// The far end broke the protocol: the port is let go and the reason kept
// for whoever tells the user of the loss. A server doing so is not asked
// again at once.
void TVMComPort::dropped(const QString &why) {
  FPort.reset();
  FOpenUrl.clear();
  FLost = true;
  FLossReason = PortLabel() + QStringLiteral(": ") + why +
                (FPortUrl.isEmpty() ? QStringLiteral("; the port was closed.")
                                    : QStringLiteral("; the connection was dropped."));
  if (!FPortUrl.isEmpty()) {
    FRetryError = EPROTO;
    FRetryReason = why;
    noteFailedAttempt();
  }
  Q_EMIT Dropped(FLossReason);
}

void TVMComPort::Flush() {
  if (FPort) FPort->Flush();
}

// --- Writing ------------------------------------------------------------------------

bool TVMComPort::Write(const QByteArray &sData) {
  return WriteRaw(sData.constData(), quint32(sData.size()));
}

bool TVMComPort::WriteRaw(const void *bData, quint32 bSize) {
  if (!FPort) reopen();
  if (!FPort) return false;
  if (bSize == 0) return true;
  if (!bData || bSize > quint32(INT_MAX)) return false;
  // Room for the bytes at the line's speed, with a generous margin; a line
  // held up by flow control gives up instead of hanging the program.
  const int baud = FBaudRate > 0 ? FBaudRate : 9600;
  const qint64 wireMs = qint64(bSize) * 10 * 1000 / baud;
  const int timeoutMs = int(qMin<qint64>(2000 + 2 * wireMs, 60000));
  const int n = FPort->Write(static_cast<const char *>(bData), int(bSize), timeoutMs);
  if (n < 0 && SerialDevice::IsHardError(errno)) closeLost();
  return n == int(bSize);
}

// --- Reading ------------------------------------------------------------------------

bool TVMComPort::drainInto(QByteArray &result) {
  if (!FPort) return false;
  const int n = FPort->BytesWaiting();
  if (n <= 0) return true;
  const qsizetype at = result.size();
  result.resize(at + n);
  const int got = FPort->Read(result.data() + at, n);
  result.resize(at + qMax(got, 0));
  if (got < 0) {
    if (SerialDevice::IsHardError(errno)) closeLost();
    return false;
  }
  return true;
}

void TVMComPort::refuseNestedRead() {
  if (FShowErrors) ask(TPortQuestion::pqNotice, QStringLiteral("Port is in use -- operation aborted"));
}

QByteArray TVMComPort::Read() {
  QByteArray result;
  if (FPortInUse) {
    refuseNestedRead();
    return result;
  }
  if (!FPort) reopen();
  // A device found gone (by the write before it) gives no reply: the wait
  // ends as a time-out below, so the loss is reported, not an empty reply.
  if (!FPort && !FLost) return result;

  FPortInUse = true;
  QPointer<TVMComPort> self(this);

  if (FEndOfResponseRaw.isEmpty()) {
    // No terminator: whatever is waiting now, without waiting.
    drainInto(result);
    FPortInUse = false;
    return result;
  }

  QElapsedTimer clock;
  clock.start();
  FTimedOut = false;
  const std::string_view terminator(FEndOfResponseRaw.constData(), size_t(FEndOfResponseRaw.size()));
  size_t looked = 0;
  for (;;) {
    drainInto(result);
    size_t end = 0;
    const auto state =
        vm::serial::AssessReply(std::string_view(result.constData(), size_t(result.size())), terminator, looked, &end);
    if (state == vm::serial::ReplyState::Complete) {
      // The reply ends at its terminator. Bytes after it are no part of it
      // (a misbehaving unit could otherwise slip a second line into what
      // is recorded); the purge before the next exchange drops the rest.
      result.truncate(qsizetype(end));
      if (FRetryUrl == FPortUrl) FRetryUrl.clear();  // the far end answers: a later loss starts over
      break;
    }
    looked = size_t(result.size());
    if (state == vm::serial::ReplyState::TooLong) {
      // No reply is that long: what came is not one, and the far end is
      // not waited for any longer.
      result.clear();
      looked = 0;
      dropped(QStringLiteral("protocol error: more than %1 bytes came without the reply's end")
                  .arg(vm::serial::kMaxReplyBytes));
    }

    if (!FPort && !FLost) {
      // Closed from an event handler while we waited (restart, exit): the
      // reply will not come; end quietly.
      FTimedOut = true;
      break;
    }
    if (FLost || clock.elapsed() > qint64(FResponseTime)) FTimedOut = true;

    if (!FTimedOut) {
      // Dispatching events needs short slices; otherwise sleep on the port
      // until bytes come or the response time is over.
      int sliceUs = kWaitSliceUs;
      if (!FAllowEvents) {
        const qint64 leftUs = (qint64(FResponseTime) + 1) * 1000 - clock.nsecsElapsed() / 1000;
        sliceUs = int(qBound(qint64(100), leftUs, qint64(1000000)));
      }
      if (FPort) {
        if (FPort->WaitReadable(sliceUs) == SerialDevice::Wait::HangUp) {
          drainInto(result);  // what came before the hang-up still counts
          if (FPort) closeLost();
        }
      } else {
        QThread::usleep(kWaitSliceUs);
      }
      if (FAllowEvents && QCoreApplication::instance()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!self) return {};
      }
      continue;
    }

    // Time-out.
    if (FAllowEvents) {
      Q_EMIT OnTimeout(this);
      if (!self) return {};
      if (!FPort && !FLost) break;  // the handler closed the port
    }
    if (!FShowErrors) break;
    // Behind a server the user needs to know which end went quiet.
    QString detail = FLossReason;
    if (!FPortUrl.isEmpty() && detail.isEmpty())
      detail = FPortUrl + (FLost ? QStringLiteral(": the server closed the connection.")
                                 : QStringLiteral(": connected, but no reply came within %1 ms.").arg(FResponseTime));
    const bool retry = ask(TPortQuestion::pqTimeout, QStringLiteral("Timeout waiting for response."), detail);
    if (!self) return {};
    if (!retry) break;
    FTimedOut = false;
    clock.restart();
    if (!FPort) {
      // The device went away: one quiet attempt to get it back (an adapter
      // plugged in again); otherwise the next look times out at once.
      const bool show = FShowErrors;
      FShowErrors = false;
      Open();
      FShowErrors = show;
      if (!FPort) FLost = true;
    }
  }
  FPortInUse = false;
  return result;
}

void TVMComPort::ReadRaw(QByteArray &buffer) {
  buffer.clear();
  if (FPortInUse) {
    refuseNestedRead();
    return;
  }
  if (!FPort) Open();
  if (!FPort) return;
  FPortInUse = true;
  const int n = FPort->BytesWaiting();
  if (n > 0) {
    buffer.resize(n);
    const int got = FPort->Read(buffer.data(), n);
    buffer.resize(qMax(got, 0));
    if (got < 0) {
      const int err = errno;
      if (SerialDevice::IsHardError(err)) closeLost();
      ask(TPortQuestion::pqNotice, QStringLiteral("Raw read error."));
    }
  }
  FPortInUse = false;
}

// --- Picker ---------------------------------------------------------------------------

bool TVMComPort::Pick() {
  QPointer<TVMComPort> self(this);
  const bool showErrors = FShowErrors;
  const int port = FPortNumber;

  const QList<int> ports = GetValidSerialPorts();
  if (ports.isEmpty() && FPortUrl.isEmpty()) {
    ask(TPortQuestion::pqNotice, QStringLiteral("No available ports."));
    return false;
  }

  // Offer only what can be opened now. The number is stored without
  // reopening the previous port; each Open closes the one before.
  QStringList openable;
  FShowErrors = false;
  const QString url = FPortUrl;
  FPortUrl.clear();
  for (int p : ports) {
    FPortNumber = p;
    if (Open()) openable << PortName(p);
  }
  FPortUrl = url;
  FPortNumber = port;
  // Only the address already named is tried; nothing else on the network is.
  if (!url.isEmpty() && Open()) openable << url;
  FShowErrors = showErrors;

  if (!FPick) return false;
  const TPortPick pick = FPick;
  const QString entry = pick(parent(), openable, PortLabel()).trimmed();
  if (!self || entry.isEmpty()) return false;
  if (vm::serial::IsAddress(entry.toStdString())) {
    FPortUrl = entry;  // a malformed one is reported when it is opened
    return true;
  }
  if (auto n = vm::serial::ParseComPortNumber(entry.toStdString())) {
    FPortNumber = *n;
    FPortUrl.clear();
    return true;
  }
  return false;
}
