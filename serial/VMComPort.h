#pragma once
// TVMComPort: the program's one serial port. Synchronous, text-oriented:
// write a string of bytes, then read until the reply terminator has arrived or
// the response time has passed. Everything runs on the user-interface thread
// (but the name lookup and connect of a server's address, on a thread of
// their own); while a reply or a connection is awaited the component can
// dispatch pending window events (AllowEvents), and a read started from such
// an event is refused (InUse).
//
// Ports are named "COM<n>" everywhere the user sees them. How n maps to a
// device of this machine is described in docs/serial.md (see also
// GetValidSerialPorts and DevicePath).
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "serial/core/Transport.h"

namespace vm::serial {
class PortDevice;
}

// Modem-line and flow-control scheme applied at open.
enum THandshake : std::uint8_t { hsNone, hsHardware, hsAssertAll };
// Parity applied at open (always 8 data bits, 1 stop bit).
enum TParity : std::uint8_t { parNone, parEven, parOdd };

// What the component asks its user. The component shows nothing itself: the
// owner of its window side installs the answers (SetUserAnswers) and shows
// the boxes.
struct TPortQuestion {
  enum TKind : std::uint8_t {
    pqOpenError,  // "Error opening COM<n>: " with the reason; Abort or Retry
    pqTimeout,    // "Timeout waiting for response."; Abort or Retry
    pqNotice      // a plain notice ("Port is in use -- operation aborted"); OK
  };
  TKind Kind = pqNotice;
  QString Text;
  QString Detail;  // the reason under the text (open errors)
};

class TVMComPort;
// Answers one question; true means Retry. `owner` is the component's owner
// (the box's parent when it is a widget), possibly null.
using TPortAsk = std::function<bool(QObject *owner, const TPortQuestion &question)>;
// The manual pick: the ports that can be opened now ("COM<n>") and the one
// to preselect (may be absent from the list). Returns the chosen entry, or an
// empty text when the user cancelled.
using TPortPick = std::function<QString(QObject *owner, const QStringList &ports, const QString &current)>;

