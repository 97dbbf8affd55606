// The instrument link without a window: what it asks of its host.
#include <QtTest>

#include "link/InstrumentLink.h"
#include "serial/VMComPort.h"
#include "support/PtyResponder.h"

class LinkHostTest : public QObject {
  Q_OBJECT

  struct Host {
    // Flags the link reads through CommandsDisabled and ExitRequested; lost counts
    // CommunicationLost calls, and echo and log collect what the link reports.
    bool disabled = false, exiting = false;
    int lost = 0;
    QStringList echo, log;
    void install(TInstrumentLink &l) {
      l.Host.CommandsDisabled = [this] { return disabled; };
      l.Host.ExitRequested = [this] { return exiting; };
      l.Host.CommunicationLost = [this] { ++lost; };
      l.Host.Echo = [this](const QString &t, vm::EchoKind k) {
        // The colour word is chosen by kind, and section(' ', 1) keeps everything after the first
        // space-separated word of the echoed text.
        echo << (k == vm::EchoKind::Command ? "black " : "green ") + t.section(' ', 1);
      };
      l.Host.Log = [this](const QString &line) { log << line; };
    }
  };

 private Q_SLOTS:
  void exchangesReportToTheHost() {
    vmtest::PortDir dir;
    vmtest::PtyResponder inst;
    QVERIFY(dir.addPort(1, inst.slavePath()));
    inst.reply(":PULS1:DEL 1", "ok");
    inst.reply("*IDN?", "VM,5208,77,1.00-1.25");

    TInstrumentLink link;
    Host h;
    h.install(link);
    // Replies end at a carriage return, and each exchange waits up to 300 ms for its answer.
    link.ComPort()->setEndOfResponse("\r");
    link.ComPort()->setShowErrors(false);
    link.ComPort()->setResponseTime(300);
    QVERIFY(link.ComPort()->Open());

    QCOMPARE(link.SendCommand(":PULS1:DEL 1"), QString("ok"));
    QCOMPARE(h.echo, QStringList({"black :PULS1:DEL 1", "green ok"}));
    QCOMPARE(h.log.size(), 2);

    vm::InstrumentIdentity seen;
    link.Host.IdentityRead = [&](const vm::InstrumentIdentity &id) { seen = id; };
    link.ParseIDN();
    QCOMPARE(seen.ModelNumber, std::string("5208"));
    QCOMPARE(seen.SerialNumber, 77);

    h.disabled = true;  // filling controls: nothing goes out, one log line
    // Clearing the responder's record lets the final lines() check see only what reaches it from
    // here on.
    inst.clear();
    QVERIFY(link.SendCommand(":PULS1:DEL 1").isEmpty());
    // Five is two for the first exchange, two for the *IDN? exchange read by ParseIDN, and one for
    // the refused send.
    QCOMPARE(h.log.size(), 5);
    h.disabled = false;

    link.HandleCommTimeout();  // logged, then handed to the host
    QCOMPARE(h.lost, 1);
    QCOMPARE(h.log.size(), 6);

    h.exiting = true;  // ending: no exchange, no question
    QVERIFY(link.QueryText("*IDN").isEmpty());
    link.HandleCommTimeout();
    // Still one: a timeout while exiting is not handed to the host.
    QCOMPARE(h.lost, 1);
    // The wait gives any stray line time to reach the responder before the check that none came.
    QTest::qWait(50);
    QVERIFY(inst.lines().empty());
  }
};

QTEST_GUILESS_MAIN(LinkHostTest)
#include "test_link_host.moc"
