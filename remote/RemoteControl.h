#pragma once
// The remote-control port: a TCP listener on the loopback interface only
// (127.0.0.1 and ::1) through which scripts drive the instrument the panel is
// attached to. Every client line goes through the instrument's command queue,
// in order with the user's edits; the instrument's reply goes back to the
// client that sent it, followed by LF.
//
// Each client has at most one line in the queue at a time, so its replies
// come back in its own order and a fast client cannot flood the queue; what it
// sends meanwhile is held (bounded, see remote/core/RemoteLines.h) and then
// left unread in the socket, which throttles it.
//
// Only the user running the panel is served: a connection from another
// account's process gets "ERR FORBIDDEN" and is closed. Past
// kRefusalsPerSecond refusals the port stops accepting for the rest of that
// second: a flood of strangers' connections waits in the kernel's queue
// instead of taking the window's thread. A client that sends
// what a browser sends (an HTTP request, header lines) is closed at once;
// none of it reaches the instrument. See remote/core/RemoteGuards.h.
//
// The panel follows the script: a set command of the program's own settings
// vocabulary that the instrument took updates the one setting it names, at
// once (TInstrument::FollowScriptLine). Any other command the
// instrument took ("*RCL", "*RST", a "*CFG" block, a command the program does
// not know, a value a control would refuse) can change more than the panel
// can tell, so once the client's commands pause for kFollowPauseMs the window
// re-reads the whole configuration through the instrument's Refresh request.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "remote/core/RemoteLines.h"

class QAction;
class QTcpServer;
class QTcpSocket;
class QTimer;
class QMenu;
class TInstrument;

class TRemoteControl : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFollowPauseMs = 200;
  static constexpr int kWaitRetryMs = 20;    // lines waiting for the panel
  static constexpr int kMaxClients = 16;
  static constexpr int kRefusalsPerSecond = 20;
  static constexpr qint64 kSocketBufferBytes = 16 * 1024;
  // A client that does not read its replies gets no more lines answered
  // once this much is waiting to go out to it.
  static constexpr qint64 kMaxUnsentBytes = 16 * 1024;

  // Serves `instrument` (which outlives it); its indicator goes into `tools`
  // (the main window's Tools menu) when there is one.
  TRemoteControl(TInstrument &instrument, QMenu *tools, int port, QObject *parent = nullptr);
  ~TRemoteControl() override;

  // Opens the listeners. False when the port cannot be had (in use); the
  // reason is in ErrorText() and the panel runs on without remote control.
  bool Start();
  bool Listening() const { return FListening; }
  int Port() const { return FPort; }
  int ClientCount() const { return int(FClients.size()); }
  QString ErrorText() const { return FError; }
  // Text of the Tools menu item, e.g. "Remote Control: port 5025, 1 client".
  QString MenuText() const;
  // Owners are asked of the kernel, socket by socket; set, the socket tables
  // of `dir` are read instead (tests point it at tables of their own).
  void SetSocketTablesDir(const QString &dir) { FSocketTablesDir = dir.toStdString(); }

 private:
  struct Client {
    QPointer<QTcpSocket> Socket;
    vm::remote::ClientLines Lines;
    uint64_t InFlight = 0;  // ticket of the line in the queue, 0 if none
  };
  struct Ticket {
    QTcpSocket *Socket = nullptr;  // nullptr once the client has gone
    bool Query = false;
    QString Line;
  };

  void AcceptClients(QTcpServer *server);
  // Tells a stranger no and closes; false once this second's refusals are
  // used up (accepting is then paused until the second ends).
  bool Refuse(QTcpSocket *socket);
  void ResumeAccepting();
  // Whether the peer of `socket` runs as the user running this program.
  bool PeerIsUser(QTcpSocket *socket) const;
  // A client that sent what a browser sends: closed, nothing more of it read.
  void CloseForeign(QTcpSocket *socket);
  void ReadClient(Client &c);
  void DropClient(QTcpSocket *socket);
  // Hands waiting lines to the panel, one per client.
  void Pump();
  void Reply(uint64_t ticket, const QString &reply);
  void Write(Client &c, const QByteArray &text);
  void FollowScript();
  void UpdateMenu();
  Client *ClientOf(QTcpSocket *socket);

  TInstrument &FInstrument;
  QPointer<QMenu> FTools;
  int FPort;
  std::string FSocketTablesDir;  // "": ask the kernel
  bool FListening = false;
  QString FError;
  std::vector<QTcpServer *> FServers;
  std::vector<std::unique_ptr<Client>> FClients;
  std::map<uint64_t, Ticket> FTickets;
  uint64_t FNextTicket = 1;
  QTimer *FPumpTimer = nullptr;
  QTimer *FFollowTimer = nullptr;
  QTimer *FResumeTimer = nullptr;
  qint64 FRefusalWindowMs = -1;  // when this second of refusals began (FClock)
  int FRefusals = 0;
  QElapsedTimer FClock;
  QPointer<QAction> FMenuItem;
};
