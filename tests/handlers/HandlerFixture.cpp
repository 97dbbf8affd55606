/*
 * Builds a main window without its start-up step, then gives it the pages, trims, model settings
 * and handler connections for a chosen channel count, and shows it active so input events reach
 * it. While the fixture lives, a guard from the instrument's Start holds the queue, so commands
 * pile up where Pending can read them and Take can drain them. A message hook records each box's
 * text and answers OK; the destructor puts back the hook it replaced. The static helpers send real
 * mouse and key events, so the widgets emit the same signals a user's input does.
 */
#include "HandlerFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include "controls/plussped.h"
#include "forms/MainWindowForm.h"

HandlerFixture::HandlerFixture(int channelCount) {
  TStartOptions options;
  // Start-up is skipped, so the steps below must build and connect the pages themselves, in this
  // order.
  options.RunFormCreate = false;
  Form = std::make_unique<TMainForm>(options);
  // The guard lives in the optional for the whole fixture, which keeps the queue held until
  // destruction.
  QueueHeld.emplace(Form->Instrument.Start(vm::Work::QueueTick));
  Form->Instrument.SetChannelCount(channelCount);
  Form->CreateChannelTabs();
  for (int n = 1; n <= channelCount; ++n) {
    // Each page from 1 to channelCount is trimmed, and so is its sync-source list; with 4
    // channels, list 1 keeps T0, Ch B, Ch C and Ch D.
    forms::TrimChannelPage(Form.get(), n, channelCount);
    forms::TrimSyncSourceList(
        forms::ChannelControlAs<QComboBox>(Form.get(), QStringLiteral("ChSyncSourceSel"), n), n,
        channelCount);
  }
  forms::ApplyModelToAdditionalPage(Form.get(), channelCount);
  Form->ConnectSystemHandlers();
  for (int n = 1; n <= channelCount; ++n) Form->ConnectChannelHandlers(n);
  for (const char *pages : {"SystemPageControl", "ChPageControl"})
    if (auto *p = Form->findChild<QTabWidget *>(QString::fromLatin1(pages))) p->show();
  Form->show();
  Form->activateWindow();
  // Focus and key clicks only land once the window is active.
  QVERIFY(QTest::qWaitForWindowActive(Form.get()));
  OldHook = vm::SetMessageHook([this](const vm::MessageRequest &r) {
    Messages << r.text;
    return QMessageBox::Ok;
  });
  // Discards whatever the setup queued, so each test starts from an empty queue.
  Take();
}

HandlerFixture::~HandlerFixture() { vm::SetMessageHook(OldHook); }

QStringList HandlerFixture::Pending() const {
  QStringList out;
  for (const vm::TaskQueue::Entry &e : Form->Instrument.Tasks().PendingCommands())
    out << QString::fromStdString(e.command);
  return out;
}

QStringList HandlerFixture::Take() {
  QStringList out = Pending();
  // TakeNextCommand returns false once the queue is empty; the list was copied before draining.
  while (Form->Instrument.TakeNextCommand()) {
  }
  return out;
}

void HandlerFixture::ChooseItem(QComboBox *list, const QString &caption) {
  const int row = list->findText(caption);
  // The caption is passed as the failure message; an absent item stops here, before the popup
  // opens.
  QVERIFY2(row >= 0, qPrintable(caption));
  list->showPopup();
  QAbstractItemView *view = list->view();
  QVERIFY(QTest::qWaitForWindowExposed(view->window()));
  const QRect r = view->visualRect(view->model()->index(row, list->modelColumn()));
  // Clicks the centre of the row's rectangle in the open popup, so selection and activation happen
  // as they do for a user.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  // QTRY_VERIFY polls until the popup has closed, so the handler has run before the caller checks
  // the queue.
  QTRY_VERIFY(!view->window()->isVisible());
}

void HandlerFixture::TypeIntoList(QComboBox *list, const QString &text) {
  QLineEdit *edit = list->lineEdit();
  QVERIFY(edit);
  list->setFocus();
  // Selecting everything first makes the typed text replace the current text instead of being
  // appended to it.
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

void HandlerFixture::KeyOnDigit(TPlusSpinEdit *spin, int exponent, int key) {
  spin->setFocus();
  spin->SetIncExponent(exponent);
  QTest::keyClick(spin, Qt::Key(key));
}

void HandlerFixture::TypeDigit(TPlusSpinEdit *spin, int exponent, char digit) {
  spin->setFocus();
  spin->SetIncExponent(exponent);
  QTest::keyClicks(spin, QString(QChar(digit)));
}

void HandlerFixture::ToggleCheckItem(QListWidget *list, int row) {
  list->setFocus();
  list->setCurrentRow(row);
  QTest::keyClick(list, Qt::Key_Space);
}

void HandlerFixture::Preset(int channel, vm::ChannelSetting field, double value) {
  // For this scope the hold stops the change from being queued, so only the cache takes the value.
  const vm::HoldCount::Hold off(Form->Instrument.HoldCommands());
  Form->Instrument.SetChannel(channel, field, value);
}

void HandlerFixture::Preset(vm::SystemSetting field, double value) {
  const vm::HoldCount::Hold off(Form->Instrument.HoldCommands());
  Form->Instrument.SetSystem(field, value);
}
