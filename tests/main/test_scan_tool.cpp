// The scan tool against the simulated instrument: the commands it sends, the
// log it writes, the panel's value at the end, and a log that fills up.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <sys/resource.h>

#include <csignal>

#include "controls/plussped.h"
#include "main/MainTestUtil.h"
#include "main/SimulatedUnit.h"
#include "main/ScanTool.h"

using namespace vmtest;

namespace {

// Reads the whole file as Latin-1 and splits it on newlines, dropping the empty entry a final
// newline leaves, so "a\nb\n" gives two lines; a file that cannot be opened gives an empty list.
QStringList ReadLines(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList l = QString::fromLatin1(f.readAll()).split('\n');
  if (!l.isEmpty() && l.back().isEmpty()) l.removeLast();
  return l;
}

// Collects every line the fake instrument received that starts with the prefix, queries included,
// in the order they arrived.
QStringList Sent(const FakeInstrument &inst, const QString &prefix) {
  QStringList s;
  for (const std::string &l : inst.lines())
    if (QString::fromStdString(l).startsWith(prefix)) s << QString::fromStdString(l);
  return s;
}

}  // namespace

class ScanToolTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void scanStepsLogsAndLeavesThePanelAtTheStart() {
    // The simulated unit answers the bench's instrument, so the delays the scan sends can be read
    // back from its settings through delayB.
    SimulatedUnit sim("5208");
    ScratchCwd cwd;
    Bench b("5208");
    sim.Serve(b.inst);
    TMainForm &f = *b.form;
    b.Launch();
    const auto delayB = [&] { return sim.Settings().ch[1].delay; };
    // The item ends the Tools menu.
    auto *tools = f.findChild<QMenu *>("ools1");
    QVERIFY(tools);
    QCOMPARE(tools->actions().back()->text(), QString("Scan…"));
    tools->actions().back()->trigger();
    TScanTool *tool = f.ScanTool;
    QVERIFY(tool && tool->Ui.Dialog->isVisible() && !tool->Ui.Dialog->isModal());
    forms::TScanControls &ui = tool->Ui;
    // Index 2 picks channel B, whose delay goes out as :PULS2:DEL and shows in ChDelayAdj[2].
    ui.Channel->setCurrentIndex(2);
    QCOMPARE(ui.Setting->currentText(), QString("Ch B delay"));
    ui.Start->setText("0.000001");
    ui.Stop->setText("0.000002");
    ui.Step->setText("0.0000005");
    ui.Dwell->setText("0.05");
    ui.ReturnToStart->setChecked(true);
    ui.Folder->setText(cwd.path());

    // A stop beyond the limits: refused before anything is sent.
    ui.Start->setText("1");
    ui.Stop->setText("2001");
    ui.Step->setText("1000");
    const int before = int(b.inst.lines().size());
    ui.StartBtn->click();
    QCOMPARE(b.boxes.texts().size(), 1);
    QCOMPARE(b.boxes.texts()[0],
             QString("Step 3: Ch B delay 2001 s is outside 0 s \u2026 2000 s. Nothing was sent."));
    QVERIFY(!tool->Running());
    QTest::qWait(50);
    QVERIFY(Sent(b.inst, ":PULS2:DEL").isEmpty());
    QVERIFY(QDir(cwd.path()).entryList({"scan-*"}).isEmpty());
    // One status poll may run during the wait, so up to two new lines are allowed.
    QVERIFY(int(b.inst.lines().size()) - before <= 2);  // a status poll at most

    ui.Start->setText("0.000001");
    ui.Stop->setText("0.000002");
    ui.Step->setText("0.0000005");
    // From 1e-6 to 2e-6 in steps of 5e-7 gives three values, and ReturnToStart adds a fourth that
    // sends 1e-6 again.
    ui.StartBtn->click();
    QVERIFY(tool->Running());
    QTRY_VERIFY_WITH_TIMEOUT(!tool->Running(), 10000);
    QCOMPARE(b.boxes.texts().size(), 1);
    QCOMPARE(Sent(b.inst, ":PULS2:DEL"),
             QStringList({":PULS2:DEL 0.00000100000", ":PULS2:DEL 0.00000150000",
                          ":PULS2:DEL 0.00000200000", ":PULS2:DEL 0.00000100000"}));
    QCOMPARE(delayB(), 1e-6);
    QCOMPARE(f.ChDelayAdj[2]->Value(), 1e-6);
    QCOMPARE(f.Instrument.Channels()[2].Delay, 1e-6);

