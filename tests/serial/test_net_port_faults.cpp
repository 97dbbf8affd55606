// Ports behind a server that misbehaves: every failure is told with the
// address and ends in bounded time. Servers are loopback sockets made here.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <thread>

#include "serial/VMComPort.h"

namespace {

// A socket bound to a free loopback port; listening or not.
struct LoopbackSocket {
  int fd = -1;
  int port = 0;
  explicit LoopbackSocket(bool listening) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return;
    if (listening && ::listen(fd, 4) != 0) return;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~LoopbackSocket() { ::close(fd); }
  // A client of this socket (connected once the system has taken it).
  int connectClient() const {
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    ::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a);
    return c;
  }
  bool connectionWaiting(int ms) const {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }
  QString url(const char *scheme) const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port); }
};

struct Asked {
  QList<TPortQuestion> list;
  void install(TVMComPort &port) {
    port.SetUserAnswers([this](QObject *, const TPortQuestion &q) { list << q; return false; }, {});
  }
};

// Opens `port` on `url`, its questions recorded in `asked`, and sends
// "*IDN?". False when either fails.
bool OpenAndAsk(TVMComPort &port, Asked &asked, const QString &url, int responseMs) {
  asked.install(port);
  port.setPortUrl(url);
  port.setEndOfResponse("#13");
  port.setResponseTime(quint32(responseMs));
  return port.Open() && port.Write("*IDN?\r");
}

}  // namespace

class NetPortFaultsTest : public QObject {
  Q_OBJECT

