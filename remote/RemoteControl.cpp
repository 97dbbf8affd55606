/*
 * Serves loopback TCP clients. It checks each connection's owning user, splits the client's bytes
 * into lines, and hands each client's lines to the instrument one at a time. Each handed line gets
 * a ticket in FTickets, and Reply uses it to route the answer back to the right socket. Pump
 * drives the flow; it runs on new data, on written bytes, after every reply, and on FPumpTimer
 * while the instrument asks to wait. FFollowTimer schedules a full refresh after commands the
 * panel cannot follow, and FResumeTimer ends a pause in accepting once too many strangers were
 * refused.
 */
#include "remote/RemoteControl.h"

#include <QAction>
#include <QMenu>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

#include <cstring>

#include "base/core/Printable.h"
#include "remote/core/RemoteGuards.h"
#include "instrument/Instrument.h"

namespace {

vm::remote::Endpoint EndpointOf(const QHostAddress &address, quint16 port) {
  vm::remote::Endpoint e;
  e.port = port;
  bool v4 = false;
  const quint32 a4 = address.toIPv4Address(&v4);
  // toIPv4Address also succeeds for IPv4-mapped IPv6 addresses; the protocol check keeps those as
  // 16-byte v6 endpoints.
  if (v4 && address.protocol() == QAbstractSocket::IPv4Protocol) {
    const uint8_t bytes[4] = {uint8_t(a4 >> 24), uint8_t(a4 >> 16), uint8_t(a4 >> 8), uint8_t(a4)};
    std::memcpy(e.address.data(), bytes, 4);
  } else {
    e.v6 = true;
    const Q_IPV6ADDR a6 = address.toIPv6Address();
    std::memcpy(e.address.data(), a6.c, 16);
  }
  return e;
}

}  // namespace

TRemoteControl::TRemoteControl(TInstrument &instrument, QMenu *tools, int port,
                               QObject *parent)
    : QObject(parent), FInstrument(instrument), FTools(tools), FPort(port) {
  FPumpTimer = new QTimer(this);
  FPumpTimer->setSingleShot(true);
  FPumpTimer->setInterval(kWaitRetryMs);
  connect(FPumpTimer, &QTimer::timeout, this, &TRemoteControl::Pump);
  FFollowTimer = new QTimer(this);
  FFollowTimer->setSingleShot(true);
  FFollowTimer->setInterval(kFollowPauseMs);
  connect(FFollowTimer, &QTimer::timeout, this, &TRemoteControl::FollowScript);
  FResumeTimer = new QTimer(this);
  FResumeTimer->setSingleShot(true);
  connect(FResumeTimer, &QTimer::timeout, this, &TRemoteControl::ResumeAccepting);
  FClock.start();
  // Replies arrive by ticket through this signal.
  connect(&FInstrument, &TInstrument::RemoteLineAnswered, this, &TRemoteControl::Reply);
}

TRemoteControl::~TRemoteControl() {
  // QPointer is null for sockets already deleted.
  for (auto &c : FClients)
    if (c->Socket) c->Socket->abort();
}

bool TRemoteControl::Start() {
  auto *v4 = new QTcpServer(this);
  if (!v4->listen(QHostAddress::LocalHost, quint16(FPort))) {
    FError = v4->serverError() == QAbstractSocket::AddressInUseError
                 ? QStringLiteral("Remote control: port %1 is already in use; the panel runs "
                                  "without remote control.")
                       .arg(FPort)
                 : QStringLiteral("Remote control: cannot listen on port %1 (%2); the panel "
                                  "runs without remote control.")
                       .arg(FPort)
                       .arg(v4->errorString());
    delete v4;
    UpdateMenu();
    return false;
  }
  FServers.push_back(v4);
  // ::1 as well where the machine has IPv6; a machine without it still has
  // the IPv4 loopback, but a port taken on ::1 is as good as taken.
  auto *v6 = new QTcpServer(this);
  // Failure for any reason other than "in use" (no IPv6 on the machine) still leaves the IPv4
  // listener serving.
  if (v6->listen(QHostAddress::LocalHostIPv6, quint16(FPort))) {
    FServers.push_back(v6);
  } else {
    const bool taken = v6->serverError() == QAbstractSocket::AddressInUseError;
    delete v6;
    if (taken) {
      // The IPv4 listener that was already open is closed too, so the port is used on both
      // loopbacks or not at all.
      for (QTcpServer *s : FServers) delete s;
      FServers.clear();
      FError = QStringLiteral("Remote control: port %1 is already in use; the panel runs "
                              "without remote control.")
                   .arg(FPort);
      UpdateMenu();
      return false;
    }
  }
  for (QTcpServer *s : FServers)
    connect(s, &QTcpServer::newConnection, this, [this, s] { AcceptClients(s); });
  FListening = true;
  UpdateMenu();
  return true;
}

