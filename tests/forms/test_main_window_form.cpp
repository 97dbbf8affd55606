// The main window's description as the window code relies on it: every
// control it names exists under that name, the controls keep to the rules the
// handlers assume (limits hold the value, typed lists add nothing, hints show
// only where meant), the channel pages are independent renamed copies, and the
// model trimming helpers can run again. The design's places, captions and
// items are the data of forms/MainWindowForm.cpp and are not written out a
// second time here; the snapshots below are for a look by eye.
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include "controls/plussped.h"
#include "forms/FormArt.h"
#include "forms/MainWindowForm.h"

namespace {

QStringList Items(const QComboBox *c) {
  QStringList l;
  for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
  return l;
}
QStringList Items(const QListWidget *c) {
  QStringList l;
  for (int i = 0; i < c->count(); ++i) l << c->item(i)->text();
  return l;
}

// Names of every widget in the subtree whose name ends in the number n.
QStringList NamesEndingIn(const QWidget *root, int n) {
  QStringList out;
  const QString suffix = QString::number(n);
  for (const QWidget *c : root->findChildren<QWidget *>())
    if (c->objectName().endsWith(suffix) && c->objectName().startsWith("Ch")) out << c->objectName();
  out.sort();
  return out;
}

// Counts the wheel events that reach a widget.
class WheelCounter : public QObject {
public:
  explicit WheelCounter(int *count) : Count(count) {}
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Wheel) ++*Count;
    return false;
  }
  int *Count;
};

}  // namespace

class MainWindowFormTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QMainWindow> Built() {
    auto w = std::make_unique<QMainWindow>();
    forms::BuildMainWindow(w.get());
    return w;
  }

  void Shoot(QMainWindow *w, const QString &file) {
    QDir().mkpath(VM_ARTIFACT_DIR);
    const QString path = QString(VM_ARTIFACT_DIR) + "/" + file;
    QVERIFY2(w->grab().save(path), qPrintable(path));
  }