    const QStringList logs = QDir(cwd.path()).entryList({"scan-*.csv"});
    QCOMPARE(logs.size(), 1);
    const QString path = cwd.path() + "/" + logs[0];
    const QStringList lines = ReadLines(path);
    // Rows 0 to 3 are header lines, row 4 names the columns, and rows 5 to 8 hold the three steps
    // and the return.
    QCOMPARE(lines.size(), 9);
    QCOMPARE(
        lines[1],
        QString("# Instrument: Velmora Model 5208, serial number 1234, firmware 1.00, FPGA 1.25"));
    QCOMPARE(lines[4], QString("ISO time,step,value sent,instrument reply"));
    const QStringList steps = {"1,0.00000100000,OK", "2,0.00000150000,OK", "3,0.00000200000,OK",
                               "return,0.00000100000,OK"};
    for (int i = 0; i < 4; ++i) {
      const QString record = lines[5 + i];
      QVERIFY2(record.endsWith("," + steps[i]), qPrintable(record));
      // The first field of each record must parse as an ISO timestamp with milliseconds.
      QVERIFY(QDateTime::fromString(record.section(',', 0, 0), Qt::ISODateWithMs).isValid());
    }

    // A scan is one step of the undo history, not one per value.
    const size_t undoSteps = f.UndoSteps.UndoCount();
    // With the return switched off, this run checks that the whole scan adds a single undo step
    // named after the setting.
    ui.ReturnToStart->setChecked(false);
    ui.StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(!tool->Running(), 10000);
    QCOMPARE(f.UndoSteps.UndoCount(), undoSteps + 1);
    QCOMPARE(QString::fromStdString(f.UndoSteps.NextUndo()->name), QString("Scan Ch B delay"));
    ui.ReturnToStart->setChecked(true);

    // Stop in a long dwell ends the scan at once, after the step sent, and
    // the start value comes back.
    ui.Stop->setText("0.000003");
    // A stop of 3e-6 makes five steps. The 30 s dwell means StopBtn lands while step 1 waits, so
    // only step 1 and the return are sent.
    ui.Dwell->setText("30");
    int sentBefore = int(Sent(b.inst, ":PULS2:DEL").size());
    ui.StartBtn->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.Progress->value(), 1, 5000);
    ui.StopBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(!tool->Running(), 5000);
    QCOMPARE(Sent(b.inst, ":PULS2:DEL").mid(sentBefore),
             QStringList({":PULS2:DEL 0.00000100000", ":PULS2:DEL 0.00000100000"}));
    QVERIFY(ui.Status->text().startsWith("Stopped after step 1 of 5."));
    QCOMPARE(b.boxes.texts().size(), 1);
    ui.Stop->setText("0.000002");
    ui.Dwell->setText("0.05");
    // Only the first run's log is kept, so the next listing holds exactly two files.
    for (const QString &n : QDir(cwd.path()).entryList({"scan-*.csv"}))
      if (cwd.path() + "/" + n != path) QFile::remove(cwd.path() + "/" + n);

    // The disk fills while the second step is logged: the scan stops there,
    // the log keeps the lines before, the message names the file, and the
    // start value still comes back.
    const qint64 upToStep1 = (lines.mid(0, 6).join('\n') + '\n').size();
    // Ignoring SIGXFSZ makes a write past the limit fail instead of ending the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = rlim_t(upToStep1 + 10);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    sentBefore = int(Sent(b.inst, ":PULS2:DEL").size());
    ui.StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(!tool->Running(), 10000);
    // The limit and the handler are restored before any check, because a failing check would
    // return early and leave them in place.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    // Step 2 is sent before its record fails to write, so it appears, followed by the return.
    QCOMPARE(Sent(b.inst, ":PULS2:DEL").mid(sentBefore),
             QStringList({":PULS2:DEL 0.00000100000", ":PULS2:DEL 0.00000150000",
                          ":PULS2:DEL 0.00000100000"}));
    QTRY_COMPARE(b.boxes.texts().size(), 2);
    const QStringList second = QDir(cwd.path()).entryList({"scan-*.csv"});
    QCOMPARE(second.size(), 2);
    QString secondPath;
    for (const QString &n : second)
      if (cwd.path() + "/" + n != path) secondPath = cwd.path() + "/" + n;
    QVERIFY2(
        b.boxes.texts()[1].startsWith("The scan stopped at step 2 of 3: the log " + secondPath),
        qPrintable(b.boxes.texts()[1]));
    const QStringList kept = ReadLines(secondPath);
    // Five header lines and the step 1 record survive in the log.
    QCOMPARE(kept.size(), 6);
    QVERIFY(kept[5].endsWith(",1,0.00000100000,OK"));
  }
};

QTEST_MAIN(ScanToolTest)
#include "test_scan_tool.moc"