QString TRemoteControl::MenuText() const {
  if (!FListening) return QStringLiteral("Remote Control: port %1 unavailable").arg(FPort);
  const int n = ClientCount();
  return QStringLiteral("Remote Control: port %1, %2 client%3")
      .arg(FPort)
      .arg(n)
      .arg(n == 1 ? QString() : QStringLiteral("s"));
}

void TRemoteControl::UpdateMenu() {
  // Created once, and only when a Tools menu was given and still exists.
  if (!FMenuItem && FTools) {
    FMenuItem = new QAction(FTools);
    FMenuItem->setObjectName(QStringLiteral("RemoteControlMenu"));
    FMenuItem->setCheckable(true);
    FTools->addAction(FMenuItem);
    // An indicator: choosing it changes nothing.
    connect(FMenuItem, &QAction::triggered, this,
            [this] { FMenuItem->setChecked(FListening); });
  }
  if (!FMenuItem) return;
  FMenuItem->setText(MenuText());
  FMenuItem->setChecked(FListening);
}

TRemoteControl::Client *TRemoteControl::ClientOf(QTcpSocket *socket) {
  for (auto &c : FClients)
    if (c->Socket == socket) return c.get();
  return nullptr;
}

bool TRemoteControl::PeerIsUser(QTcpSocket *socket) const {
  const auto peer = EndpointOf(socket->peerAddress(), socket->peerPort());
  const auto self = EndpointOf(socket->localAddress(), socket->localPort());
  bool known = false;
  // The netlink lookup is skipped when a tables directory is set, so tests read only their own
  // tables.
  auto owner = FSocketTablesDir.empty() ? vm::remote::KernelPeerOwner(peer, self, &known) : std::nullopt;
  // Falls back to the text tables when the kernel gave no definite answer.
  if (!known) owner = vm::remote::PeerOwner(FSocketTablesDir.empty() ? "/proc/net" : FSocketTablesDir, peer, self);
  // An owner that cannot be found counts as a stranger.
  return owner && *owner == uint32_t(::geteuid());
}

bool TRemoteControl::Refuse(QTcpSocket *socket) {
  socket->write(vm::remote::kForbiddenReply.data(), qint64(vm::remote::kForbiddenReply.size()));
  socket->write("\n");
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  socket->disconnectFromHost();
  const qint64 now = FClock.elapsed();
  // The window opens at the first refusal and lasts 1000 ms from it; a window more than a second
  // old starts over.
  if (FRefusalWindowMs < 0 || now - FRefusalWindowMs >= 1000) {
    FRefusalWindowMs = now;
    FRefusals = 0;
  }
  // Example: the 20th refusal in a window that began at 5000 ms, arriving at 5300 ms, pauses both
  // servers for 700 ms.
  if (++FRefusals < kRefusalsPerSecond) return true;
  for (QTcpServer *s : FServers) s->pauseAccepting();
  FResumeTimer->start(int(std::max<qint64>(1, FRefusalWindowMs + 1000 - now)));
  return false;
}

void TRemoteControl::ResumeAccepting() {
  for (QTcpServer *s : FServers) s->resumeAccepting();
  // Connections taken before the pause are still waiting in the servers.
  for (QTcpServer *s : FServers) AcceptClients(s);
}

void TRemoteControl::AcceptClients(QTcpServer *server) {
  // While paused, connections stay pending in the servers until ResumeAccepting takes them.
  if (FResumeTimer->isActive()) return;
  while (QTcpSocket *socket = server->nextPendingConnection()) {
    if (!PeerIsUser(socket)) {
      // Stops at once, leaving the remaining connections pending.
      if (!Refuse(socket)) break;
      continue;
    }
    if (int(FClients.size()) >= kMaxClients) {
      socket->write("ERR BUSY\n");
      socket->disconnectFromHost();
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      continue;
    }
    // Bounds Qt's buffer so that unread data waits in the kernel and slows the sender.
    socket->setReadBufferSize(kSocketBufferBytes);
    auto client = std::make_unique<Client>();
    client->Socket = socket;
    FClients.push_back(std::move(client));
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
      if (Client *c = ClientOf(socket)) {
        ReadClient(*c);
        // Pump is skipped: the client and its socket are gone.
        if (c->Lines.Foreign()) return CloseForeign(socket);
      }
      Pump();
    });
    // Resumes a client that Pump skipped for having too much unsent data.
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { Pump(); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { DropClient(socket); });
  }
  UpdateMenu();
}

void TRemoteControl::ReadClient(Client &c) {
  if (!c.Socket) return;
  char buffer[4096];
  // Room limits the read, so held lines stay bounded and the rest waits in the socket.
  while (c.Lines.Room() > 0 && c.Socket->bytesAvailable() > 0) {
    const qint64 want = std::min<qint64>(qint64(sizeof buffer), qint64(c.Lines.Room()));
    const qint64 got = c.Socket->read(buffer, want);
    if (got <= 0) break;
    c.Lines.Feed(std::string_view(buffer, size_t(got)));
  }
}

void TRemoteControl::CloseForeign(QTcpSocket *socket) {
  // Not through the disconnected signal: the client is dropped here, once.
  socket->disconnect(this);
  // abort drops any unsent data at once, unlike disconnectFromHost.
  socket->abort();
  DropClient(socket);
}

