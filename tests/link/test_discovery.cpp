// Finding the instrument: the scan over ports and rates, the identity, and
// the start-up choice (scan, manual pick, demonstration mode).
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <QApplication>
#include <QComboBox>

#include "ui/Restart.h"
#include "forms/PickPort.h"
#include "serial/core/PortLock.h"
#include "link/LinkTestUtil.h"

using namespace vmtest;

namespace {

// This is the identity reply of the pty instruments. The first test's checks show how it splits:
// company, model, serial, then firmware and FPGA versions on either side of the hyphen.
const std::string kIdn = "VM,5204,1234,1.00-1.25";

// These options skip FormCreate, so a test starts discovery itself; logging stays off unless asked
// for.
TMainForm::StartOptions Plain(bool log = false) {
  TMainForm::StartOptions o;
  o.RunFormCreate = false;
  o.Switches.log = log;
  return o;
}

// Picks the scan's progress lines out of the communication log, trimmed of line ends, in log
// order.
QStringList TryingLines(const QByteArray &log) {
  QStringList out;
  for (const QByteArray &l : log.split('\n'))
    if (l.startsWith("Trying on port: ")) out << QString::fromLatin1(l.trimmed());
  return out;
}

// Gives one expected progress line per rate for one port, in the order given.
QStringList Trying(int port, std::initializer_list<int> rates) {
  QStringList out;
  for (int r : rates) out << QString("Trying on port: %1, baud:%2").arg(port).arg(r);
  return out;
}

}  // namespace

class DiscoveryTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Silent port 3 is scanned before port 7, although 7 was added first. Each port tries rates from
  // 115200 downward, and the scan stops at the first rate that answers.
  void silentPortThenInstrumentAtOnly9600() {
    PortDir dir;
    PtyResponder silent, inst;
    inst.reply("*IDN?", kIdn);
    inst.onlyAtBaud(9600);
    QVERIFY(dir.addPort(7, inst.slavePath()));
    QVERIFY(dir.addPort(3, silent.slavePath()));
    ScratchCwd cwd;
    TMainForm f(Plain());
    TInstrumentLink &link = f.Instrument.Link();
    // Plain() left logging off, so this toggle turns it on and the scan writes to the scratch
    // directory's log.
    f.ToggleLoggingState();
    auto *term = qobject_cast<QTextEdit *>(f.ResponseList);
    // A successful find must clear this old terminal text.
    term->setPlainText("old text");

    QVERIFY(link.FindInstrument());
    QCOMPARE(f.Instrument.ComPort()->Port(), 7);
    QCOMPARE(f.Instrument.ComPort()->Baud(), 9600);
    QVERIFY(f.Instrument.ComPort()->Opened());
    // After a find the port keeps the short 25 ms reply wait, with error boxes off.
    QCOMPARE(f.Instrument.ComPort()->ResponseTime(), 25u);
    QVERIFY(!f.Instrument.ComPort()->ShowErrors());
    QCOMPARE(f.Instrument.CompanyBadge(), QString("VM"));
    QCOMPARE(f.Instrument.ModelNumber(), QString("5204"));
    QCOMPARE(f.Instrument.SerialNumber(), 1234);
    QCOMPARE(f.Instrument.FirmwareVersion(), QString("1.00"));
    QCOMPARE(f.Instrument.FpgaVersion(), QString("1.25"));
    QVERIFY(term->toPlainText().isEmpty());

    // Port 3 tries all six rates; port 7 stops at 9600, its fifth.
    QStringList expected = Trying(3, {115200, 57600, 38400, 19200, 9600, 4800});
    expected << Trying(7, {115200, 57600, 38400, 19200, 9600});
    QCOMPARE(TryingLines(cwd.logBytes()), expected);
    // Two identity queries per rate, each with a sent and a received line.
    int sent = cwd.logBytes().count("Sent    (");
    int received = cwd.logBytes().count("Received(");
    QCOMPARE(sent, 2 * expected.size());
    QCOMPARE(received, 2 * expected.size());
    // Six rates times two queries give the silent pty's 12 lines.
    QCOMPARE(silent.lines().size(), size_t(12));
  }

  // A reply naming another model counts as no instrument. All 12 queries go to port 1 before port
  // 2 is found at the first rate.
  void unknownModelIsPassedOver() {
    PortDir dir;
    PtyResponder other, inst;
    other.reply("*IDN?", "VM,5209,1,1.00-1.00");
    inst.reply("*IDN?", kIdn);
    QVERIFY(dir.addPort(1, other.slavePath()));
    QVERIFY(dir.addPort(2, inst.slavePath()));
    {
      TMainForm f(Plain());
      TInstrumentLink &link = f.Instrument.Link();
      QVERIFY(link.FindInstrument());
      QCOMPARE(f.Instrument.ComPort()->Port(), 2);
      QCOMPARE(f.Instrument.ComPort()->Baud(), 115200);
      QCOMPARE(other.lines().size(), size_t(12));  // every rate tried there
    }

    // With only the other model left, the find fails and the port is left closed.
    dir.removePort(2);
    TMainForm g(Plain());
    TInstrumentLink &link = g.Instrument.Link();
    QVERIFY(!link.FindInstrument());
    QVERIFY(!g.Instrument.ComPort()->Opened());
  }

  void onlyTheSecondIdentityAnswerCounts() {
    PortDir dir;
    PtyResponder late, early;
    // Answers the second query of each rate only: found at the first rate.
    late.sequence("*IDN?", {"", kIdn});
    // The first query gets an empty answer and the second gets the identity, so the first rate
    // succeeds after two lines.
    QVERIFY(dir.addPort(1, late.slavePath()));
    {
      TMainForm f(Plain());
      TInstrumentLink &link = f.Instrument.Link();
      QVERIFY(link.FindInstrument());
      QCOMPARE(f.Instrument.ComPort()->Baud(), 115200);
      QCOMPARE(late.lines().size(), size_t(2));
    }
    // Answers only the very first query: the empty second reply clears it.
    early.sequence("*IDN?", {kIdn}, false);
    // Only the first reply carries the identity, and the second reply decides. So every rate fails
    // and the model number stays empty.
    QVERIFY(dir.addPort(1, early.slavePath()));
    TMainForm f(Plain());
    TInstrumentLink &link = f.Instrument.Link();
    QVERIFY(!link.FindInstrument());
    QCOMPARE(f.Instrument.ModelNumber(), QString());
    // All 12 queries are still sent.
    QCOMPARE(early.lines().size(), size_t(12));
  }

  // A server and its network add their own round trip: an address gets
  // longer than a local port's 25 ms for each reply of the scan.
  void anAddressAnsweringLaterThanALocalPortIsFound() {
    // The address is zeroed, so bind picks a free loopback port; getsockname then reads back which
    // one.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(listener, 1) == 0);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
    // The server answers each chunk holding an identity query after 100 ms, four times a local
    // port's wait, and ignores any other chunk. It stops when recv reports the connection closed.
    std::thread server([listener] {
      const int c = ::accept(listener, nullptr, nullptr);
      char buf[256];
      for (ssize_t r; (r = ::recv(c, buf, sizeof buf, 0)) > 0;) {
        // memmem is needed because the received bytes are not NUL-terminated and the query may sit
        // anywhere in the chunk.
        if (!memmem(buf, size_t(r), "*IDN?", 5)) continue;
        ::usleep(100000);
        ::send(c, (kIdn + "\r").data(), kIdn.size() + 1, MSG_NOSIGNAL);
      }
      ::close(c);
    });
    {
      TMainForm f(Plain());
      // ntohs turns the port read from the socket back into host order for the address text.
      f.Instrument.SetPortAddress(QStringLiteral("socket://127.0.0.1:%1").arg(ntohs(a.sin_port)));
      QVERIFY(f.Instrument.Link().FindInstrument());
      QCOMPARE(f.Instrument.ModelNumber(), QString("5204"));
    }
    ::shutdown(listener, SHUT_RDWR);
    server.join();
    ::close(listener);
  }

  // All 101 entries lead to one pty; the find still succeeds and stops at port 1.
  void longPortListStillReportsWhatWasFound() {
    PortDir dir;
    PtyResponder inst;
    inst.reply("*IDN?", kIdn);
    for (int n = 1; n <= 101; ++n) QVERIFY(dir.addPort(n, inst.slavePath()));
    TMainForm f(Plain());
    TInstrumentLink &link = f.Instrument.Link();
    // Every entry is listed as a valid port; none is cut off.
    QCOMPARE(f.Instrument.ComPort()->GetValidSerialPorts().size(), 101);
    QVERIFY(link.FindInstrument());
    QCOMPARE(f.Instrument.ComPort()->Port(), 1);
  }

  // With no ports, start-up shows two boxes, and No to the rescan ends the program.
  void startWithoutPortsAndDeclinedRescanEnds() {
    PortDir dir;  // empty
    ScratchCwd cwd;
    Boxes boxes(QMessageBox::No);
    TMainForm::StartOptions o;
    o.Switches.log = true;
    TMainForm f(o);
    QCOMPARE(boxes.texts(),
             (QStringList{"No available ports.",
                          "No device found. Try to reconnect?\n\r\n\rMake sure unit is fully "
                          "powered on\n\rbefore selecting Yes"}));
    // The second box offers exactly Yes and No.
    QCOMPARE(boxes.seen[1].buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(f.Instrument.ExitRequested());
    QVERIFY(!f.Instrument.StartupPending());
    // The log file got its header, yet logging is off once the program is set to exit.
    QVERIFY(!f.LoggingEnabled);
    QVERIFY(cwd.logBytes().startsWith("System Communication Log File "));
  }

  void declinedRescanWithShiftHeldEntersDemoMode() {
    PortDir dir;
    Boxes boxes(QMessageBox::No);
    int asked = 0;
    TMainForm::StartOptions o;
    // Not held at the start; held when the user answers the box.
    o.LeftShiftHeld = [&] { return ++asked > 1; };
    // This entry points nowhere, so the scan fails and the rescan box appears.
    dir.addPort(1, "/nonexistent/pty");
    TMainForm f(o);
    QCOMPARE(boxes.texts().last(), QString("Entering Demo Mode"));
    QVERIFY(f.Instrument.DemoMode());
    QVERIFY(!f.Instrument.ExitRequested());
    // Demo mode leaves start-up pending, so the launch still follows.
    QVERIFY(f.Instrument.StartupPending());
  }

  void startSwitchesChooseDemoAndPick() {
    PortDir dir;
    PtyResponder inst;
    inst.reply("*IDN?", kIdn);
    QVERIFY(dir.addPort(1, inst.slavePath()));
    {
      // Demonstration mode: no port opened, nothing sent.
      Boxes boxes;
      // With the demo switch, no port is opened and the status timer stays idle. After Launch the
      // title shows Demo in place of port and rate.
      TMainForm::StartOptions o;
      o.Switches.demo = true;
      TMainForm f(o);
      QCOMPARE(boxes.texts(), QStringList{"Entering Demo Mode"});
      QVERIFY(f.Instrument.DemoMode() && !f.Instrument.ComPort()->Opened());
      QVERIFY(!f.Instrument.findChild<QTimer *>("StatusTimer")->isActive());
      f.Instrument.Launch();
      QCOMPARE(f.windowTitle(), QString(" Model 5204  SW Version: 0.0.4.0 ComPort: Demo"));
    }
    // The responder saw nothing, so demo mode sent no bytes.
    QVERIFY(inst.lines().empty());
    {
      // The manual pick comes first; with no port to offer it ends the program.
      dir.removePort(1);
      Boxes boxes;
      TMainForm::StartOptions o;
      o.Switches.demo = true;
      o.SpaceHeld = [] { return true; };
      TMainForm f(o);
      QCOMPARE(boxes.texts(), QStringList{"No available ports."});
      // Demo mode was never entered.
      QVERIFY(f.Instrument.ExitRequested() && !f.Instrument.DemoMode());
    }
  }

  // With default options FormCreate runs and the scan finds the 57600 port without a box. The port
  // is then left with a 3000 ms reply wait, events allowed and CR as terminator.
  void successfulStartArmsTheLaunch() {
    PortDir dir;
    PtyResponder inst;
    inst.reply("*IDN?", kIdn);
    inst.onlyAtBaud(57600);
    QVERIFY(dir.addPort(5, inst.slavePath()));
    Boxes boxes;
    TMainForm f(TMainForm::StartOptions{});
    QVERIFY(boxes.seen.empty());
    QVERIFY(f.Instrument.StartupPending());
    QCOMPARE(f.Instrument.ComPort()->ResponseTime(), 3000u);
    QVERIFY(f.Instrument.ComPort()->AllowEvents());
    QCOMPARE(f.Instrument.ComPort()->EndOfResponseRaw(), QByteArray("\r"));
    // The launch runs from the event loop. Once the status timer is active, start-up is no longer
    // pending and the title names port and rate.
    QTRY_VERIFY_WITH_TIMEOUT(f.Instrument.findChild<QTimer *>("StatusTimer")->isActive(), 2000);
    QVERIFY(!f.Instrument.StartupPending());
    QCOMPARE(f.windowTitle(),
             QString("Velmora Model 5204  SW Version: 0.0.4.0 ComPort: 5 Baud: 57600"));
  }

  // Space held and a port chosen: that port at 115200 with CR, and not a
  // word to the instrument before the first initialisation.
  void manualPickOpensTheChosenPortWithoutAsking() {
    PortDir dir;
    PtyResponder a, b;
    QVERIFY(dir.addPort(2, a.slavePath()));
    QVERIFY(dir.addPort(6, b.slavePath()));
    Boxes boxes;
    QTimer poll;
    // The pick dialog runs modally inside the constructor, so a 5 ms timer watches for it, chooses
    // COM6 and accepts.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto *dlg = qobject_cast<TformPickPort *>(QApplication::activeModalWidget());
      if (!dlg) return;
      poll.stop();
      dlg->listPorts->setCurrentIndex(dlg->listPorts->findText("COM6"));
      dlg->accept();
    });
    poll.start(5);
    TMainForm::StartOptions o;
    o.SpaceHeld = [] { return true; };
    TMainForm f(o);
    QVERIFY(boxes.seen.empty());
    QVERIFY(!f.Instrument.ExitRequested() && f.Instrument.StartupPending());
    QVERIFY(f.Instrument.ComPort()->Opened());
    QCOMPARE(f.Instrument.ComPort()->Port(), 6);
    QCOMPARE(f.Instrument.ComPort()->Baud(), 115200);
    QCOMPARE(f.Instrument.ComPort()->EndOfResponseRaw(), QByteArray("\r"));
    QCOMPARE(f.Instrument.ComPort()->ResponseTime(), 3000u);
    QCOMPARE(f.Instrument.ModelNumber(), QString());
    // A short wait lets any stray write arrive before checking that neither pty got a byte.
    QTest::qWait(50);
    QVERIFY(a.raw().empty() && b.raw().empty());
  }

  // Nothing found: Yes starts a new copy; the box tells which ports were
  // not searched because another program holds them, and names an entry
  // that is no serial device, which keeps its contents.
  void yesToNoDeviceRestartsAndBusyPortsAreNamed() {
    PortDir dir;
    PtyResponder held;
    held.reply("*IDN?", kIdn);
    QVERIFY(dir.addPort(4, held.slavePath()));
    const QString plain = QString::fromStdString(dir.path()) + "/notes.txt";
    QFile notes(plain);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("keep me");
    notes.close();
    // A plain text file is listed as port 3; the box must name it, and its contents must stay as
    // they were.
    QVERIFY(dir.addPort(3, plain.toStdString()));
    // A lock file naming the parent process marks port 4 as held, so the scan skips it without
    // writing.
    const QString lock = qEnvironmentVariable("VM5200_LOCK_DIR") + "/" +
                         QString::fromStdString(vm::serial::LockFileName(dir.entry(4)));
    QFile file(lock);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(int(getppid())) + "\n");
    file.close();
    Boxes boxes(QMessageBox::Yes);
    int launched = 0;
    // The hook counts the restart instead of starting a process; the old hook is restored right
    // after construction.
    auto old = vm::SetLaunchHook([&](const QString &, const QStringList &) { return ++launched, true; });
    TMainForm f(TMainForm::StartOptions{});
    vm::SetLaunchHook(old);
    QFile::remove(lock);
    QCOMPARE(boxes.seen.size(), size_t(1));
    QVERIFY(boxes.seen[0].text.startsWith("No device found. Try to reconnect?"));
    QVERIFY2(boxes.seen[0].detailedText.contains(
                 QString("COM4 (%1): in use by another program (process %2).")
                     .arg(QString::fromStdString(dir.entry(4)))
                     .arg(getppid())),
             qPrintable(boxes.seen[0].detailedText));
    QVERIFY(held.raw().empty());  // never written to
    QVERIFY(boxes.seen[0].detailedText.contains("COM3 is not a serial device"));
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("keep me"));
    // Yes led to exactly one launch and to an exit marked as a restart.
    QCOMPARE(launched, 1);
    QVERIFY(f.Instrument.ExitRequested() && f.RestartRequested);
  }

  // A server address given at start that cannot be used is named, with the
  // reason, in the box itself (not only behind "Show Details...").
  void badAddressIsNamedInTheNoDeviceBox() {
    PortDir dir;
    Boxes boxes(QMessageBox::No);
    TMainForm::StartOptions o;
    // The address lacks an accepted scheme; only one box appears, since No ends the start.
    o.Switches.port = "tcp://x:1";
    TMainForm f(o);
    QCOMPARE(boxes.seen.size(), size_t(1));
    QVERIFY(boxes.seen[0].text.startsWith("No device found. Try to reconnect?"));
    QVERIFY2(boxes.seen[0].informativeText.contains("tcp://x:1") &&
                 boxes.seen[0].informativeText.contains("must begin with socket:// or rfc2217://"),
             qPrintable(boxes.seen[0].informativeText));
  }

  // Demonstration mode still sends edits: to port 1, read back without
  // waiting; a missing port 1 is reported, not hung on.
  void demoModeExchangesGoToPortOne() {
    PortDir dir;
    PtyResponder one;
    one.reply(":PULS1:STAT 1", "ok");
    // Every error box in this test is answered with Abort.
    Boxes boxes(QMessageBox::Abort);
    TMainForm::StartOptions o;
    o.Switches.demo = true;
    TMainForm f(o);
    TInstrumentLink &link = f.Instrument.Link();
    QCOMPARE(boxes.texts(), QStringList{"Entering Demo Mode"});
    // Without port 1 the send returns an empty reply. Each box after the demo notice is the open
    // error for COM1.
    QCOMPARE(link.SendCommand(":PULS1:STAT 1"), QString());  // no port 1 yet
    const QStringList told = boxes.texts();
    QVERIFY(told.size() > 1);
    for (const QString &t : told.mid(1)) QCOMPARE(t, QString("Error opening COM1: "));
    QVERIFY(dir.addPort(1, one.slavePath()));
    link.SendCommand(":PULS1:STAT 1");
    // The send returns without a reply wait, so the pty's line is awaited with QTRY, and no new
    // box appears.
    QVERIFY(!f.Instrument.ComPort()->TimedOut());  // no terminator in demo mode: no reply wait
    QTRY_COMPARE(one.lines(), std::vector<std::string>{":PULS1:STAT 1"});
    QCOMPARE(boxes.texts(), told);
  }

  void userNameCannotMoveTheLog() {
    ScratchCwd cwd;
    PortDir dir;
    // A user name with parent-directory steps and a backslash must not move the log out of the
    // working directory.
    qputenv("USERNAME", "../../x\\y");
    Boxes boxes;
    TMainForm::StartOptions o;
    o.Switches.log = true;
    o.Switches.demo = true;
    TMainForm f(o);
    qunsetenv("USERNAME");
    QVERIFY(f.LoggingEnabled);
    const QString log = cwd.logFile();
    QVERIFY2(!log.isEmpty(), "log file not in the working directory");
    QVERIFY(QFileInfo(log).fileName().startsWith("SystemLogFile_"));
    QVERIFY(!QFileInfo(log).fileName().contains(".."));
    // The log name must end in two groups of three two-digit fields, then .txt.
    QVERIFY(QRegularExpression(R"(_\d\d-\d\d-\d\d_\d\d-\d\d-\d\d\.txt$)").match(log).hasMatch());
  }
};

// Creates the application object and runs each private slot of DiscoveryTest as a test.
QTEST_MAIN(DiscoveryTest)
#include "test_discovery.moc"
