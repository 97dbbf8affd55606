// Undo and redo of an edit, a settings restore and a bin recall against the
// simulated instrument: the commands each sends, the caches, the menu items.
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QtTest>


#include "controls/plussped.h"
#include "main/MainTestUtil.h"
#include "main/SimulatedUnit.h"
#include "ui/FileDialogs.h"

using namespace vmtest;

class UndoTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void undoAndRedoAnEditARestoreAndARecall() {
    SimulatedUnit sim("5208");
    const auto send = [&](const std::string &line) { return sim.Send(line); };
    const auto unit = [&] { return sim.Settings(); };
    // The commands (not the queries) the unit received since `from`.
    const auto sentSince = [&](size_t from) { return sim.CommandsSince(from); };
    const auto mark = [&] { return sim.Received(); };
    ScratchCwd cwd;
    Bench b("5208");
    sim.Serve(b.inst);
    TMainForm &f = *b.form;
    // Bin 3 holds a Ch C delay of 7 us.
    send(":PULS3:DEL 0.000007");
    send("*SAV 3");
    send(":PULS3:DEL 0");
    b.Launch();
    QAction *undo = f.findChild<QAction *>("Undo1");
    QAction *redo = f.findChild<QAction *>("Redo1");
    QVERIFY(undo && redo && !undo->isEnabled() && !redo->isEnabled());
    const auto settle = [&] {
      // The queue and a Refresh or recall are served by the task tick.
      QTRY_VERIFY(!f.Instrument.Tasks().TasksPending() && !f.Instrument.Tasks().ShowsProgress() &&
                  !f.Instrument.Running(vm::Work::QueueTick));
      QCoreApplication::processEvents();
    };

    // An edit: two steps of the spin in a row are one step.
    f.ChDelayAdj[2]->AssignValue(1e-6);
    f.ChDelayAdj[2]->AssignValue(2e-6);
    settle();
    QCOMPARE(unit().ch[1].delay, 2e-6);
    QCOMPARE(undo->text(), QString("Undo Ch B delay"));

    // A restore.
    const QString file = cwd.path() + "/settings.txt";
    {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(":PULS0:PER 0.002\r\n:PULS2:WIDT 0.000003\r\n");
    }
    const auto oldFiles = vm::SetFileDialogHook([&](QFileDialog *) { return file; });
    f.RestoreSettingsFromFile1Click();
    vm::SetFileDialogHook(oldFiles);
    QCOMPARE(unit().period, 0.002);
    QCOMPARE(undo->text(), QString("Undo Restore settings.txt"));

    // A line typed in the terminal, then a recall: the recall's undo must go
    // back to what the unit held, the typed width included.
    auto *sendEdit = f.findChild<QComboBox *>("SendEdit");
    QVERIFY(sendEdit);
    sendEdit->setEditText(":PULS4:WIDT 0.000004");
    f.SendBtnClick();
    settle();
    QCOMPARE(unit().ch[3].width, 4e-6);
    f.RecallStorageBin(f.BinRestore[3]);
    settle();
    QCOMPARE(unit().ch[2].delay, 7e-6);
    QCOMPARE(unit().ch[3].width, 1e-6);
    QCOMPARE(undo->text(), QString("Undo Recall bin 3"));
    // The history survives a Refresh.
    f.Up1Click();
    settle();
    QCOMPARE(f.UndoSteps.UndoCount(), size_t(3));

    // Undo all three, newest first: only each step's own settings are sent.
    size_t at = mark();
    f.UndoClick();
    settle();
    auto sent = sentSince(at);
    QCOMPARE(unit().ch[2].delay, 0.0);
    QCOMPARE(unit().ch[3].width, 4e-6);
    QCOMPARE(unit().period, 0.002);
    QCOMPARE(f.Instrument.Channels()[3].Delay, 0.0);
    QCOMPARE(f.ChDelayAdj[3]->Value(), 0.0);
    QCOMPARE(sent, std::vector<std::string>({":PULS0:PER 0.002000000", ":PULS2:DEL 0.00000200000",
                                             ":PULS2:WIDT 0.00000300000", ":PULS3:DEL 0.00000000000",
                                             ":PULS4:WIDT 0.00000400000"}));
    QCOMPARE(undo->text(), QString("Undo Restore settings.txt"));
    QCOMPARE(redo->text(), QString("Redo Recall bin 3"));
    at = mark();
    f.UndoClick();
    settle();
    QCOMPARE(unit().period, 0.001);
    QCOMPARE(unit().ch[1].width, 1e-6);
    QCOMPARE(f.Instrument.System().Period, 0.001);
    QCOMPARE(sentSince(at).size(), size_t(2));
    f.UndoClick();
    settle();
    QCOMPARE(unit().ch[1].delay, 0.0);
    QCOMPARE(f.Instrument.Channels()[2].Delay, 0.0);
    QVERIFY(!undo->isEnabled());
    QCOMPARE(undo->text(), QString("Undo"));

    // Redo all three, oldest first.
    f.RedoClick();
    settle();
    QCOMPARE(unit().ch[1].delay, 2e-6);
    QCOMPARE(redo->text(), QString("Redo Restore settings.txt"));
    f.RedoClick();
    settle();
    QCOMPARE(unit().period, 0.002);
    f.RedoClick();
    settle();
    QCOMPARE(unit().period, 0.001);
    QCOMPARE(unit().ch[2].delay, 7e-6);
    QCOMPARE(unit().ch[3].width, 1e-6);
    QCOMPARE(f.Instrument.Channels()[3].Delay, 7e-6);
    QVERIFY(!redo->isEnabled());

    // Another unit: the history is gone.
    f.Instrument.SetSerialNumber(999);
    QVERIFY(!undo->isEnabled());
    QCOMPARE(f.UndoSteps.UndoCount(), size_t(0));
  }

  // Ctrl+Z in the terminal's line: typing of its own is undone first, then
  // the panel's step; a line with nothing to undo (or redo) does not
  // swallow the keys.
  void undoKeysReachThePanelPastATextField() {
    Bench b("5204");
    TMainForm &f = *b.form;
    b.Launch();
    f.show();
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    f.ChDelayAdj[2]->AssignValue(3e-6);
    QCOMPARE(f.UndoSteps.UndoCount(), size_t(1));
    auto *line = f.findChild<QComboBox *>("SendEdit");
    line->setFocus();
    QTest::keyClicks(line, "*IDN?");
    QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(line->currentText(), QString());
    QCOMPARE(f.UndoSteps.UndoCount(), size_t(1));
    QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.UndoSteps.UndoCount(), size_t(0));
    QCOMPARE(f.Instrument.Channels()[2].Delay, 0.0);
    QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(line->currentText(), QString("*IDN?"));
    QCOMPARE(f.Instrument.Channels()[2].Delay, 0.0);
    QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.Instrument.Channels()[2].Delay, 3e-6);
  }
};

QTEST_MAIN(UndoTest)
#include "test_undo.moc"