class TVMComPort : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool AllowEvents READ AllowEvents WRITE setAllowEvents)
  Q_PROPERTY(int Baud READ Baud WRITE setBaud)
  Q_PROPERTY(QByteArray EndOfResponse READ EndOfResponse WRITE setEndOfResponse)
  Q_PROPERTY(int InCount READ InCount)
  Q_PROPERTY(bool State READ State)
  Q_PROPERTY(bool InUse READ InUse)
  Q_PROPERTY(quint32 ResponseTime READ ResponseTime WRITE setResponseTime)
  Q_PROPERTY(bool Opened READ Opened)
  Q_PROPERTY(int Port READ Port WRITE setPort)
  Q_PROPERTY(bool ShowErrors READ ShowErrors WRITE setShowErrors)
  Q_PROPERTY(bool TimedOut READ TimedOut)
  Q_PROPERTY(QString Version READ Version WRITE setVersion)

 public:
  // Nothing is opened here. Defaults: AllowEvents false, Baud 9600, hsNone,
  // parNone, no terminator, Port 1, ResponseTime 1000 ms, ShowErrors true.
  explicit TVMComPort(QObject *AOwner = nullptr);
  // Closes the port.
  ~TVMComPort() override;

  // --- Properties -----------------------------------------------------------
  bool AllowEvents() const { return FAllowEvents; }
  void setAllowEvents(bool v) { FAllowEvents = v; }

  // Writing a different value reopens an open port at once.
  int Baud() const { return FBaudRate; }
  void setBaud(int v);

  // The reply terminator as written; "#" escapes give byte codes ("#13#10"
  // is CR LF, "#$0D" also CR). Empty: replies have no terminator.
  QByteArray EndOfResponse() const { return FEndOfResponse; }
  void setEndOfResponse(const QByteArray &v);
  // The terminator as bytes, decoded from EndOfResponse.
  QByteArray EndOfResponseRaw() const { return FEndOfResponseRaw; }

  THandshake Handshaking() const { return FHandshake; }
  void setHandshaking(THandshake v);

  TParity Parity() const { return FParity; }
  void setParity(TParity v);

  // Bytes waiting in the receive queue; 0 when closed.
  int InCount() const;
  // True when the port's line settings can be read (an open serial device).
  bool State() const;
  // True while Read or ReadRaw runs, and while a connection to a server is
  // made with window events dispatched.
  bool InUse() const { return FPortInUse; }

  // Reply time-out in milliseconds; takes effect at the next read.
  quint32 ResponseTime() const { return FResponseTime; }
  void setResponseTime(quint32 v) { FResponseTime = v; }

  bool Opened() const;

  // Why the last Open failed: the system's error number (0 after success),
  // the device tried, and the process id of another program holding its
  // lock file (0 when none is known), and that lock file ("" when no lock
  // file refused it).
  int LastOpenError() const { return FLastOpenError; }
  QString LastOpenDevice() const { return FLastOpenDevice; }
  int LastLockOwner() const { return FLastLockOwner; }
  QString LastLockFile() const { return FLastLockFile; }

  // A port behind a serial-device server ("socket://HOST:PORT" or
  // "rfc2217://HOST:PORT"); empty: the local port Port. Writing a different
  // value reopens an open port; a malformed address fails at Open.
  QString PortUrl() const { return FPortUrl; }
  void setPortUrl(const QString &url);
  // What the user sees for the port: its address, or "COM<n>".
  QString PortLabel() const;
  // Takes a port's name as the user gives it: an address (see
  // vm::serial::TransportFor) is opened on a server, anything else names
  // the local "COM<n>" (an unreadable name: port 0, which opens nothing).
  // Open has the device of the port's transport made (serial/DeviceFactory).
  void setPortName(const QString &name);
  // What carries the port: the local port, or the server PortUrl names.
  vm::serial::Transport PortTransport() const;
  // The port is reached over the network (its replies take longer).
  bool Networked() const { return !FPortUrl.isEmpty(); }
  // Of the rates `all`, those a scan can try on this port: only its own
  // where the far line's speed cannot be set (socket://); and why, as a
  // sentence for the scan's report ("" when every rate is tried).
  QList<int> ScanRates(const QList<int> &all) const;
  QString ScanRatesNote() const;
  // Why the last Open of a network address failed, in words ("" otherwise).
  QString LastOpenReason() const { return FLastOpenReason; }
  // Why the port was last dropped because the far end broke the protocol (a
  // reply longer than any reply, a Telnet negotiation storm, a server that
  // takes nothing), with the port's label; "" when it was not. Kept until
  // the port opens again.
  QString LossReason() const { return FLossReason; }

  // The n of "COM<n>". Writing a different value reopens an open port;
  // writing while closed only stores it.
  int Port() const { return FPortNumber; }
  void setPort(int v);

  bool ShowErrors() const { return FShowErrors; }
  void setShowErrors(bool v) { FShowErrors = v; }

  // The last terminated read ended without its terminator.
  bool TimedOut() const { return FTimedOut; }

  // Always "2.0.2"; assignments are ignored.
  QString Version() const { return FVersion; }
  void setVersion(const QString &) {}

  // --- Methods --------------------------------------------------------------
  // Opens (or reopens) port Port with the current settings. On failure with
  // ShowErrors set, asks Abort/Retry. True when the port is open afterwards.
  // A connection to a server (PortUrl) that still lasts is kept, not made
  // again. Connecting looks the name up and connects off this thread, for
  // at most 3 s; with AllowEvents set, window events are dispatched
  // meanwhile (InUse is true then). After a failed attempt at an address
  // the next one is made no sooner than 1 s later, then 2, 4, 8 and at most
  // 10 s (a failure before then is told at once); a Retry of the user's,
  // or a success, starts over.
  bool Open();
  // Closes the port if open. Never fails.
  void Close();
  // Takes over the open device of `other` with its port number or address
  // (the device keeps this port's line settings); `other` is left closed.
  // Nothing changes when `other` is closed.
  void TakeDevice(TVMComPort &other);
  // The stable name of the USB adapter behind the last local port opened
  // here (see vm::serial::StableNameForTty), "" when it has none.
  QString StableName() const { return FStableName; }
  // The port number a stable name leads to now; 0 when it is gone.
  static int PortForStableName(const QString &name);
  // Discards everything waiting in both directions. Closed: nothing.
  void Flush();
  // Writes all bytes; opens a closed port on demand. True when every byte
  // was written.
  bool Write(const QByteArray &sData);
  bool WriteRaw(const void *bData, quint32 bSize);
  // Reads one reply: up to and including the terminator (and whatever came
  // with it), or what arrived before the time-out. With no terminator,
  // returns at once with whatever is waiting.
  QByteArray Read();
  // Replaces the contents of buffer with the bytes now waiting (never more
  // than that, so the buffer cannot overflow).
  void ReadRaw(QByteArray &buffer);
  // The manual pick: offers the ports that can be opened now (and the
  // current network address, when one is set and opens); the user may also
  // type an address. True when the user chose one; Port or PortUrl then
  // holds it (the port is not reopened).
  bool Pick();
  // The machine's serial port numbers, ascending, no zeros.
  QList<int> GetValidSerialPorts() const;

  // This port's answers to its questions and its pick. Without them nothing
  // is shown: questions are answered Abort, a pick is cancelled.
  void SetUserAnswers(TPortAsk ask, TPortPick pick);

  // "COM<n>".
  static QString PortName(int n);
  // The device opened for port n on this machine (empty when n maps to none).
  static QString DevicePath(int n);

 Q_SIGNALS:
  // Raised by Read on a time-out when AllowEvents is set, while InUse is
  // still true. Sender is always this component.
  void OnTimeout(TVMComPort *Sender);
  // The port was let go because the far end broke the protocol; `why` is
  // LossReason().
  void Dropped(const QString &why);

 private:
  bool ask(TPortQuestion::TKind kind, const QString &text, const QString &detail = {});
  bool openOnce(int *err, QString *device);
  bool openUrl(int *err);
  void dropped(const QString &why);
  void noteFailedAttempt();
  bool reportOpenError(int err, const QString &device);
  void reopenIfOpen();
  void reconfigure();
  void closeLost();
  void reopen();
  bool drainInto(QByteArray &result);
  void refuseNestedRead();

  bool FAllowEvents = false;
  int FBaudRate = 9600;
  THandshake FHandshake = hsNone;
  TParity FParity = parNone;
  QByteArray FEndOfResponse;
  QByteArray FEndOfResponseRaw;
  std::unique_ptr<vm::serial::PortDevice> FPort;  // null when closed
  bool FPortInUse = false;
  int FPortNumber = 1;
  QString FPortUrl;
  QString FLastOpenReason;
  QString FOpenUrl;     // the address the open device is connected to
  QString FLossReason;
  bool FConnecting = false;
  bool FCloseWhileConnecting = false;
  QString FRetryUrl;    // the address whose connection failed last
  qint64 FRetryAtMs = 0;  // not before then (steady clock, ms)
  int FRetryDelayMs = 0;
  int FRetryError = 0;
  QString FRetryReason;  // why it failed
  quint32 FResponseTime = 1000;
  bool FShowErrors = true;
  bool FTimedOut = false;
  QString FVersion = QStringLiteral("2.0.2");
  bool FLost = false;  // the device went away under an open port
  int FLastOpenError = 0;
  QString FLastOpenDevice;
  int FLastLockOwner = 0;
  QString FLastLockFile;
  QString FStableName;
  int FStablePort = 0;  // the port FStableName was looked up for
  TPortAsk FAsk;
  TPortPick FPick;
};