void TRemoteControl::DropClient(QTcpSocket *socket) {
  // Its line in the queue, if any, still goes out; the reply is dropped.
  for (auto &[ticket, t] : FTickets)
    if (t.Socket == socket) t.Socket = nullptr;
  for (auto it = FClients.begin(); it != FClients.end(); ++it) {
    if ((*it)->Socket == socket) {
      FClients.erase(it);
      break;
    }
  }
  // Deferred, as this may run inside the socket's own disconnected signal.
  socket->deleteLater();
  UpdateMenu();
}

void TRemoteControl::Write(Client &c, const QByteArray &text) {
  if (c.Socket && c.Socket->state() == QAbstractSocket::ConnectedState) c.Socket->write(text + '\n');
}

void TRemoteControl::Pump() {
  bool waiting = false;
  std::vector<QTcpSocket *> foreign;
  for (auto &owned : FClients) {
    Client &c = *owned;
    // No new line goes to this client until its backlog drains.
    if (c.Socket && c.Socket->bytesToWrite() > kMaxUnsentBytes) continue;  // resumed by bytesWritten
    // InFlight limits each client to one queued line, so its replies come back in its own order.
    while (!c.InFlight && c.Lines.HasLine()) {
      const vm::Verdict verdict = FInstrument.MayStart(vm::Work::RemoteLine);
      // Only Wait schedules a retry; any other verdict leaves the lines held until something else
      // calls Pump.
      if (verdict != vm::Verdict::Run) {
        if (verdict == vm::Verdict::Wait) waiting = true;
        break;
      }
      vm::remote::Line line = c.Lines.TakeLine();
      // Such lines are refused directly and never take a ticket, so the loop moves straight to the
      // next line.
      if (line.kind == vm::remote::LineKind::TooLong ||
          line.kind == vm::remote::LineKind::BadCharacters) {
        Write(c, QByteArray(vm::remote::RefusalReply(line.kind).data(),
                            qsizetype(vm::remote::RefusalReply(line.kind).size())));
        continue;
      }
      // Starts at 1, because an InFlight of 0 means no line is queued.
      const uint64_t ticket = FNextTicket++;
      FTickets[ticket] = Ticket{c.Socket.data(), line.kind == vm::remote::LineKind::Query,
                                QString::fromStdString(line.text)};
      c.InFlight = ticket;
      FInstrument.QueueRemoteLine(QString::fromStdString(line.text), ticket);
    }
    // Lines were taken: read on from what the socket holds.
    ReadClient(c);
    // Closed only after the loop, because CloseForeign erases from FClients while the loop still
    // walks it.
    if (c.Lines.Foreign() && c.Socket) foreign.push_back(c.Socket.data());
    if (!c.InFlight && c.Lines.HasLine()) waiting = true;
  }
  for (QTcpSocket *socket : foreign) CloseForeign(socket);
  // The timer is single-shot, so a retry is pending at most once, kWaitRetryMs later.
  if (waiting && !FPumpTimer->isActive()) FPumpTimer->start();
}

void TRemoteControl::Reply(uint64_t ticket, const QString &reply) {
  const auto it = FTickets.find(ticket);
  // A ticket is answered once; a repeated or unknown ticket is ignored.
  if (it == FTickets.end()) return;
  // Copied, because the map entry is erased next.
  const Ticket t = it->second;
  FTickets.erase(it);
  // One reply, one line: a CR or LF inside it would hand the script's next
  // question this one's rest.
  const QByteArray text =
      reply.isEmpty() ? QByteArray(vm::remote::kNoReply.data(), qsizetype(vm::remote::kNoReply.size()))
                      : QByteArray::fromStdString(vm::Printable(reply.toLatin1().toStdString()));
  // A command the instrument took: a setting the program knows is followed
  // at once; anything else is read back once the client pauses.
  if (!t.Query && !reply.isEmpty() && !reply.startsWith(QStringLiteral("ERR")) &&
      !FInstrument.FollowScriptLine(t.Line))
    FFollowTimer->start();
  // A null Socket means the client left; its reply is then dropped.
  if (Client *c = t.Socket ? ClientOf(t.Socket) : nullptr) {
    Write(*c, text);
    // Frees the client for its next line.
    c->InFlight = 0;
  }
  // Called from inside the task timer's run: the next lines join the queue
  // and go out in this same run. Deferred, so the reply is on its way first.
  QTimer::singleShot(0, this, &TRemoteControl::Pump);
}

void TRemoteControl::FollowScript() {
  // The refresh waits for the same turn a remote line would need: Wait retries after another
  // kFollowPauseMs, and any other verdict drops the refresh.
  switch (FInstrument.MayStart(vm::Work::RemoteLine)) {
    case vm::Verdict::Run:
      FInstrument.RequestRefresh();
      return;
    case vm::Verdict::Wait:
      FFollowTimer->start();
      return;
    default:
      return;
  }
}
