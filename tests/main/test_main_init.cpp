// The main window fills itself from an instrument: pages, arrays, record,
// readback into the controls, model trimming, demonstration mode, and the
// recovery from a reply that cannot be converted.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "controls/plussped.h"
#include "forms/MainWindowForm.h"
#include "main/MainTestUtil.h"
#include "ui/NameNumber.h"
#include "instrument/core/TaskQueue.h"

using namespace vmtest;

namespace {

QStringList Items(const QComboBox *c) {
  QStringList s;
  for (int i = 0; i < c->count(); ++i) s << c->itemText(i);
  return s;
}
QStringList Items(const QListWidget *l) {
  QStringList s;
  for (int i = 0; i < l->count(); ++i) s << l->item(i)->text();
  return s;
}
QString Checked(const QListWidget *l) {
  QString s;
  for (int i = 0; i < l->count(); ++i)
    if (l->item(i)->checkState() == Qt::Checked) s += l->item(i)->text();
  return s;
}

}  // namespace

class MainInitTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Every setting has exactly one control and every control one setting, on
  // each model, and each channel control sits where the design puts it
  // (written out here a second time on purpose: the page table must agree).
  void everySettingHasOneControlInItsPlace_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("status");
    QTest::newRow("4 channels") << "5204" << "0";
    QTest::newRow("4 channels, adjustable outputs") << "5204" << "2";
    QTest::newRow("8 channels") << "5218" << "0";
    QTest::newRow("8 channels, adjustable outputs") << "5218" << "2";
  }
  void everySettingHasOneControlInItsPlace() {
    QFETCH(QString, model);
    QFETCH(QString, status);
    Bench b(model.toStdString());
    b.inst.set("*SS?", status.toStdString());
    b.Launch();
    TMainForm &f = *b.form;
    const int count = f.Instrument.ChannelCount();
    QCOMPARE(count, model == "5204" ? 4 : 8);
    QCOMPARE(f.Instrument.AdjustableOutputs(), status == "2");

    struct Place {
      const char *control, *group;
      QRect groupRect;
      QRect at;  // height 0: the kind's own height
    };
    const Place places[] = {
        {"ChEnablebox", nullptr, {}, {7, 7, 78, 17}},
        {"ChReArmBtn", nullptr, {}, {104, 8, 49, 20}},
        {"ChDelayAdj", "ChDelayGrp", {7, 25, 200, 55}, {10, 20, 180, 0}},
        {"ChWidthAdj", "ChWidthGrp", {7, 80, 200, 55}, {10, 20, 180, 0}},
        {"ChModeSel", "ChModeGrp", {212, 25, 115, 55}, {10, 20, 100, 0}},
        {"ChBurstAdj", "ChBurstCountGrp", {212, 80, 115, 55}, {10, 20, 100, 0}},
        {"ChWaitCountAdj", "ChWaitCountGrp", {212, 145, 115, 55}, {10, 20, 100, 0}},
        {"ChSyncSourceSel", "ChSyncSourceGrp", {332, 25, 90, 55}, {10, 20, 70, 0}},
        {"ChPolaritySel", "ChPolarityGrp", {332, 80, 90, 55}, {10, 20, 70, 0}},
        {"ChGateModeSel", "ChGateModeGrp", {333, 145, 90, 55}, {7, 20, 75, 0}},
        {"ChGateLogicSel", "ChGateLogicGrp", {428, 145, 76, 55}, {7, 20, 58, 0}},
        {"ChDutyOnAdj", "ChDutyOnGrp", {438, 25, 115, 55}, {10, 20, 100, 0}},
        {"ChDutyOffAdj", "ChDutyOffGrp", {438, 80, 115, 55}, {10, 20, 100, 0}},
        {"ChOutputModeSel", "ChOutputModeGrp", {7, 144, 102, 55}, {10, 20, 85, 0}},
        {"ChAmplitudeAdj", "ChAmplitudeAdjGrp", {115, 144, 92, 55}, {10, 20, 65, 24}},
        {"ChControlModeSel", "ChControlModeGrp", {559, 25, 90, 55}, {10, 20, 75, 0}},
        {"ChPhaseSyncSel", "ChPhaseSyncGrp", {559, 80, 90, 55}, {10, 20, 75, 0}},
        {"ChMuxSelect", "ChMuxGrp", {510, 135, 150, 65}, {5, 20, 140, 0}},
    };
    QCOMPARE(std::size(places), forms::kChannelRows);
    for (int n = 1; n <= 8; ++n) {
      const QString num = QString::number(n);
      // The settings' controls of the page: one per setting, each its own.
      QSet<QWidget *> shown;
      for (int s = 0; s < vm::kChannelSettingCount; ++s) {
        const size_t k = forms::ChannelArrayOf(vm::ChannelSetting(s));
        QVERIFY(k < forms::kChannelRows);
        QWidget *c = f.ChPages[size_t(n)].Controls[k];
        const QList<QWidget *> named =
            f.findChildren<QWidget *>(QLatin1String(forms::kChannelArrayTable[k].name) + num);
        QCOMPARE(named.size(), n <= count ? 1 : 0);
        if (n > count) {
          QVERIFY(!c);
          continue;
        }
        QCOMPARE(c, named.first());
        shown.insert(c);
      }
      if (n > count) continue;
      QCOMPARE(shown.size(), vm::kChannelSettingCount);
      for (const Place &p : places) {
        QWidget *c = f.findChild<QWidget *>(p.control + num);
        QVERIFY2(c, p.control);
        QWidget *frame = f.findChild<QWidget *>("ChFunctGrp" + num);
        QCOMPARE(frame->geometry(), QRect(0, 2, 665, 207));
        if (p.group) {
          QCOMPARE(c->parentWidget()->objectName(), p.group + num);
          QCOMPARE(c->parentWidget()->geometry(), p.groupRect);
          QCOMPARE(c->parentWidget()->parentWidget(), frame);
        } else {
          QCOMPARE(c->parentWidget(), frame);
        }
        QCOMPARE(c->geometry().topLeft(), p.at.topLeft());
        QCOMPARE(c->width(), p.at.width());
        if (p.at.height()) QCOMPARE(c->height(), p.at.height());
      }
    }
    // The system settings: one control each, under the name it is known by.
    const std::pair<vm::SystemSetting, const char *> system[] = {
        {vm::SystemSetting::Running, "RunStopbtn"}, {vm::SystemSetting::Period, "PeriodAdj"},
        {vm::SystemSetting::Mode, "SystemModeSel"}, {vm::SystemSetting::BurstCount, "SysBurstAdj"},
        {vm::SystemSetting::DutyOnCount, "SysDutyOnAdj"}, {vm::SystemSetting::DutyOffCount, "SysDutyOffAdj"},
        {vm::SystemSetting::CycleCount, "SysCycleCountAdj"}, {vm::SystemSetting::TrigMode, "TrigModeSel"},
        {vm::SystemSetting::TrigEdge, "TriggerEdgeSel"}, {vm::SystemSetting::GatePolarity, "GatePolaritySel"},
        {vm::SystemSetting::Threshold, "TrigThresholdAdj"}, {vm::SystemSetting::Debounce, "TrigGateDebounceSel"},
        {vm::SystemSetting::AutoStart, "AutoStartEnbl"}, {vm::SystemSetting::CounterEnabled, "ShotCountEnbl"},
        {vm::SystemSetting::CounterSource, "CounterSourceSel"},
        {vm::SystemSetting::InputClock, "ExternalInputClkSel"},
        {vm::SystemSetting::OutputClock, "ExternalOutputClkSel"},
    };
    QSet<QObject *> systemShown;
    for (const auto &[setting, name] : system) {
      QObject *c = forms::SystemSettingControl(f.Ui, setting);
      QVERIFY2(c && c == f.findChild<QWidget *>(name), name);
      systemShown.insert(c);
    }
    int withSetting = 0;
    forms::ForEachFixedControl(f.Ui, [&](const char *, QObject *, auto setting) { withSetting += bool(setting); });
    QCOMPARE(withSetting, int(std::size(system)));
    QCOMPARE(systemShown.size(), withSetting);

    // A change made in the instrument shows in its one control at once.
    {
      const vm::HoldCount::Hold off(f.Instrument.HoldCommands());
      f.Instrument.SetChannel(count, vm::ChannelSetting::Delay, 1.5e-6);
      f.Instrument.SetChannel(count, vm::ChannelSetting::Polarity, 1);
      f.Instrument.SetSystem(vm::SystemSetting::Period, 0.002);
    }
    QCOMPARE(f.ChDelayAdj[size_t(count)]->Value(), 1.5e-6);
    QCOMPARE(f.ChPolaritySel[size_t(count)]->currentIndex(), 1);
    QCOMPARE(f.ChDelayAdj[1]->Value() == 1.5e-6, count == 1);
    QCOMPARE(f.Ui.PeriodAdj->Value(), 0.002);
  }

  void eightChannelModelFillsTheWindow() {
    Bench b("5218");
    TMainForm &f = *b.form;
    b.Launch();
    QCOMPARE(f.Instrument.ChannelCount(), 8);
    QVERIFY(b.boxes.seen.empty());
    QCOMPARE(f.windowTitle(),
             QString("Velmora Model 5218  SW Version: 0.0.4.0 ComPort: 3 Baud: 115200"));

    // One page per channel, every array element bound to its own control.
    auto *pc = f.findChild<QTabWidget *>("ChPageControl");
    QCOMPARE(pc->count(), 8);
    for (int n = 1; n <= 8; ++n) {
      QCOMPARE(pc->widget(n - 1)->objectName(), "TabCh" + QString::number(n));
      QCOMPARE(pc->tabText(n - 1), "Ch " + QString::number(n));
      for (const char *array : forms::kChannelArrays)
        QCOMPARE(forms::ChannelControl(&f, array, n)->objectName(),
                 QString(array) + QString::number(n));
      // Each row of the bound page is the control of its own row's name.
      for (size_t k = 0; k < forms::kChannelRows; ++k) {
        const forms::ChannelArray &row = forms::kChannelArrayTable[k];
        QCOMPARE(f.ChPages[n].Controls[k], forms::ChannelControl(&f, row.name, n));
        if (row.groupArray)
          QCOMPARE(static_cast<QWidget *>(f.ChPages[n].Groups[k]), forms::ChannelControl(&f, row.group, n));
      }
      QCOMPARE(Checked(f.ChMuxSelect[n]), QString(QChar('A' + n - 1)));
    }
    QCOMPARE(f.FActiveChControls.size(), 8);
    QCOMPARE(f.BuiltChannels(), 8);

    // The record, in the order it was read.
    QCOMPARE(f.Instrument.SettingsList().size(), 20);
    QVERIFY(f.Instrument.SettingsList()[0].startsWith("// "));
    QCOMPARE(f.Instrument.SettingsList().mid(1, 4),
             QStringList({"// " + f.windowTitle(), "// Serial Number: 1234",
                          "// Firmware Ver: 1.00", "// FPGA Ver: 1.25"}));
    QCOMPARE(
        f.Instrument.SettingsList().mid(5, 8),
        QStringList({"*CFG 0 0 0.001 NORM 1 1 1 0", "*CFG 90 DIS RIS HIGH 2.5 DIS", ":SYST:AUT 0",
                     ":PULS0:ICL SYS", ":PULS0:OCL T0", ":PULS0:COUN:STAT 0", ":PULS0:COUN:SOUR T0",
                     "*CFG 1 0 0 0.000001 NORM 1 1 1 0 TTL NORM 5 1 DIS DIS DIS HIGH T0"}));
    QCOMPARE(f.Instrument.SettingsList().last(),
             QString("*CFG 8 0 0 0.000001 NORM 1 1 1 0 TTL NORM 5 128 DIS DIS DIS HIGH T0"));

    // End state: pages shown, commands on, polling on, progress window closed.
    QVERIFY(!pc->isHidden() && !b.child("SystemPageControl")->isHidden());
    QVERIFY(!b.child("ExternalInputClkGrp")->isHidden());
    QVERIFY(!f.Instrument.CommandsDisabled() && f.Instrument.findChild<QTimer *>("StatusTimer")->isActive());
    QVERIFY(b.messageForm.isHidden());
    QVERIFY(!b.child("VMBlueBanner")->isHidden());
    QCOMPARE(f.ChDelayAdj[8]->Decimals(), 12);
    QCOMPARE(f.ChWidthAdj[8]->MinValue(), 1e-8);
    QCOMPARE(f.findChild<TPlusSpinEdit *>("PeriodAdj")->MinValue(), 5e-8);
    QCOMPARE(f.findChild<TPlusSpinEdit *>("SysBurstAdj")->MaxValue(), 4e9);

    // Bin items 2..6 on both menus, bound into the arrays.
    auto *save = f.findChild<QMenu *>("SaveToBin");
    auto *restore = f.findChild<QMenu *>("RestoreFromBin");
    QCOMPARE(save->actions().size(), 6);
    QCOMPARE(restore->actions().size(), 7);
    QCOMPARE(restore->actions().first()->text(), QString("Default 0"));
    QCOMPARE(f.BinRestore[6]->objectName(), QString("BinRestore6"));
    QCOMPARE(f.BinSave[4]->text(), QString("4"));

    // A Refresh builds nothing twice and records the same lines again.
    const QStringList first = f.Instrument.SettingsList().mid(1);
    f.findChild<QAction *>("Up1")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(b.inst.count("*CFG? 8?"), 2, 10000);
    QTRY_VERIFY(!f.Instrument.Running(vm::Work::Initialisation));
    QCOMPARE(pc->count(), 8);
    QCOMPARE(save->actions().size(), 6);
    QCOMPARE(f.Instrument.SettingsList().mid(1), first);
  }

  void fourChannelModelTrimsItsLists() {
    Bench b("5204");
    TMainForm &f = *b.form;
    b.Launch();
    f.Up1Click();  // the second initialisation must find everything trimmed
    QTRY_COMPARE_WITH_TIMEOUT(b.inst.count("*CFG? 4?"), 2, 10000);
    QTRY_VERIFY(!f.Instrument.Running(vm::Work::Initialisation));

    QCOMPARE(f.Instrument.ChannelCount(), 4);
    QCOMPARE(f.findChild<QTabWidget *>("ChPageControl")->count(), 4);
    QCOMPARE(f.FActiveChControls.size(), 4);
    for (int n = 5; n <= 8; ++n) QVERIFY(!f.ChDelayAdj[n] && !f.ChMuxSelect[n]);
    QCOMPARE(b.inst.count(":PULS0:ICL?"), 0);
    QCOMPARE(f.Instrument.SettingsList().size(), 5 + 9);
    QVERIFY(b.child("ExternalInputClkGrp")->isHidden());
    QVERIFY(!b.child("ExternalOutputClkGrp")->isEnabled());
    QCOMPARE(Items(f.findChild<QComboBox *>("CounterSourceSel")),
             QStringList({"T0", "Ch A", "Ch B", "Ch C", "Ch D"}));
    for (int n = 1; n <= 4; ++n) {
      QCOMPARE(Items(f.ChControlModeSel[n]), QStringList({"Disabled", "Gate A", "Inhibit A"}));
      QCOMPARE(Items(f.ChPhaseSyncSel[n]), QStringList({"Disabled", "Sync A", "Sync T"}));
      QCOMPARE(Items(f.ChMuxSelect[n]), QStringList({"A", "B", "C", "D"}));
      QCOMPARE(f.ChMuxSelect[n]->height(), 20);
    }
    QCOMPARE(Items(f.ChSyncSourceSel[3]), QStringList({"T0", "Ch A", "Ch B", "Ch D"}));
    QCOMPARE(f.ChSyncSourceSel[3]->currentText(), QString("T0"));
  }

  void channelReadbackIntoControls() {
    Bench b("5208");
    TMainForm &f = *b.form;
    const std::string reply = "1 0.001 0.0005 NORM 1 1 1 0 TTL NORM 5 3 DIS DIS DIS HIGH T0";
    b.inst.set("*CFG? 2?", reply);
    b.inst.set("*CFG? 3?", "0 0 0.000001 BURS 7 1 1 0 ADJ INV 6.5 0 GATB SYNT OUTP LOW CHB");
    b.inst.set("*CFG? 0?", "2 0.002 DCYC 4000000000 3 4 5");
    b.inst.set("*CFG? 4?", "2 0 0.000001 NORM 1 1 1 0 TTL NORM 5 8 DIS DIS DIS HIGH T0");
    b.Launch();
    // An enabled state other than 1 is kept as received and shown off.
    QCOMPARE(f.Instrument.Channels()[4].Enabled, 2);
    QVERIFY(!f.ChEnablebox[4]->isChecked());

    QVERIFY(f.ChEnablebox[2]->isChecked());
    QCOMPARE(f.ChDelayAdj[2]->Value(), 0.001);
    QCOMPARE(f.ChWidthAdj[2]->Value(), 0.0005);
    QCOMPARE(f.ChModeSel[2]->currentText(), QString("Normal"));
    QCOMPARE(f.ChAmplitudeAdj[2]->Value(), 5.0);
    QCOMPARE(Checked(f.ChMuxSelect[2]), QString("AB"));
    QCOMPARE(f.ChGateLogicSel[2]->currentText(), QString("High"));
    QCOMPARE(f.ChSyncSourceSel[2]->currentText(), QString("T0"));
    // No adjustable outputs: the amplitude controls and the output mode are off.
    QVERIFY(!f.ChAmplitudeAdjGrp[2]->isEnabled() && !f.ChAmplitudeAdj[2]->SpinEnabled());
    QVERIFY(!f.ChOutputModeSel[2]->isEnabled());
    QVERIFY(f.Instrument.SettingsList().contains(QString::fromStdString("*CFG 2 " + reply)));
    QCOMPARE(f.Instrument.Channels()[2].Mux, 3);

    // "ADJ" without adjustable outputs leaves the output mode as it was.
    QCOMPARE(f.Instrument.Channels()[3].OutputMode, 0);
    QCOMPARE(f.ChOutputModeSel[3]->currentText(), QString("TTL/CMOS"));
    QCOMPARE(f.ChModeSel[3]->currentText(), QString("Burst"));
    QCOMPARE(f.ChBurstAdj[3]->Value(), 7.0);
    QCOMPARE(f.ChControlModeSel[3]->currentText(), QString("Gate B"));
    QCOMPARE(f.ChPhaseSyncSel[3]->currentText(), QString("Sync T"));
    QCOMPARE(f.ChGateModeSel[3]->currentText(), QString("Out Inh"));
    QCOMPARE(f.ChSyncSourceSel[3]->currentText(), QString("Ch B"));
    QCOMPARE(f.Instrument.Channels()[3].SyncSource, 2);

    // System block: an unsigned count beyond the signed range.
    QCOMPARE(f.Instrument.System().BurstCount, 4000000000u);
    QCOMPARE(f.findChild<TPlusSpinEdit *>("SysBurstAdj")->Value(), 4e9);
    QCOMPARE(f.findChild<QComboBox *>("SystemModeSel")->currentText(), QString("Duty Cycle"));
    QCOMPARE(f.Instrument.System().CycleCount, 5);
  }

  // Values below the design-time minimum (200 ns period) are shown and kept
  // as read at the very first initialisation.
  void firstReadbackIsNotClampedByDesignLimits() {
    Bench b("5208");
    TMainForm &f = *b.form;
    b.inst.set("*CFG? 0?", "0 0.0000001 NORM 1 1 1 0");
    b.inst.set("*CFG? 1?", "1 0.0000000005 0.00000002 NORM 1 1 1 0 TTL NORM 5 1 DIS DIS DIS HIGH T0");
    b.Launch();
    QCOMPARE(f.findChild<TPlusSpinEdit *>("PeriodAdj")->Value(), 1e-7);
    QCOMPARE(f.Instrument.System().Period, 1e-7);
    QCOMPARE(f.ChWidthAdj[1]->Value(), 2e-8);
  }

  void gateBOnAFourChannelModelShowsItsCaption() {
    Bench b("5204");
    b.inst.set("*CFG? 1?", "0 0 0.000001 NORM 1 1 1 0 TTL NORM 5 255 GATB SYNB DIS HIGH T0");
    TMainForm &f = *b.form;
    // The readback's marks are no user edit, for a handler on the list or
    // on its model alike.
    int markEvents = 0;
    QObject::connect(f.ChMuxSelect[1]->model(), &QAbstractItemModel::dataChanged,
                     [&] { ++markEvents; });
    QObject::connect(f.ChMuxSelect[1], &QListWidget::itemChanged, [&] { ++markEvents; });
    b.Launch();
    QCOMPARE(markEvents, 0);
    QCOMPARE(f.Instrument.Channels()[1].Mux, 255);
    QCOMPARE(f.ChControlModeSel[1]->currentIndex(), -1);
    QCOMPARE(f.ChControlModeSel[1]->currentText(), QString("Gate B"));
    QCOMPARE(f.ChPhaseSyncSel[1]->currentText(), QString("Sync B"));
    QCOMPARE(Checked(f.ChMuxSelect[1]), QString("ABCD"));
    QCOMPARE(f.ChMuxSelect[1]->property("columns").toInt(), 4);
  }

  void adjustableOutputsEnableTheAmplitude() {
    Bench b("5208");
    b.inst.set("*SS?", "2");
    b.inst.set("*CFG? 1?", "1 0 0.000001 NORM 1 1 1 0 ADJ NORM 7.5 1 DIS DIS DIS HIGH T0");
    b.Launch();
    TMainForm &f = *b.form;
    QVERIFY(f.Instrument.AdjustableOutputs());
    QCOMPARE(f.ChOutputModeSel[1]->currentText(), QString("Adjustable"));
    QVERIFY(f.ChAmplitudeAdjGrp[1]->isEnabled() && f.ChAmplitudeAdj[1]->SpinEnabled());
    QCOMPARE(f.ChAmplitudeAdj[1]->Value(), 7.5);
    QVERIFY(f.ChOutputModeSel[1]->isEnabled());

    // The latest report decides: a poll, then a Refresh.
    b.inst.set("*SS?", "0");
    f.Instrument.UpdateStatus();
    QVERIFY(!f.ChOutputModeSel[1]->isEnabled() && !f.ChAmplitudeAdj[1]->SpinEnabled());
    b.inst.set("*SS?", "2");
    f.Instrument.UpdateStatus();
    QVERIFY(f.ChOutputModeSel[2]->isEnabled() && f.ChAmplitudeAdj[1]->SpinEnabled());
    QVERIFY(!f.ChAmplitudeAdj[2]->SpinEnabled());  // TTL/CMOS chosen there
    b.inst.set("*SS?", "0");
    f.Up1Click();
    QTRY_VERIFY_WITH_TIMEOUT(!f.Instrument.Tasks().ReinitRequested() && !f.Instrument.Running(vm::Work::Initialisation),
                             10000);
    QVERIFY(!f.ChOutputModeSel[1]->isEnabled());
    b.inst.set("*SS?", "2");
    f.Up1Click();
    QTRY_VERIFY_WITH_TIMEOUT(!f.Instrument.Tasks().ReinitRequested() && !f.Instrument.Running(vm::Work::Initialisation),
                             10000);
    QVERIFY(f.ChOutputModeSel[1]->isEnabled() && f.ChOutputModeSel[2]->isEnabled());
  }

  // A user edit while a Refresh fills the controls could not be sent; the
  // window must still show what the instrument holds.
  void editDuringRefreshLeavesWindowAndInstrumentAgreeing() {
    Bench b("5208");
    TMainForm &f = *b.form;
    b.Launch();
    TPlusSpinEdit *delay = f.ChDelayAdj[1];
    std::atomic<bool> armed = false;
    b.inst.onLine = [&](const std::string &line) {
      // Channel 1 has been read already: the key arrives after its values,
      // while the window waits for the last reply.
      if (line == "*CFG? 8?" && armed.exchange(false)) {
        QCoreApplication::postEvent(delay, new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    };
    armed = true;
    f.Up1Click();
    QTRY_VERIFY_WITH_TIMEOUT(
        !f.Instrument.Tasks().ReinitRequested() && !f.Instrument.Running(vm::Work::Initialisation) && !armed, 10000);
    QTest::qWait(100);  // anything queued goes out
    bool sent = false;
    for (const std::string &l : b.inst.lines()) sent = sent || l.rfind(":PULS1:DEL", 0) == 0;
    QVERIFY(sent || delay->Value() == 0.0);
    QCOMPARE(f.Instrument.Channels()[1].Delay, delay->Value());
  }

  // Every change of the caches is told once: a whole readback as one change,
  // an edit as a change of its setting, an edit that changes none not at all.
  void cacheChangesAreToldOnceEach() {
    Bench b("5204");
    TMainForm &f = *b.form;
    QSignalSpy read(&f.Instrument, &TInstrument::ConfigurationRead);
    QSignalSpy channel(&f.Instrument, &TInstrument::ChannelChanged);
    QSignalSpy system(&f.Instrument, &TInstrument::SystemChanged);
    b.Launch();
    QCOMPARE(read.count(), 1);
    QCOMPARE(channel.count() + system.count(), 0);
    f.ChWidthAdj[2]->AssignValue(0.000002);  // as a user's step arrives
    QCOMPARE(channel.count(), 1);
    QCOMPARE(channel[0][0].toInt(), 2);
    QCOMPARE(channel[0][1].value<vm::ChannelSetting>(), vm::ChannelSetting::Width);
    f.ChReArmBtn[1]->click();
    QCOMPARE(channel.count() + system.count(), 1);
    f.Up1Click();  // a Refresh, served by the task timer
    QTRY_COMPARE_WITH_TIMEOUT(read.count(), 2, 10000);
    QTRY_VERIFY(!f.Instrument.Running(vm::Work::QueueTick));
    QCOMPARE(read.count(), 2);
    QCOMPARE(channel.count() + system.count(), 1);
  }

  void demoModeShowsTheFixedIdentityOnly() {
    PortDir dir;
    Boxes boxes;
    TMessageForm m;
    TMainForm::StartOptions o;
    o.Switches.demo = true;
    TMainForm f(o);
    f.SetMessageForm(&m);
    QVERIFY(f.Instrument.DemoMode());
    f.Instrument.Launch();
    QCOMPARE(f.windowTitle(), QString(" Model 5204  SW Version: 0.0.4.0 ComPort: Demo"));
    QCOMPARE(f.findChild<QLabel *>("SerialNumberlbl")->text(), QString("Serial Number: 1234"));
    QCOMPARE(f.findChild<QLabel *>("FPGAVersionlbl")->text(), QString("FPGA Ver: 1.25"));
    QCOMPARE(f.Instrument.SettingsList().size(), 1);
    QVERIFY(f.findChild<QWidget *>("ChPageControl")->isHidden());
    QVERIFY(f.findChild<QWidget *>("SystemPageControl")->isHidden());
    QCOMPARE(f.findChild<QTabWidget *>("ChPageControl")->count(), 1);
    // Polling ends at its first tick.
    QVERIFY(f.Instrument.findChild<QTimer *>("StatusTimer")->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!f.Instrument.findChild<QTimer *>("StatusTimer")->isActive(), 3000);
    QVERIFY(!f.Instrument.Running(vm::Work::Initialisation));
  }

  // A reply field that cannot be converted ends the reading; the user is
  // told and the program goes on working.
  void conversionErrorLeavesAWorkingWindow() {
    Bench b("5208");
    TMainForm &f = *b.form;
    b.inst.set("*CFG? 3?", "1  0.0005 NORM 1 1 1 0 TTL NORM 5 4 DIS DIS DIS HIGH T0");
    b.Launch();
    QCOMPARE(b.boxes.texts(), QStringList({"'' is not a valid floating point value"}));
    QCOMPARE(b.inst.count("*CFG? 4?"), 0);  // nothing after the failing block
    QVERIFY(f.Instrument.SettingsList().last().startsWith("*CFG 3 1  0.0005"));
    QVERIFY(f.ChEnablebox[3]->isChecked());  // fields before the error applied
    // What was read is on show, with its rules applied, at the first
    // initialisation too.
    QVERIFY(!b.child("SystemPageControl")->isHidden() && !b.child("ChPageControl")->isHidden());
    QVERIFY(f.findChild<TPlusSpinEdit *>("PeriodAdj")->SpinEnabled());
    QVERIFY(!f.Instrument.CommandsDisabled());
    QVERIFY(f.Instrument.findChild<QTimer *>("StatusTimer")->isActive() &&
            (f.Instrument.findChild<QTimer *>("TaskTimer")->isActive() || !f.Instrument.Tasks().TasksPending()));
    QVERIFY(b.messageForm.isHidden());
    QVERIFY(!f.Instrument.Running(vm::Work::QueueTick) && !f.Instrument.Running(vm::Work::Initialisation) &&
            !f.Instrument.Tasks().ReinitRequested());

    // Edits reach the instrument again.
    f.QueuedCommandToPort(":PULS1:DEL 0.00000002500");
    QTRY_COMPARE_WITH_TIMEOUT(b.inst.count(":PULS1:DEL 0.00000002500"), 1, 5000);

    // The same through a recall served by the task timer; a command queued
    // before it survives and goes out before the recall, so that the
    // re-reading shows what the instrument then holds.
    b.inst.set("*CFG? 0?", "0 x NORM 1 1 1 0");
    f.QueuedCommandToPort(":PULS0:MOD NORM");
    f.RecallStorageBin(f.findChild<QAction *>("BinRestore1"));
    QTRY_COMPARE_WITH_TIMEOUT(b.boxes.seen.size(), size_t(2), 5000);
    QCOMPARE(b.boxes.texts().last(), QString("'x' is not a valid floating point value"));
    QTRY_COMPARE_WITH_TIMEOUT(b.inst.count(":PULS0:MOD NORM"), 1, 5000);
    QVERIFY(b.inst.find(":PULS0:MOD NORM") < b.inst.find("*RCL 1"));
    QTRY_VERIFY(!f.Instrument.Running(vm::Work::QueueTick));
    QVERIFY(!f.Instrument.Tasks().RecallRequested() && !f.Instrument.CommandsDisabled());
    QVERIFY(f.Instrument.findChild<QTimer *>("StatusTimer")->isActive() &&
            (f.Instrument.findChild<QTimer *>("TaskTimer")->isActive() || !f.Instrument.Tasks().TasksPending()));
  }

  void numbersFromComponentNames() {
    QCOMPARE(StripNonDigits("BinRestore0"), QString("0"));
    QCOMPARE(StripNonDigits("ChControlModeSel12"), QString("12"));
    QCOMPARE(StripNonDigits("a1b2\u00e93"), QString("123"));
    QCOMPARE(NumberFromComponentName(QString("BinSave6")), std::optional<int>(6));
    QCOMPARE(NumberFromComponentName(QString("Up")), std::optional<int>());
    QCOMPARE(NumberFromComponentName(QString("Bin99999999999")), std::optional<int>());
  }
};

QTEST_MAIN(MainInitTest)
#include "test_main_init.moc"
