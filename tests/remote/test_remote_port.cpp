// The remote-control port itself: who it serves and what it passes on.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "remote/RemoteControl.h"
#include "instrument/Instrument.h"
#include "support/PtyPair.h"
#include "support/PtyResponder.h"

namespace {

int FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// The kernel's row for an IPv4 socket from `local` to `remote`, owned by `uid`.
std::string Row(quint16 localPort, quint16 remotePort, unsigned uid) {
  char row[200];
  const quint32 loopback = qToBigEndian<quint32>(0x7F000001);  // as the machine holds it
  std::snprintf(row, sizeof row,
                "   0: %08X:%04X %08X:%04X 01 00000000:00000000 00:00000000 00000000 %5u 0 4711\n",
                unsigned(loopback), unsigned(localPort), unsigned(loopback), unsigned(remotePort), uid);
  return row;
}

QByteArray ReadUntilClosed(QTcpSocket &s) {
  QByteArray got;
  for (int i = 0; i < 100 && s.state() != QAbstractSocket::UnconnectedState; ++i) {
    QTest::qWait(20);
    got += s.readAll();
  }
  return got + s.readAll();
}

}  // namespace

class TestRemotePort : public QObject {
  Q_OBJECT

 private slots:
  // Another account's process on the same machine: told, closed, nothing queued.
  void AnotherUsersClientIsRefused() {
    TInstrument instrument;
    const int port = FreePort();
    TRemoteControl rc(instrument, nullptr, port);
    QTemporaryDir tables;
    rc.SetSocketTablesDir(tables.path());
    QVERIFY(rc.Start());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(client.waitForConnected(3000));
    std::ofstream(QFile::encodeName(tables.filePath("tcp")).toStdString())
        << "  sl  local_address rem_address   st\n"
        << Row(client.localPort(), quint16(port), unsigned(::geteuid()) + 1);
    client.write(":SYST:SEC 73952\n*SAVC\n");
    QCOMPARE(ReadUntilClosed(client), QByteArray("ERR FORBIDDEN\n"));
    QCOMPARE(instrument.Tasks().PendingCount(), size_t(0));
    QCOMPARE(rc.ClientCount(), 0);
  }

  // A flood of strangers: past the second's refusals the rest wait in the
  // kernel's queue, then are refused in the next second.
  void RefusalsAreRateLimited() {
    TInstrument instrument;
    const int port = FreePort();
    TRemoteControl rc(instrument, nullptr, port);
    QTemporaryDir tables;  // no rows: nobody is known
    rc.SetSocketTablesDir(tables.path());
    QVERIFY(rc.Start());
    const int n = TRemoteControl::kRefusalsPerSecond + 5;
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < n; ++i) {
      flood.push_back(std::make_unique<QTcpSocket>());
      flood.back()->connectToHost(QHostAddress::LocalHost, quint16(port));
    }
    auto refused = [&] {
      int count = 0;
      for (auto &s : flood) count += s->bytesAvailable() > 0 || s->state() == QAbstractSocket::UnconnectedState;
      return count;
    };
    QTRY_VERIFY(refused() >= TRemoteControl::kRefusalsPerSecond);
    QCOMPARE(refused(), TRemoteControl::kRefusalsPerSecond);
    QTRY_COMPARE_WITH_TIMEOUT(refused(), n, 5000);
    for (auto &s : flood) QCOMPARE(ReadUntilClosed(*s), QByteArray("ERR FORBIDDEN\n"));
  }

  // The user's own script is served, one line per reply whatever the
  // instrument put in it; a browser's request is cut off before any of it
  // reaches the queue.
  void ScriptsAreServedBrowsersAreNot() {
    // An instrument whose reply carries a line break of its own (a CR would
    // end the reply at the port).
    vmtest::PortDir dir;
    vmtest::PtyResponder unit;
    unit.reply(":PULS1:CSO?", "T0\nSPOOFED");
    QVERIFY(dir.addPort(3, unit.slavePath()));
    TInstrument instrument;
    QVERIFY(!instrument.OpenNamedPort(QStringLiteral("COM3")));
    const int port = FreePort();
    TRemoteControl rc(instrument, nullptr, port);
    QVERIFY(rc.Start());
    QTcpSocket script;
    script.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(script.waitForConnected(3000));
    script.write(":PULS1:CSO?\n");
    QTRY_VERIFY(script.canReadLine());
    QCOMPARE(script.readAll(), QByteArray("T0\\x0ASPOOFED\n"));

    QTcpSocket browser;
    browser.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(browser.waitForConnected(3000));
    browser.write("POST / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                  "\r\nContent-Type: text/plain\r\n\r\n:PULS0:STAT ON\n");
    QCOMPARE(ReadUntilClosed(browser), QByteArray());
    QCOMPARE(browser.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(instrument.Tasks().PendingCount(), size_t(0));
    QTRY_COMPARE(rc.ClientCount(), 1);
  }
};

QTEST_MAIN(TestRemotePort)
#include "test_remote_port.moc"