  // Open fails at once (well inside the 3 s connect limit) with one box that
  // names the address in its text and the reason in its details.
  void expectOpenError(const QString &url, const QString &reason) {
    TVMComPort port;
    Asked asked;
    asked.install(port);
    port.setPortUrl(url);
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(!port.Open(), qPrintable(url));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(url));
    QCOMPARE(asked.list.size(), 1);
    QCOMPARE(asked.list[0].Kind, TPortQuestion::pqOpenError);
    QCOMPARE(asked.list[0].Text, QStringLiteral("Error opening %1: ").arg(url));
    QVERIFY2(asked.list[0].Detail.startsWith(url + ": "), qPrintable(asked.list[0].Detail));
    QVERIFY2(asked.list[0].Detail.contains(reason), qPrintable(asked.list[0].Detail));
  }

 private Q_SLOTS:
  void refusedMalformedAndUnknownFailAtOpen() {
    LoopbackSocket closed(false);  // bound, so no one else listens there
    QVERIFY(closed.port > 0);
    expectOpenError(closed.url("socket"), "connection refused");
    expectOpenError(closed.url("rfc2217"), "connection refused");
    expectOpenError("rfc2217://host", "no port number");
    expectOpenError("socket://:99", "no host name");
    expectOpenError("socket://h:0", "from 1 to 65535");
    expectOpenError("tcp://x:1", "must begin with socket:// or rfc2217://");
    expectOpenError("socket://no-such-host.invalid:5000", "no-such-host.invalid not found");
  }

  void silentServerTimesOutWithTheReplyTimeout() {
    // Listening but never accepting: the system completes the connection.
    LoopbackSocket server(true);
    for (const char *scheme : {"socket", "rfc2217"}) {
      TVMComPort port;
      Asked asked;
      QVERIFY(OpenAndAsk(port, asked, server.url(scheme), 300));
      QElapsedTimer clock;
      clock.start();
      QVERIFY(port.Read().isEmpty());
      QVERIFY(clock.elapsed() >= 300 && clock.elapsed() < 5000);
      QVERIFY(port.TimedOut());
      QCOMPARE(asked.list.size(), 1);
      QCOMPARE(asked.list[0].Kind, TPortQuestion::pqTimeout);
      QCOMPARE(asked.list[0].Text, QString("Timeout waiting for response."));
      QCOMPARE(asked.list[0].Detail, server.url(scheme) + ": connected, but no reply came within 300 ms.");
    }
  }

  void serverClosingMidReplyIsToldAndDoesNotWait() {
    LoopbackSocket server(true);
    for (const char *scheme : {"socket", "rfc2217"}) {
      // Reads the command, sends half a reply without its CR, hangs up.
      std::thread peer([&server] {
        const int c = ::accept(server.fd, nullptr, nullptr);
        if (c < 0) return;
        char buf[256];
        for (int got = 0; got < 256;) {
          const ssize_t r = ::recv(c, buf, sizeof buf, 0);
          if (r <= 0 || memchr(buf, '\r', size_t(r))) break;
          got += int(r);
        }
        ::send(c, "12.5", 4, MSG_NOSIGNAL);
        ::close(c);
      });
      TVMComPort port;
      Asked asked;
      QVERIFY(OpenAndAsk(port, asked, server.url(scheme), 3000));
      QElapsedTimer clock;
      clock.start();
      const QByteArray got = port.Read();
      peer.join();
      QVERIFY2(clock.elapsed() < 2000, "the hang-up ends the wait");
      QCOMPARE(got, QByteArray("12.5"));
      QVERIFY(port.TimedOut());
      QCOMPARE(asked.list.size(), 1);
      QCOMPARE(asked.list[0].Kind, TPortQuestion::pqTimeout);
      QCOMPARE(asked.list[0].Detail, server.url(scheme) + ": the server closed the connection.");
    }
  }

  // A server that floods bytes without a CR (socket://), and one that
  // repeats Telnet option requests (rfc2217://): each is dropped as soon as
  // it has broken the protocol, not waited out, and the reason is told with
  // the address; a request refused once is not answered again.
  void hostileServersAreDroppedAndSaySo() {
    LoopbackSocket server(true);
    const std::string storm("\xff\xfd\x18\xff\xfb\x1f", 6);  // DO 24, WILL 31
    struct Case {
      const char *scheme;
      std::string burst;
      const char *reason;
    };
    for (const Case &c : {Case{"socket", std::string(8192, 'A'), "more than 65536 bytes came without the reply's end"},
                          Case{"rfc2217", [&] { std::string b; for (int i = 0; i < 500; ++i) b += storm; return b; }(),
                               "the server kept negotiating Telnet options"}}) {
      std::atomic<bool> stop{false};
      std::string heard;
      std::thread peer([&] {
        const int conn = ::accept(server.fd, nullptr, nullptr);
        char buf[4096];
        auto hear = [&] {
          for (ssize_t r; (r = ::recv(conn, buf, sizeof buf, MSG_DONTWAIT)) > 0;) heard.append(buf, size_t(r));
        };
        // A few requests first, to be answered; then the storm.
        ::send(conn, c.burst.data(), 60, MSG_NOSIGNAL);
        pollfd p{conn, POLLIN, 0};
        const std::string wont24("\xff\xfc\x18", 3);
        for (int i = 0; i < 40 && heard.find(wont24) == std::string::npos && ::poll(&p, 1, 50) >= 0; ++i) hear();
        while (!stop) {
          if (::send(conn, c.burst.data(), c.burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) break;
          hear();
        }
        ::close(conn);
      });
      TVMComPort port;
      Asked asked;
      QSignalSpy dropped(&port, &TVMComPort::Dropped);
      const QString url = server.url(c.scheme);
      QVERIFY(OpenAndAsk(port, asked, url, 10000));
      QElapsedTimer clock;
      clock.start();
      QVERIFY(port.Read().isEmpty());
      QVERIFY2(clock.elapsed() < 5000, "dropped, not waited out");
      stop = true;
      peer.join();
      QVERIFY(!port.Opened());
      QCOMPARE(dropped.count(), 1);
      const QString why = port.LossReason();
      QVERIFY2(why.startsWith(url + ": protocol error: ") && why.contains(c.reason) &&
                   why.endsWith("; the connection was dropped."),
               qPrintable(why));
      QCOMPARE(asked.list.size(), 1);
      QCOMPARE(asked.list[0].Detail, why);
      if (QLatin1String(c.scheme) == "rfc2217") {
        auto count = [&heard](const char *seq) {
          size_t n = 0;
          for (size_t at = 0; (at = heard.find(std::string(seq, 3), at)) != std::string::npos; ++at) ++n;
          return n;
        };
        QCOMPARE(count("\xff\xfc\x18"), size_t(1));  // WONT 24, once
        QCOMPARE(count("\xff\xfe\x1f"), size_t(1));  // DONT 31, once
      }
    }
  }

  // The status poll opens the port every second: a connection that lasts is
  // kept; one the server let go is made again; after a refused attempt the
  // next is made no sooner than the back-off allows (a failure is told at
  // once meanwhile), unless the user asks for it with Retry.
  void aLastingConnectionIsKeptAndAFailedOneBackedOff() {
    LoopbackSocket server(true);
    TVMComPort port;
    port.setShowErrors(false);
    port.setPortUrl(server.url("socket"));
    QVERIFY(port.Open());
    const int first = ::accept(server.fd, nullptr, nullptr);
    QVERIFY(port.Open());
    QVERIFY(port.Open());
    QVERIFY(!server.connectionWaiting(100));
    ::close(first);
    QVERIFY(port.Open());
    QVERIFY(server.connectionWaiting(1000));
    ::close(::accept(server.fd, nullptr, nullptr));

    LoopbackSocket closed(false);
    Asked asked;
    asked.install(port);
    port.setShowErrors(true);
    port.setPortUrl(closed.url("socket"));  // reopens the open port
    QVERIFY(!port.Opened());
    QCOMPARE(asked.list.size(), 1);
    QVERIFY2(asked.list[0].Detail.endsWith("connection refused (no server listens on that port)"),
             qPrintable(asked.list[0].Detail));
    port.setShowErrors(false);
    QVERIFY(!port.Open());
    QVERIFY2(port.LastOpenReason().endsWith("(the next attempt in 1 s)"), qPrintable(port.LastOpenReason()));
    // Retry makes the attempt at once.
    int answers = 0;
    port.SetUserAnswers([&](QObject *, const TPortQuestion &q) {
      asked.list << q;
      return ++answers == 1;
    }, {});
    port.setShowErrors(true);
    QVERIFY(!port.Open());
    QCOMPARE(asked.list.size(), 3);
    QVERIFY2(asked.list[1].Detail.endsWith("(the next attempt in 1 s)"), qPrintable(asked.list[1].Detail));
    QVERIFY2(asked.list[2].Detail.endsWith("connection refused (no server listens on that port)"),
             qPrintable(asked.list[2].Detail));
  }

  // A server that takes no connection (its queue full) holds the connect
  // for the whole limit: window events go on meanwhile, the port in use.
  void windowEventsRunWhileAServerIsSilent() {
    LoopbackSocket server(false);
    QVERIFY(::listen(server.fd, 0) == 0);
    const int filler = server.connectClient();  // the one place in the queue
    TVMComPort port;
    port.setShowErrors(false);
    port.setAllowEvents(true);
    port.setPortUrl(server.url("rfc2217"));
    bool ranInUse = false;
    QTimer::singleShot(100, &port, [&] { ranInUse = port.InUse(); });
    QVERIFY(!port.Open());
    ::close(filler);
    QVERIFY(ranInUse);
    QVERIFY(!port.InUse());
    QVERIFY2(port.LastOpenReason() == "no answer from the server within 3 s", qPrintable(port.LastOpenReason()));
  }
};

QTEST_GUILESS_MAIN(NetPortFaultsTest)
#include "test_net_port_faults.moc"