private Q_SLOTS:
  // The window reaches its controls through the members BuildMainWindow
  // returns; the probe and the tests find them by name: both must agree.
  void everyNamedControlIsBuiltOnceUnderItsName() {
    auto w = std::make_unique<QMainWindow>();
    const forms::TMainWindowControls ui = forms::BuildMainWindow(w.get());
    forms::ForEachFixedControl(ui, [&](const char *name, QObject *control, auto) {
      const QList<QObject *> found = w->findChildren<QObject *>(QLatin1String(name));
      QVERIFY2(found.size() == 1 || (found.size() == 2 && qobject_cast<QMenu *>(control)), name);
      QVERIFY2(found.contains(control), name);
    });
    // Each channel-1 name exists once, and so does each array's element 1.
    for (const char *array : forms::kChannelArrays)
      QVERIFY2(forms::ChannelControl(w.get(), array, 1), array);
    const QStringList ch1 = NamesEndingIn(w.get(), 1);
    QCOMPARE(ch1.size(), 35);  // the page box, 16 groups, 18 controls
    QCOMPARE(QSet<QString>(ch1.begin(), ch1.end()).size(), ch1.size());
  }

  void windowIsFixedWithTheClientAreaBelowTheMenu() {
    auto w = Built();
    QCOMPARE(w->windowTitle(), QString("5200 Pulse Generator"));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->centralWidget()->objectName(), QString("MainClient"));
    QCOMPARE(w->centralWidget()->size(), QSize(678, 739));
    QCOMPARE(w->centralWidget()->y(), w->menuBar()->height());
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->height(), 739 + w->menuBar()->height());
    // Everything lies inside the client area (the page control of the
    // channels reaches its group's right edge by design).
    for (const char *n : {"SystemOptions", "ChannelGrp", "TerminalBoxgrp", "SystemInfoGrp", "RunStopbtn"}) {
      const QWidget *c = w->findChild<QWidget *>(n);
      QVERIFY2(QRect(0, 0, 678, 739).contains(c->geometry()), n);
    }
  }

  // A label added by code that never set it up still shows markup as written
  // (an <img> would make the label open and read the file it names).
  void aLabelNobodySetUpShowsPlainText() {
    auto w = Built();
    auto *later = new QLabel(QStringLiteral("Firmware Ver: <img src=/nonexistent/x>"), w->centralWidget());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(later->textFormat(), Qt::PlainText);
  }

  void menuStateAtCreation() {
    auto w = Built();
    QVERIFY(w->findChild<QAction *>("EnableLoggingMenu")->isCheckable());
    QVERIFY(!w->findChild<QAction *>("EnableLoggingMenu")->isChecked());
    // The service window's item appears only for an instrument that allows it.
    QVERIFY(!w->findChild<QAction *>("ServiceWindowMenu")->isVisible());
    QVERIFY(w->findChild<QAction *>("ServiceMenu")->isVisible());
  }

  // Every spin edit starts inside its own limits (a value outside would be
  // clamped, and sent, by the first edit), drawn the one way.
  void spinEditsStartInsideTheirLimits() {
    auto w = Built();
    const auto spins = w->findChildren<TPlusSpinEdit *>();
    QVERIFY(!spins.isEmpty());
    for (const TPlusSpinEdit *c : spins) {
      const QByteArray name = c->objectName().toLatin1();
      QVERIFY2(c->MinValue() <= c->Value() && c->Value() <= c->MaxValue(), name);
      QVERIFY2(c->Increment() > 0, name);
      QCOMPARE(c->BorderStyle(), bsNone);
      QVERIFY2(!c->AutoSize(), name);
      QCOMPARE(c->font().pixelSize(), spins.first()->font().pixelSize());
    }
  }

  void listsKeepTheirSelectionAndTakeNoTypedItems() {
    auto w = Built();
    for (const QComboBox *c : w->findChildren<QComboBox *>()) {
      const QString name = c->objectName();
      QVERIFY2(c->currentIndex() < c->count(), qPrintable(name));
      if (c->currentIndex() >= 0) QCOMPARE(c->currentText(), c->itemText(c->currentIndex()));
      // The channel lists and the terminal line take typed text; nothing typed
      // is added to a list by the list itself.
      const bool typed = name.startsWith("Ch") || name == "SendEdit";
      QVERIFY2(c->isEditable() == typed, qPrintable(name));
      QCOMPARE(c->insertPolicy(), QComboBox::NoInsert);
    }
    QCOMPARE(w->findChild<QComboBox *>("CounterSourceSel")->placeholderText(), QString("To"));
    auto *mux = w->findChild<QListWidget *>("ChMuxSelect1");
    QCOMPARE(Items(mux), (QStringList{"A", "B", "C", "D", "E", "F", "G", "H"}));
    QCOMPARE(forms::CheckListColumns(mux), 4);
    for (int i = 0; i < mux->count(); ++i) {
      QCOMPARE(mux->item(i)->checkState(), Qt::Unchecked);
      QVERIFY(mux->item(i)->flags() & Qt::ItemIsUserCheckable);
    }
    // Four columns in two rows: E sits below A.
    QCOMPARE(mux->visualItemRect(mux->item(4)).x(), mux->visualItemRect(mux->item(0)).x());
    QVERIFY(mux->visualItemRect(mux->item(4)).y() > mux->visualItemRect(mux->item(0)).y());
    QVERIFY(mux->visualItemRect(mux->item(7)).bottom() < mux->viewport()->height());
  }

  // A wheel turned with the pointer resting on a list, no click, must not
  // step it (each step sends a command); with keyboard focus it does.
  void listsTakeTheWheelOnlyWithFocus() {
    auto w = Built();
    w->findChild<QWidget *>("SystemPageControl")->show();
    w->findChild<QWidget *>("ChPageControl")->show();
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->findChild<QWidget *>("RunStopbtn")->setFocus();
    for (const char *name : {"SystemModeSel", "ChModeSel1"}) {  // fixed and typed lists
      auto *list = w->findChild<QComboBox *>(name);
      QSignalSpy activated(list, &QComboBox::activated);
      int parentWheels = 0;
      auto *count = new WheelCounter(&parentWheels);
      list->parentWidget()->installEventFilter(count);
      // Through the window as the platform delivers it: the pointer's
      // widget first, then its parents while it is ignored.
      auto turn = [&] {
        const QPointF at = list->mapTo(w.get(), QPointF(list->width() / 2.0, list->height() / 2.0));
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&e);
        static_cast<QObject *>(w->windowHandle())->event(&e);
      };
      const int before = list->currentIndex();
      turn();
      QCOMPARE(list->currentIndex(), before);
      QCOMPARE(activated.count(), 0);
      QVERIFY2(!list->hasFocus(), name);
      QCOMPARE(parentWheels, 1);
      list->setFocus();
      turn();
      QVERIFY2(list->currentIndex() != before, name);
      QCOMPARE(activated.count(), 1);
      QCOMPARE(parentWheels, 1);
      delete count;
      w->findChild<QWidget *>("RunStopbtn")->setFocus();
    }
  }

  void hintsAndStateAtCreation() {
    auto w = Built();
    // A hint marked not shown never becomes a tool tip.
    int hints = 0;
    for (const QWidget *c : w->findChildren<QWidget *>()) {
      const QVariant hint = c->property("hint");
      if (!hint.isValid()) continue;
      ++hints;
      QCOMPARE(c->toolTip(), c->property("showHint").toBool() ? hint.toString() : QString());
    }
    QVERIFY(hints > 0);
    QVERIFY(w->findChild<QCheckBox *>("ChEnablebox1")->isChecked());
    QVERIFY(!w->findChild<QCheckBox *>("AutoStartEnbl")->isChecked());
    QVERIFY(!w->findChild<QCheckBox *>("ShotCountEnbl")->isChecked());

    auto *sys = w->findChild<QTabWidget *>("SystemPageControl");
    QCOMPARE(sys->count(), 2);
    QCOMPARE(sys->tabText(0), QString("System Options"));
    QCOMPARE(sys->tabText(1), QString("Additional Options"));
    QCOMPARE(sys->widget(1)->objectName(), QString("AdditionalPage"));
    auto *ch = w->findChild<QTabWidget *>("ChPageControl");
    QCOMPARE(ch->count(), 1);
    QCOMPARE(ch->tabText(0), QString("Ch 1"));

    // Hidden at creation: both page controls, the banner, the error label,
    // the running indicator (it shows only while the outputs run).
    w->show();
    for (const char *n : {"SystemPageControl", "ChPageControl", "VMBlueBanner", "ErrorLabel", "PulseAnimate"})
      QVERIFY2(!w->findChild<QWidget *>(n)->isVisible(), n);
    for (const char *n : {"RunStopbtn", "TerminalBoxgrp", "ResponseList", "SystemInfoGrp"})
      QVERIFY2(w->findChild<QWidget *>(n)->isVisible(), n);

    auto *resp = w->findChild<QTextEdit *>("ResponseList");
    QVERIFY(resp->isReadOnly());
    QCOMPARE(resp->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(resp->lineWrapMode(), QTextEdit::NoWrap);
    QCOMPARE(w->findChild<QLabel *>("ErrorLabel")->font().pixelSize(), 27);
    // Every error text fits its label, and the label clears the running
    // animation so that both show at once.
    auto *err = w->findChild<QLabel *>("ErrorLabel");
    QVERIFY(!err->geometry().intersects(w->findChild<QWidget *>("PulseAnimate")->geometry()));
    for (const char *t : {"Over Current Error", "Over Temperature Error", "Fan Failure"})
      QVERIFY2(err->fontMetrics().horizontalAdvance(QString(t)) <= err->contentsRect().width(), t);
    QCOMPARE(w->font().pixelSize(), 11);
    QCOMPARE(w->font().family(), QString("Tahoma"));
  }

  // A control without a hint of its own shows its group's shown hint; a hint
  // marked not shown never appears.
  void hintsReachTheControlsInsideAGroup() {
    auto w = Built();
    auto *sys = w->findChild<QTabWidget *>("SystemPageControl");
    auto *ch = w->findChild<QTabWidget *>("ChPageControl");
    sys->show();
    ch->show();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto tipOver = [&](const char *name) {
      QToolTip::hideText();
      for (int i = 0; i < 100 && QToolTip::isVisible(); ++i) QTest::qWait(10);
      QWidget *c = w->findChild<QWidget *>(name);
      const QPoint at(c->width() / 2, c->height() / 2);
      QHelpEvent e(QEvent::ToolTip, at, c->mapToGlobal(at));
      QApplication::sendEvent(c, &e);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipOver("PeriodAdj"), QString("Sets system pulse period"));
    QCOMPARE(tipOver("ChDelayAdj1"), QString("Sets channel delay from selected sync source"));
    QCOMPARE(tipOver("ChModeSel1"), QString());
    QCOMPARE(tipOver("ShotCountEnbl"), QString());
  }

  void channelPagesAreRenamedIndependentCopies_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("4 channels") << 4;
    QTest::newRow("8 channels") << 8;
  }
  void channelPagesAreRenamedIndependentCopies() {
    QFETCH(int, count);
    auto w = Built();
    // Channel 1 as it stands when the pages are made is what the copies get,
    // except the multiplexer marks.
    w->findChild<QListWidget *>("ChMuxSelect1")->item(2)->setCheckState(Qt::Checked);
    for (int n = 2; n <= count; ++n) {
      QWidget *page = forms::CreateChannelPage(w.get(), n).Page;
      QVERIFY(page);
      QCOMPARE(page->objectName(), QString("TabCh%1").arg(n));
    }
    QVERIFY(!forms::CreateChannelPage(w.get(), 2).Page);  // never twice
    QVERIFY(!forms::CreateChannelPage(w.get(), 9).Page);
    auto *pc = w->findChild<QTabWidget *>("ChPageControl");
    QCOMPARE(pc->count(), count);
    for (int n = 1; n <= count; ++n) QCOMPARE(pc->tabText(n - 1), QString("Ch %1").arg(n));

    const QStringList ch1 = NamesEndingIn(w.get(), 1);
    for (int n = 2; n <= 8; ++n) {
      QStringList expected;
      if (n <= count)
        for (QString s : ch1) expected << s.chopped(1) + QString::number(n);
      expected.sort();
      QCOMPARE(NamesEndingIn(w.get(), n), expected);
      for (const char *array : forms::kChannelArrays) {
        QWidget *c = forms::ChannelControl(w.get(), array, n);
        QCOMPARE(c != nullptr, n <= count);
        if (!c) continue;
        // Same place inside the same kind of parent as channel 1's element.
        QWidget *one = forms::ChannelControl(w.get(), array, 1);
        QCOMPARE(c->geometry(), one->geometry());
        QCOMPARE(c->font().pixelSize(), one->font().pixelSize());
        QCOMPARE(c->parentWidget()->objectName().chopped(1) + "1", one->parentWidget()->objectName());
        QCOMPARE(c->property("hint"), one->property("hint"));
        QCOMPARE(c->toolTip(), one->toolTip());
      }
      if (n > count) continue;
      QWidget *page = w->findChild<QWidget *>(QString("TabCh%1").arg(n));
      QVERIFY(page->isAncestorOf(forms::ChannelControl(w.get(), "ChReArmBtn", n)));
      // Limits, values, items and captions are channel 1's.
      auto ctl = [&](const char *array, int k) { return forms::ChannelControl(w.get(), array, k); };
      for (const char *array : {"ChDelayAdj", "ChWidthAdj", "ChAmplitudeAdj", "ChBurstAdj"}) {
        auto *c = qobject_cast<TPlusSpinEdit *>(ctl(array, n));
        auto *one = qobject_cast<TPlusSpinEdit *>(ctl(array, 1));
        QCOMPARE(c->Decimals(), one->Decimals());
        QCOMPARE(c->MinValue(), one->MinValue());
        QCOMPARE(c->MaxValue(), one->MaxValue());
        QCOMPARE(c->Increment(), one->Increment());
        QCOMPARE(c->Value(), one->Value());
        QCOMPARE(c->ThousandSeparator(), one->ThousandSeparator());
      }
      for (const char *array : {"ChGateLogicSel", "ChSyncSourceSel", "ChModeSel"}) {
        auto *c = qobject_cast<QComboBox *>(ctl(array, n));
        auto *one = qobject_cast<QComboBox *>(ctl(array, 1));
        QCOMPARE(c->currentIndex(), one->currentIndex());
        QCOMPARE(c->isEditable(), one->isEditable());
        if (QByteArray(array) != "ChSyncSourceSel") QCOMPARE(Items(c), Items(one));
      }
      QCOMPARE(qobject_cast<QCheckBox *>(ctl("ChEnablebox", n))->isChecked(),
               qobject_cast<QCheckBox *>(ctl("ChEnablebox", 1))->isChecked());
      QCOMPARE(qobject_cast<QGroupBox *>(ctl("ChDutyOnGrp", n))->title(),
               qobject_cast<QGroupBox *>(ctl("ChDutyOnGrp", 1))->title());
      // The multiplexer marks are the one thing not taken over.
      auto *mux = qobject_cast<QListWidget *>(ctl("ChMuxSelect", n));
      QCOMPARE(forms::CheckListColumns(mux), 4);
      for (int i = 0; i < mux->count(); ++i) QCOMPARE(mux->item(i)->checkState(), Qt::Unchecked);
    }

    // The copies are controls of their own.
    auto spin = [&](int n) {
      return qobject_cast<TPlusSpinEdit *>(forms::ChannelControl(w.get(), "ChWidthAdj", n));
    };
    spin(count)->SetValue(0.5);
    QCOMPARE(spin(1)->Value(), 1000.0);
    qobject_cast<QComboBox *>(forms::ChannelControl(w.get(), "ChModeSel", 2))->setCurrentIndex(2);
    QCOMPARE(qobject_cast<QComboBox *>(forms::ChannelControl(w.get(), "ChModeSel", 1))->currentIndex(), 0);

    // Paging through every channel shows each page's controls.
    w->show();
    pc->show();
    for (int n = 1; n <= count; ++n) {
      pc->setCurrentIndex(n - 1);
      QVERIFY(forms::ChannelControl(w.get(), "ChMuxSelect", n)->isVisible());
      QVERIFY(forms::ChannelControl(w.get(), "ChDelayAdj", n)->isVisible());
    }
    // The tabs fit in one row within the page control.
    QVERIFY(pc->tabBar()->tabRect(count - 1).right() < pc->width());
    QCOMPARE(pc->tabBar()->tabRect(0).width(), 55);
  }

  // Pages are built from one table; a later page then takes over what channel
  // 1 shows at that moment, without sending anything (nothing is connected).
  void laterPagesTakeOverChannelOnesState() {
    auto w = Built();
    QVERIFY(!forms::CreateChannelPage(w.get(), 1).Page);  // built with the window
    QVERIFY(!forms::CreateChannelPage(w.get(), 0).Page);
    auto *width1 = qobject_cast<TPlusSpinEdit *>(forms::ChannelControl(w.get(), "ChWidthAdj", 1));
    width1->setDecimals(11);
    width1->SetValue(2.5e-08);
    w->findChild<QComboBox *>("ChModeSel1")->setCurrentIndex(2);
    w->findChild<QCheckBox *>("ChEnablebox1")->setChecked(false);
    forms::TrimChannelPage(w.get(), 1, 4);
    w->findChild<QGroupBox *>("ChDelayGrp1")->setTitle("Delay!");
    forms::CreateChannelPage(w.get(), 2);

    auto *width2 = qobject_cast<TPlusSpinEdit *>(forms::ChannelControl(w.get(), "ChWidthAdj", 2));
    QCOMPARE(width2->Decimals(), 11);
    QCOMPARE(width2->Value(), 2.5e-08);
    QCOMPARE(w->findChild<QComboBox *>("ChModeSel2")->currentText(), QString("Burst"));
    QVERIFY(!w->findChild<QCheckBox *>("ChEnablebox2")->isChecked());
    QCOMPARE(Items(w->findChild<QComboBox *>("ChControlModeSel2")),
             (QStringList{"Disabled", "Gate A", "Inhibit A"}));
    QCOMPARE(w->findChild<QListWidget *>("ChMuxSelect2")->count(), 4);
    QCOMPARE(w->findChild<QGroupBox *>("ChDelayGrp2")->title(), QString("Delay!"));
    QCOMPARE(w->findChild<QGroupBox *>("ChFunctGrp2")->title(), QString());
  }

  // Tab reads a page row by row, left to right, and a page made later joins
  // that order instead of trailing the window's last control; each control
  // is named in words for assistive tools.
  void focusFollowsThePageAndControlsAreNamed() {
    auto w = Built();
    forms::CreateChannelPage(w.get(), 2);
    auto chain = [&w](const QString &from, int count) {
      QStringList names;
      QWidget *c = w->findChild<QWidget *>(from);
      for (int guard = 0; c && names.size() < count && guard < 2000; ++guard) {
        const bool stop = (c->focusPolicy() & Qt::TabFocus) && !c->focusProxy() &&
                          !c->objectName().isEmpty();
        if (stop) names << c->objectName();
        c = c->nextInFocusChain();
      }
      return names;
    };
    QCOMPARE(chain("ChEnablebox2", 9),
             (QStringList{"ChEnablebox2", "ChReArmBtn2", "ChDelayAdj2", "ChModeSel2",
                          "ChSyncSourceSel2", "ChDutyOnAdj2", "ChControlModeSel2", "ChWidthAdj2",
                          "ChBurstAdj2"}));
        QCOMPARE(chain("ChMuxSelect2", 3), (QStringList{"ChMuxSelect2", "SendEdit", "SendBtn"}));
    QCOMPARE(chain("AutoStartEnbl", 4),
             (QStringList{"AutoStartEnbl", "SystemModeSel", "SysDutyOnAdj", "TrigModeSel"}));

    QWidget *delay = w->findChild<QWidget *>("ChDelayAdj2");
    QCOMPARE(delay->accessibleName(), QString("Channel B delay, seconds"));
    QCOMPARE(delay->accessibleDescription(), QString("Sets channel delay from selected sync source"));
    QCOMPARE(w->findChild<QWidget *>("ChReArmBtn2")->accessibleName(), QString("Channel B re-arm"));
  }

  // The window keeps the focused control per page: a click on a tab must be
  // seen before the page switches, while the focus is still in place.
  void aTabClickIsSeenBeforeThePageSwitches() {
    auto w = Built();
    forms::CreateChannelPage(w.get(), 2);
    auto *pc = w->findChild<QTabWidget *>("ChPageControl");
    pc->show();
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QWidget *delay1 = w->findChild<QWidget *>("ChDelayAdj1");
    delay1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), delay1);
    int indexSeen = -1;
    QWidget *focusSeen = nullptr;
    connect(pc, &QTabWidget::tabBarClicked, this, [&](int) {
      indexSeen = pc->currentIndex();
      focusSeen = QApplication::focusWidget();
    });
    QTest::mouseClick(pc->tabBar(), Qt::LeftButton, {}, pc->tabBar()->tabRect(1).center());
    QCOMPARE(pc->currentIndex(), 1);
    QCOMPARE(indexSeen, 0);
    QCOMPARE(focusSeen, delay1);
  }

  void channelArraysRefuseWrongKinds() {
    auto w = Built();
    QCOMPARE(forms::ChannelArrayKind("ChMuxSelect"), QString("QListWidget"));
    QCOMPARE(forms::ChannelArrayKind("ChAmplitudeAdjGrp"), QString("QGroupBox"));
    QCOMPARE(forms::ChannelArrayKind("ChEnablebox"), QString("QCheckBox"));
    QVERIFY(forms::ChannelControl(w.get(), "ChDelayAdj", 0) == nullptr);
    // A name that exists but is not of the array's kind is a programming error.
    auto *odd = new QLabel(w->centralWidget());
    odd->setObjectName("ChWidthAdj7");
    QVERIFY_THROWS_EXCEPTION(std::logic_error, forms::ChannelControl(w.get(), "ChWidthAdj", 7));
  }

  void modelTrimmingIsRepeatable() {
    auto w = Built();
    for (int n = 2; n <= 4; ++n) forms::CreateChannelPage(w.get(), n);
    for (int pass = 0; pass < 2; ++pass) {
      for (int n = 1; n <= 4; ++n) forms::TrimChannelPage(w.get(), n, 4);
      for (int n = 1; n <= 4; ++n) {
        QCOMPARE(Items(qobject_cast<QComboBox *>(forms::ChannelControl(w.get(), "ChControlModeSel", n))),
                 (QStringList{"Disabled", "Gate A", "Inhibit A"}));
        QCOMPARE(Items(qobject_cast<QComboBox *>(forms::ChannelControl(w.get(), "ChPhaseSyncSel", n))),
                 (QStringList{"Disabled", "Sync A", "Sync T"}));
        QCOMPARE(Items(qobject_cast<QListWidget *>(forms::ChannelControl(w.get(), "ChMuxSelect", n))),
                 (QStringList{"A", "B", "C", "D"}));
      }
      auto *sync3 = qobject_cast<QComboBox *>(forms::ChannelControl(w.get(), "ChSyncSourceSel", 3));
      forms::TrimSyncSourceList(sync3, 3, 4);
      QCOMPARE(Items(sync3), (QStringList{"T0", "Ch A", "Ch B", "Ch D"}));
      forms::ApplyModelToAdditionalPage(w.get(), 4);
      QCOMPARE(Items(w->findChild<QComboBox *>("CounterSourceSel")),
               (QStringList{"T0", "Ch A", "Ch B", "Ch C", "Ch D"}));
    }
    QVERIFY(!w->findChild<QGroupBox *>("ExternalInputClkGrp")->isEnabled());
    QVERIFY(w->findChild<QGroupBox *>("ExternalOutputClkGrp")->isHidden());

    // Eight channels keep every item; the sync list loses only the channel's own entry.
    auto w8 = Built();
    forms::CreateChannelPage(w8.get(), 2);
    forms::TrimChannelPage(w8.get(), 2, 8);
    QCOMPARE(qobject_cast<QComboBox *>(forms::ChannelControl(w8.get(), "ChControlModeSel", 2))->count(), 4);
    QCOMPARE(qobject_cast<QListWidget *>(forms::ChannelControl(w8.get(), "ChMuxSelect", 2))->count(), 8);
    auto *sync2 = qobject_cast<QComboBox *>(forms::ChannelControl(w8.get(), "ChSyncSourceSel", 2));
    forms::TrimSyncSourceList(sync2, 2, 8);
    QCOMPARE(Items(sync2), (QStringList{"T0", "Ch A", "Ch C", "Ch D", "Ch E", "Ch F", "Ch G", "Ch H"}));
    forms::TrimSyncSourceList(sync2, 2, 8);
    QCOMPARE(sync2->count(), 8);
    forms::ApplyModelToAdditionalPage(w8.get(), 8);
    QVERIFY(!w8->findChild<QGroupBox *>("ExternalInputClkGrp")->isHidden());
    QCOMPARE(w8->findChild<QComboBox *>("CounterSourceSel")->count(), 9);

    // The multiplexer's layout per channel count.
    auto *mux = qobject_cast<QListWidget *>(forms::ChannelControl(w8.get(), "ChMuxSelect", 1));
    forms::SetMuxLayout(mux, 2);
    QCOMPARE(forms::CheckListColumns(mux), 2);
    QCOMPARE(mux->height(), 20);
    forms::SetMuxLayout(mux, 8);
    QCOMPARE(forms::CheckListColumns(mux), 4);
    QCOMPARE(mux->height(), 40);
  }

  void pulseAnimationRunsAtTheSetSpeed() {
    auto w = Built();
    auto *anim = qobject_cast<forms::TPulseAnimation *>(w->findChild<QLabel *>("PulseAnimate"));
    QVERIFY(anim);
    QVERIFY(!anim->Animating());
    anim->setSpeed(200);
    QCOMPARE(anim->FrameInterval(), forms::TPulseAnimation::kFrameMs / 2);
    anim->show();
    anim->Start();
    QVERIFY(anim->FrameCount() > 1);
    const int first = anim->CurrentFrame();
    QTRY_VERIFY(anim->CurrentFrame() != first);
    anim->Stop();
    QVERIFY(!anim->Animating());
    const int stopped = anim->CurrentFrame();
    QTest::qWait(3 * anim->FrameInterval());
    QCOMPARE(anim->CurrentFrame(), stopped);
    QVERIFY(!anim->pixmap().isNull());
    QCOMPARE(w->findChild<QLabel *>("VMBlueBanner")->pixmap().size(), QSize(561, 72));
  }

  // Pictures of the window as the user sees it after an initialisation.
  void snapshots_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("4") << 4;
    QTest::newRow("8") << 8;
  }
  void snapshots() {
    QFETCH(int, count);
    auto w = Built();
    for (int n = 2; n <= count; ++n) forms::CreateChannelPage(w.get(), n);
    for (int n = 1; n <= count; ++n) {
      forms::TrimChannelPage(w.get(), n, count);
      auto *mux = qobject_cast<QListWidget *>(forms::ChannelControl(w.get(), "ChMuxSelect", n));
      forms::SetMuxLayout(mux, count);
      mux->item(n - 1)->setCheckState(Qt::Checked);
    }
    forms::ApplyModelToAdditionalPage(w.get(), count);
    w->findChild<QWidget *>("VMBlueBanner")->show();
    w->findChild<QWidget *>("SystemPageControl")->show();
    w->findChild<QWidget *>("ChPageControl")->show();
    auto *anim = qobject_cast<forms::TPulseAnimation *>(w->findChild<QLabel *>("PulseAnimate"));
    anim->show();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    Shoot(w.get(), QString("main-window-%1ch.png").arg(count));
    auto *sys = w->findChild<QTabWidget *>("SystemPageControl");
    sys->setCurrentIndex(1);
    auto *ch = w->findChild<QTabWidget *>("ChPageControl");
    ch->setCurrentIndex(count - 1);
    w->findChild<QWidget *>("ErrorLabel")->show();
    Shoot(w.get(), QString("main-window-%1ch-additional.png").arg(count));
  }
};

QTEST_MAIN(MainWindowFormTest)
#include "test_main_window_form.moc"
