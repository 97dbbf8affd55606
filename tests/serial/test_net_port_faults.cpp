// Ports behind a server that misbehaves: every failure is told with the
// address and ends in bounded time. Servers are loopback sockets made here.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QtTest>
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
  QString url(const char *scheme) const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port); }
};

struct Asked {
  QList<TPortQuestion> list;
  void install(TVMComPort &port) {
    port.SetUserAnswers([this](QObject *, const TPortQuestion &q) { list << q; return false; }, {});
  }
};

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
      asked.install(port);
      port.setPortUrl(server.url(scheme));
      port.setEndOfResponse("#13");
      port.setResponseTime(300);
      QVERIFY(port.Open());
      QVERIFY(port.Write("*IDN?\r"));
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
      asked.install(port);
      port.setPortUrl(server.url(scheme));
      port.setEndOfResponse("#13");
      port.setResponseTime(3000);
      QVERIFY(port.Open());
      QVERIFY(port.Write("*IDN?\r"));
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
};

QTEST_GUILESS_MAIN(NetPortFaultsTest)
#include "test_net_port_faults.moc"
