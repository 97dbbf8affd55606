// The numeric spin edit as a widget: step buttons and auto-repeat, keys,
// mouse, typed digits, the disabled state, OnChange, and where it draws.
#include <QtTest>
#include <QAccessible>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <memory>

#include "controls/plussped.h"

namespace {

// Builds a window holding the spin edit and a second edit that can take the focus away. Auto-size
// is off, and the geometry and the 15-pixel Tahoma font are fixed, so pixel positions repeat from
// run to run. The spy is created last, so the setup's own SetValue is never counted.
struct Fixture {
  QWidget window;
  TPlusSpinEdit *spin;
  QLineEdit *other;
  std::unique_ptr<QSignalSpy> changes;

  Fixture(int decimals, double value, QChar sep = QLatin1Char(',')) {
    window.resize(320, 60);
    spin = new TPlusSpinEdit(&window);
    spin->setAutoSize(false);
    spin->setBorderStyle(bsNone);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(15);
    spin->setFont(f);
    spin->setDecimals(decimals);
    spin->setThousandSeparator(sep);
    spin->SetValue(value);
    spin->setGeometry(10, 10, 220, 24);
    other = new QLineEdit(&window);
    other->setGeometry(240, 10, 60, 24);
    window.show();
    window.activateWindow();
    // The window must be active before the tests run, because focus changes and key events only
    // reach widgets in the active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    changes = std::make_unique<QSignalSpy>(spin, &TPlusSpinEdit::OnChange);
  }
  // These lookups only work if the control names its step buttons and its timer by exactly these
  // object names.
  QPushButton *up() const { return spin->findChild<QPushButton *>(QStringLiteral("fUpButton")); }
  QPushButton *down() const { return spin->findChild<QPushButton *>(QStringLiteral("fDownButton")); }
  QTimer *timer() const { return spin->findChild<QTimer *>(QStringLiteral("fTimer")); }
};

// The mouse event is built by hand so the held buttons can be chosen freely. A move carries
// NoButton as its cause but reports the given held state, and sendEvent delivers it at once.
void SendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
  QMouseEvent ev(type, QPointF(pos), QPointF(w->mapToGlobal(pos)),
                 type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &ev);
}
// Press always hits the button's centre with the left button held. Release holds nothing and can
// land anywhere, even outside the button. MoveHeld keeps the left button down while moving.
void Press(QWidget *b) { SendMouse(b, QEvent::MouseButtonPress, b->rect().center(), Qt::LeftButton); }
void Release(QWidget *b, QPoint at) { SendMouse(b, QEvent::MouseButtonRelease, at, Qt::NoButton); }
void MoveHeld(QWidget *b, QPoint at) { SendMouse(b, QEvent::MouseMove, at, Qt::LeftButton); }

// Sends one key press and tells whether the control consumed it.
bool KeyAccepted(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {}) {
  // A QEvent starts out accepted, and a widget that does not use a key calls ignore() on it. The
  // flag read after delivery therefore shows whether the control consumed the key.
  QKeyEvent ev(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &ev);
  return ev.isAccepted();
}

// Calls the control's RepeatTick slot by name, in place of a timer timeout, so no real time
// passes. The QVERIFY fails if no invokable method of that name exists.
void Tick(TPlusSpinEdit *spin) { QVERIFY(QMetaObject::invokeMethod(spin, "RepeatTick")); }

// Converting to RGB32 makes pixel() return plain colour values that two renderings can compare.
QImage Render(TPlusSpinEdit *s) { return s->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Horizontal extent of the pixels that differ between two renderings.
std::pair<int, int> DiffColumns(const QImage &a, const QImage &b) {
  // If no pixel differs, the result stays at (INT_MAX, -1), and callers detect that case through
  // hi < 0. Both images are assumed to have the same size.
  int lo = INT_MAX, hi = -1;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
  return {lo, hi};
}

// Takes the smallest qGray value over the rectangle, edges included, so a lower result means
// darker ink. An empty rectangle gives 255.
int DarkestGrey(const QImage &img, QRect area) {
  int darkest = 255;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) darkest = std::min(darkest, qGray(img.pixel(x, y)));
  return darkest;
}

}  // namespace

class SpinEditTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void heldButtonStepsAt0_500_650_800_950_1100();
  void draggingOffPausesAndReleaseAnywhereEnds();
  void trackingSpinRaisesOnChangePerStep();
  void keysStepMoveAndZero();
  void typedDigitsOverwriteAndMoveRight();
  void arrowKeysReachControlInsideDialog();
  void clicksPickTheDigitUnderThePointer();
  void disabledControlIgnoresInputButTakesFocus();
  void onChangeOncePerEffectiveChange();
  void markedDigitBoxIsWhereTheDigitIsDrawn();
  void autoSizeFitsTheWidestLimit();
  void assistiveToolsReadAndSetTheValue();
};

// The first step comes on the press, at time 0. The next comes at 500 ms, then one every 150 ms.
// Six steps up from 0 end at 6.
void SpinEditTest::heldButtonStepsAt0_500_650_800_950_1100() {
  Fixture f(0, 0);
  f.spin->setTrackSpin(false);
  // Time advances by whatever interval the control gives its timer; ticks
  // are delivered by hand, so the schedule is checked without a real clock.
  Press(f.up());
  QVERIFY(f.spin->Spinning());
  QVERIFY(f.timer()->isActive());
  QVector<int> steps;
  double last = 0;
  int t = 0;
  // The comma joins two statements under the if: the time is recorded and the last value is
  // updated.
  if (f.spin->Value() != last) steps << t, last = f.spin->Value();
  for (;;) {
    // Time is taken from whatever interval the control sets for each tick, so a change of the
    // repeat schedule shows up in the list of steps. The 1200 ms cap stops the loop.
    t += f.timer()->interval();
    if (t > 1200) break;
    Tick(f.spin);
    if (f.spin->Value() != last) steps << t, last = f.spin->Value();
  }
  QCOMPARE(steps, QVector<int>({0, 500, 650, 800, 950, 1100}));
  QCOMPARE(f.changes->count(), 0);  // deferred to the end of the spin
  Release(f.up(), f.up()->rect().center());
  // With TrackSpin off, all six steps are announced by a single OnChange when the button is
  // released.
  QCOMPARE(f.changes->count(), 1);
  QCOMPARE(f.spin->Value(), 6.0);
  QVERIFY(!f.spin->Spinning());
  QVERIFY(!f.timer()->isActive());

  // Down button, short press: one step, one OnChange.
  Press(f.down());
  Release(f.down(), f.down()->rect().center());
  // A quick press and release still makes exactly one step, from 6 down to 5.
  QCOMPARE(f.spin->Value(), 5.0);
  QCOMPARE(f.changes->count(), 2);
}

void SpinEditTest::draggingOffPausesAndReleaseAnywhereEnds() {
  Fixture f(0, 10);
  Press(f.up());
  QCOMPARE(f.spin->Value(), 11.0);
  // (-30, -30) in the button's coordinates lies outside it. The timer keeps running, but its ticks
  // make no step until the pointer comes back.
  MoveHeld(f.up(), QPoint(-30, -30));
  Tick(f.spin);
  Tick(f.spin);
  QCOMPARE(f.spin->Value(), 11.0);  // paused while off the button
  QVERIFY(f.timer()->isActive());
  MoveHeld(f.up(), f.up()->rect().center());
  Tick(f.spin);
  QCOMPARE(f.spin->Value(), 12.0);
  Release(f.up(), QPoint(-100, 50));  // released elsewhere
  QVERIFY(!f.spin->Spinning());
  QVERIFY(!f.timer()->isActive());
  // Once the spin has ended, a tick that was already queued must not step again.
  Tick(f.spin);  // a late tick does nothing
  QCOMPARE(f.spin->Value(), 12.0);
  // TrackSpin is on by default, so each of the two steps was announced when it happened.
  QCOMPARE(f.changes->count(), 2);

  // Losing the focus mid-spin (a dialog opening) ends the spin.
  Press(f.up());
  QVERIFY(f.spin->Spinning());
  // Taking the focus away ends the spin at once, without waiting for a mouse release.
  f.other->setFocus();
  QVERIFY(!f.spin->Spinning());
  QVERIFY(!f.timer()->isActive());
}

// With IncExponent 1, each step adds 10. From 9999999 the press would give 10000009, so it is
// clamped to the maximum of 10000000, with one OnChange. Ticks at the limit change nothing and
// announce nothing.
void SpinEditTest::trackingSpinRaisesOnChangePerStep() {
  Fixture f(0, 9999999);
  f.spin->setMinValue(1);
  f.spin->setMaxValue(10000000);
  f.spin->SetIncExponent(1);
  // The spy is cleared because changing the limits and the step may or may not have raised
  // OnChange already.
  f.changes->clear();
  Press(f.up());
  QCOMPARE(f.spin->Value(), 10000000.0);  // clamped
  QCOMPARE(f.changes->count(), 1);
  Tick(f.spin);
  Tick(f.spin);
  QCOMPARE(f.changes->count(), 1);  // at the limit nothing changes
  Release(f.up(), QPoint());
  f.spin->setMinValue(0);
  f.spin->SetValue(0);
  f.changes->clear();
  Press(f.up());
  Tick(f.spin);
  Tick(f.spin);
  // With tracking on, the press and two ticks give three steps, 0 to 3, and each step is announced
  // at once. The release adds no further OnChange.
  QCOMPARE(f.changes->count(), 3);
  Release(f.up(), QPoint());
  QCOMPARE(f.changes->count(), 3);
}

void SpinEditTest::keysStepMoveAndZero() {
  Fixture f(4, 1234.5678);
  f.spin->setFocus();
  f.spin->SetIncExponent(0);
  QVERIFY(KeyAccepted(f.spin, Qt::Key_Up));
  // With IncExponent 0 each arrow key steps by 1: 1234.5678 goes to 1235.5678, then two Downs
  // bring it to 1233.5678. That makes three OnChange signals in all, and the key release adds
  // none.
  QCOMPARE(f.spin->Value(), 1235.5678);
  QVERIFY(KeyAccepted(f.spin, Qt::Key_Down));
  QVERIFY(KeyAccepted(f.spin, Qt::Key_Down));
  QCOMPARE(f.spin->Value(), 1233.5678);
  QTest::keyRelease(f.spin, Qt::Key_Down);
  QCOMPARE(f.changes->count(), 3);

  // Left and Right move the marked digit, Left raising IncExponent and Right lowering it. Both are
  // still reported as not accepted, so the window can also react to them.
  QVERIFY(!KeyAccepted(f.spin, Qt::Key_Left));
  QCOMPARE(f.spin->IncExponent(), 1);
  QVERIFY(!KeyAccepted(f.spin, Qt::Key_Right));
  QVERIFY(!KeyAccepted(f.spin, Qt::Key_Right));
  QCOMPARE(f.spin->IncExponent(), -1);
  for (int i = 0; i < 6; ++i) KeyAccepted(f.spin, Qt::Key_Right);
  // Six more presses of Right from -1 would reach -7, but the mark stops at -4, which is minus the
  // number of decimals.
  QCOMPARE(f.spin->IncExponent(), -4);  // stops at the last decimal

  f.spin->SetIncExponent(-2);
  // Ctrl+0 zeroes every digit right of the mark. At -2, 1233.5678 becomes 1233.56. At 1, it
  // becomes 1230, and the keypad version with no text works the same way.
  QVERIFY(KeyAccepted(f.spin, Qt::Key_0, Qt::ControlModifier, QStringLiteral("0")));
  QCOMPARE(f.spin->Value(), 1233.56);
  f.spin->SetIncExponent(1);
  QVERIFY(KeyAccepted(f.spin, Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier));
  QCOMPARE(f.spin->Value(), 1230.0);

  // Left stops once the mark reaches the left edge of the control.
  for (int i = 0; i < 40; ++i) KeyAccepted(f.spin, Qt::Key_Left);
  // After forty presses of Left the mark has gone well past the four integer digits, yet its box
  // still starts inside the control.
  QVERIFY(f.spin->FocusRect().left() >= 0);
  QVERIFY(f.spin->IncExponent() > 10);

  // A long delay: zeroing right of 1e-10 keeps every digit left of it.
  f.spin->setDecimals(12);
  f.spin->AssignValue(1000.000000000250);
  f.spin->SetIncExponent(-10);
  KeyAccepted(f.spin, Qt::Key_0, Qt::ControlModifier);
  // In 1000.000000000250 the digit at 1e-10 is 2, followed by 5 and 0. Zeroing right of it gives
  // ...200. The text also shows that the separator groups the decimals in threes.
  QCOMPARE(f.spin->Text(), QStringLiteral("1,000.000,000,000,200"));

  // TrackSpin off: held Up (key repeats) raises OnChange once, on release.
  f.spin->setDecimals(0);
  f.spin->SetValue(0);
  f.spin->SetIncExponent(0);
  f.spin->setTrackSpin(false);
  f.changes->clear();
  QTest::keyPress(f.spin, Qt::Key_Up);
  QTest::keyPress(f.spin, Qt::Key_Up, Qt::NoModifier);
  // The last constructor argument marks this release as an auto-repeat, which the control must not
  // treat as the end of the spin.
  QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(f.spin, &repeatUp);  // auto-repeat release: still spinning
  QTest::keyPress(f.spin, Qt::Key_Up);
  // Three presses give 3. With TrackSpin off, OnChange is held back until the real release and
  // then raised once.
  QCOMPARE(f.spin->Value(), 3.0);
  QCOMPARE(f.changes->count(), 0);
  QTest::keyRelease(f.spin, Qt::Key_Up);
  QCOMPARE(f.changes->count(), 1);

  // Tab still moves the focus on.
  QTest::keyClick(f.spin, Qt::Key_Tab);
  // Tab is not taken by the control, so the focus still moves on to the next widget.
  QVERIFY(f.other->hasFocus());
}

void SpinEditTest::typedDigitsOverwriteAndMoveRight() {
  Fixture f(0, 5);
  f.spin->setFocus();
  f.spin->SetIncExponent(2);
  // Underscores fill the digit positions left of the number up to the mark, which is at hundreds
  // here.
  QCOMPARE(f.spin->Text(), QStringLiteral("__5"));
  QTest::keyClick(f.spin, Qt::Key_7, Qt::NoModifier);
  // A typed digit overwrites the marked one: 7 at the hundreds turns 5 into 705, and the mark
  // moves one place right to the tens.
  QCOMPARE(f.spin->Value(), 705.0);
  QCOMPARE(f.spin->IncExponent(), 1);
  QCOMPARE(f.changes->count(), 1);
  for (char c : {'-', '.', 'A', 'x'}) QTest::keyClick(f.spin, c);
  QCOMPARE(f.spin->Value(), 705.0);
  QCOMPARE(f.changes->count(), 1);
  // Typing 1 at the tens gives 715, then 2 at the units gives 712. At the units the mark has
  // nowhere further right to go, so it stays.
  QTest::keyClicks(f.spin, QStringLiteral("12"));
  QCOMPARE(f.spin->Value(), 712.0);
  QCOMPARE(f.spin->IncExponent(), 0);  // the last digit keeps the mark
  // With the editor disabled, typed digits are ignored, while the arrow keys are not under test
  // here.
  f.spin->setEditorEnabled(false);
  QTest::keyClick(f.spin, '9');
  QCOMPARE(f.spin->Value(), 712.0);
  f.spin->setEditorEnabled(true);

  // Negative value, mark left of its digits: a digit typed there keeps it
  // negative.
  f.spin->setMinValue(-1000);
  f.spin->setMaxValue(1000);
  f.spin->AssignValue(-42);
  f.spin->SetIncExponent(2);
  QTest::keyClick(f.spin, '3');
  // The digit 3 goes into the hundreds of the magnitude, 042, and the sign is kept, giving -342.
  QCOMPARE(f.spin->Value(), -342.0);

  // Keys it does not use go on to the window: Return, Escape, letters.
  QVERIFY(!KeyAccepted(f.spin, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
  QVERIFY(!KeyAccepted(f.spin, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")));
  QVERIFY(!KeyAccepted(f.spin, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
  QVERIFY(KeyAccepted(f.spin, Qt::Key_1, Qt::NoModifier, QStringLiteral("1")));
  f.spin->setEditorEnabled(false);
  // With the editor off, digits are refused as well and go on to the window.
  QVERIFY(!KeyAccepted(f.spin, Qt::Key_1, Qt::NoModifier, QStringLiteral("1")));
}

// Sending with a null widget makes QTest deliver the keys to whichever widget has the focus, much
// as real keys would be, inside a dialog that has a default button. Two presses of Up give 2 and
// Left moves the mark to the tens. The control keeps the focus and the dialog stays open.
void SpinEditTest::arrowKeysReachControlInsideDialog() {
  QDialog dlg;
  auto *spin = new TPlusSpinEdit(&dlg);
  spin->setDecimals(0);
  spin->setGeometry(10, 10, 150, 24);
  auto *ok = new QPushButton(QStringLiteral("OK"), &dlg);
  ok->setDefault(true);
  ok->setGeometry(10, 40, 60, 24);
  dlg.show();
  dlg.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&dlg));
  spin->setFocus();
  QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Up);  // to the focus widget
  QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Up);
  QCOMPARE(spin->Value(), 2.0);
  QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Left);
  QCOMPARE(spin->IncExponent(), 1);
  QVERIFY(spin->hasFocus());
  QVERIFY(dlg.isVisible());
}

// For each digit position from 3 down to -4, the test takes the centre of that digit's box, moves
// the mark elsewhere (to 1 when the target is 0, otherwise to 0) so that the click has to change
// it, and then clicks there.
void SpinEditTest::clicksPickTheDigitUnderThePointer() {
  Fixture f(4, 1234.5678);
  f.other->setFocus();
  for (int e = 3; e >= -4; --e) {
    f.spin->SetIncExponent(e);
    const QPoint at = f.spin->FocusRect().center();
    f.spin->SetIncExponent(e == 0 ? 1 : 0);
    QTest::mouseClick(f.spin, Qt::LeftButton, {}, at);
    QCOMPARE(f.spin->IncExponent(), e);
  }
  QVERIFY(f.spin->hasFocus());  // a click takes the focus
  QTest::mouseClick(f.spin, Qt::LeftButton, {}, QPoint(f.spin->TextLeft() - 3, 12));
  // Clicking 3 pixels left of the text picks the next position left of the four integer digits.
  QCOMPARE(f.spin->IncExponent(), 4);  // just left of the number

  // Double click on the tens zeroes everything right of them.
  f.spin->SetIncExponent(1);
  const QPoint tens = f.spin->FocusRect().center();
  f.spin->SetIncExponent(-4);
  // The single click first moves the mark to the tens. The double click then zeroes everything to
  // its right, 1234.5678 becoming 1230, with one OnChange.
  QTest::mouseClick(f.spin, Qt::LeftButton, {}, tens);
  QTest::mouseDClick(f.spin, Qt::LeftButton, {}, tens);
  QCOMPARE(f.spin->Value(), 1230.0);
  QCOMPARE(f.changes->count(), 1);
}

void SpinEditTest::disabledControlIgnoresInputButTakesFocus() {
  Fixture f(2, 12.5);
  f.spin->SetIncExponent(0);
  const QImage enabled = Render(f.spin);
  // setSpinEnabled(false) turns off input but keeps the widget enabled, so Shift+Tab can still
  // bring the focus back to it.
  f.spin->setSpinEnabled(false);
  QVERIFY(f.spin->isEnabled());  // the window itself stays enabled

  f.other->setFocus();
  QTest::keyClick(f.other, Qt::Key_Tab, Qt::ShiftModifier);
  QVERIFY(f.spin->hasFocus());
  QVERIFY(!KeyAccepted(f.spin, Qt::Key_Up));
  QTest::keyClick(f.spin, Qt::Key_Down);
  QTest::keyClick(f.spin, Qt::Key_Left);
  QTest::keyClick(f.spin, '7');
  QTest::keyClick(f.spin, Qt::Key_0, Qt::ControlModifier);
  QTest::mouseClick(f.spin, Qt::LeftButton, {}, QPoint(f.spin->TextLeft() + 2, 12));
  QTest::mouseDClick(f.spin, Qt::LeftButton, {}, QPoint(f.spin->TextLeft() + 2, 12));
  Press(f.up());
  QVERIFY(!f.timer()->isActive());
  QVERIFY(!f.up()->isDown());
  Tick(f.spin);
  Release(f.up(), QPoint());
  QCOMPARE(f.spin->Value(), 12.5);
  QCOMPARE(f.spin->IncExponent(), 0);
  // Not one of the keys, clicks or button presses above changed the value or the mark or announced
  // anything. The up button was not even drawn as pressed.
  QCOMPARE(f.changes->count(), 0);

  // Grey text and arrows instead of black.
  f.other->setFocus();
  const QImage disabled = Render(f.spin);
  // The digits, above the underline of the current one.
  const QRect text(f.spin->TextLeft(), 0, f.up()->x() - f.spin->TextLeft(), f.spin->FocusRect().bottom());
  // The enabled text is close to black. The disabled text must be clearly grey but still visible,
  // and the arrow inside the up button grey as well.
  QVERIFY(DarkestGrey(enabled, text) < 60);
  const int grey = DarkestGrey(disabled, text);
  QVERIFY2(grey >= 110 && grey < 200, qPrintable(QString::number(grey)));
  QVERIFY(DarkestGrey(disabled, f.up()->geometry().adjusted(2, 2, -2, -2)) >= 110);

  // Disabled while an arrow key is held: the release still ends the spin.
  f.spin->setSpinEnabled(true);
  f.spin->setTrackSpin(false);
  f.spin->setFocus();
  QTest::keyPress(f.spin, Qt::Key_Up);
  f.spin->setSpinEnabled(false);
  // Switching input off while a key holds the spin must not leave it stuck. The release still ends
  // the spin and announces the one step it held back.
  QTest::keyRelease(f.spin, Qt::Key_Up);
  QVERIFY(!f.spin->Spinning());
  QCOMPARE(f.changes->count(), 1);  // the deferred change is announced
  f.spin->setTrackSpin(true);
  f.changes->clear();
  f.spin->SetValue(12.5);

  // Enabled again, it works.
  f.spin->setSpinEnabled(true);
  f.spin->setFocus();
  QTest::keyClick(f.spin, Qt::Key_Up);
  // With IncExponent 0, Up steps 12.5 to 13.5 once input is on again.
  QCOMPARE(f.spin->Value(), 13.5);
}

void SpinEditTest::onChangeOncePerEffectiveChange() {
  Fixture f(2, 5);
  QSignalSpy steps(f.spin, &TPlusSpinEdit::OnSetIncrement);
  // Assigning the value the control already holds announces nothing. Assigning 6 announces one
  // change.
  f.spin->AssignValue(5);
  QCOMPARE(f.changes->count(), 0);
  f.spin->AssignValue(6);
  QCOMPARE(f.changes->count(), 1);
  f.spin->SetValue(7);
  f.spin->setDecimals(3);
  f.spin->setIncrement(0.01);
  f.spin->setThousandSeparator(QLatin1Char(' '));
  f.spin->setFocus();
  f.other->setFocus();
  // SetValue, the format setters and focus changes raise no OnChange. The increment 0.01 sets the
  // mark to -2 and raises OnSetIncrement at least once.
  QCOMPARE(f.changes->count(), 1);
  QVERIFY(steps.count() >= 1);
  QCOMPARE(f.spin->IncExponent(), -2);

  f.spin->setMinValue(1);
  f.spin->setMaxValue(10);
  QCOMPARE(f.changes->count(), 1);  // 7 lies inside
  // 20 is clamped to 10, a real change. 30 is clamped to 10 again, which equals the current value,
  // so nothing is announced.
  f.spin->AssignValue(20);  // clamps to 10
  QCOMPARE(f.changes->count(), 2);
  f.spin->AssignValue(30);  // clamps to the current value
  QCOMPARE(f.changes->count(), 2);
  f.spin->setMaxValue(4);  // lowering the limit clamps with one OnChange
  QCOMPARE(f.spin->Value(), 4.0);
  QCOMPARE(f.changes->count(), 3);
  f.spin->setIntValue(3);
  QCOMPARE(f.changes->count(), 4);
  f.spin->SetValue(2.5);
  // SetValue(2.5) is silent, and IntValue reads it as 2.
  QCOMPARE(f.spin->IntValue(), 2);
  f.spin->SetIncExponent(0);
  // With the mark at the units, RightZero drops the .5, giving one OnChange. A second call finds
  // nothing to zero and stays silent.
  f.spin->RightZero();
  QCOMPARE(f.spin->Value(), 2.0);
  QCOMPARE(f.changes->count(), 5);
  f.spin->RightZero();
  QCOMPARE(f.changes->count(), 5);
  // The signal's first argument is the control that raised it.
  QCOMPARE(f.changes->at(0).at(0).value<TPlusSpinEdit *>(), f.spin);
}

void SpinEditTest::markedDigitBoxIsWhereTheDigitIsDrawn() {
  // Each case changes only the marked digit. For example, at 1e-10 the 2 in 1000.000000000250
  // becomes a 7.
  struct Case {
    int decimals;
    double value;
    int e;
    double changed;  // same value with only the marked digit different
  } cases[] = {
      {12, 1000.000000000250, -10, 1000.000000000750},
      {12, 1000.000000000250, -12, 1000.000000000259},
      {12, 1000.000000000250, 3, 8000.000000000250},
      {9, 0.001234, -6, 0.001239},
      {0, 4000000000.0, 6, 4007000000.0},
      {0, 5, 4, 20005},  // a placeholder drawn as 0
      {2, 5, 0, 8},
  };
  for (const Case &c : cases) {
    Fixture f(c.decimals, c.value);
    f.spin->resize(260, 24);
    f.spin->SetIncExponent(c.e);
    const QRect box = f.spin->FocusRect();
    const QImage a = Render(f.spin);
    f.spin->SetValue(c.changed);
    // Changing a single digit must not move the marked box.
    QCOMPARE(f.spin->FocusRect(), box);
    const QImage b = Render(f.spin);
    const auto [lo, hi] = DiffColumns(a, b);
    const QString where = QStringLiteral("value %1 exponent %2: box %3..%4, drawn %5..%6")
                              .arg(c.value, 0, 'g', 16).arg(c.e).arg(box.left()).arg(box.right())
                              .arg(lo).arg(hi);
    QVERIFY2(hi >= 0, qPrintable(where));
    // The changed pixels must lie within the box, allowing one pixel of slack, and span at least a
    // third of its width, so a sliver of a neighbouring digit cannot pass.
    QVERIFY2(lo >= box.left() - 1 && hi <= box.right() + 1, qPrintable(where));
    QVERIFY2(hi - lo >= box.width() / 3, qPrintable(where));

    // Focused: the box is filled blue and the digit drawn white inside it.
    f.spin->setFocus();
    const QImage focused = Render(f.spin);
    // The box's top-left pixel must be pure blue. The search for white leaves out the box's two
    // bottom rows.
    QCOMPARE(QColor(focused.pixel(box.left(), box.top())), QColor(0, 0, 255));
    bool white = false;
    for (int y = box.top(); y < box.bottom() - 1; ++y)
      for (int x = box.left(); x <= box.right(); ++x) white |= qGray(focused.pixel(x, y)) > 230;
    QVERIFY2(white, qPrintable(where));
  }
}

void SpinEditTest::autoSizeFitsTheWidestLimit() {
  QWidget w;
  auto *spin = new TPlusSpinEdit(&w);
  // Window descriptions only name what differs from these.
  QVERIFY(spin->AutoSize() && spin->BorderStyle() == bsSingle && spin->TrackSpin());
  QVERIFY(spin->EditorEnabled() && spin->SpinEnabled() && !spin->EnterRequired());
  QCOMPARE(spin->Text(), QStringLiteral("0.00"));
  QCOMPARE(spin->Increment(), 1.0);
  QCOMPARE(spin->Base(), 10);
  QCOMPARE(spin->ThousandSeparator(), QChar());
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(15);
  spin->setFont(f);
  spin->setDecimals(0);
  spin->setThousandSeparator(QLatin1Char(','));
  spin->setMinValue(0);
  spin->setMaxValue(4000000000.0);
  spin->AssignValue(4000000000.0);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QVERIFY(spin->TextLeft() >= 1);
  // Auto-size must fit 4,000,000,000 with its separators in under 200 pixels, with an odd height
  // and room for a full line of the font.
  QVERIFY(spin->width() < 200);
  QCOMPARE(spin->height() % 2, 1);
  QVERIFY(spin->height() >= QFontMetrics(spin->font()).height());
}

// A value set through the accessibility interface is a user's edit: clamped,
// announced once, refused while switched off; the text is what is shown.
void SpinEditTest::assistiveToolsReadAndSetTheValue() {
  Fixture f(2, 12.5);
  f.spin->setMaxValue(100);
  f.spin->setMinValue(-5);
  f.spin->SetValue(12.5);
  f.changes->clear();
  QAccessibleInterface *a = QAccessible::queryAccessibleInterface(f.spin);
  QVERIFY(a);
  QCOMPARE(a->role(), QAccessible::SpinBox);
  QAccessibleValueInterface *v = a->valueInterface();
  QVERIFY(v);
  QCOMPARE(v->minimumValue().toDouble(), -5.0);
  QCOMPARE(v->maximumValue().toDouble(), 100.0);
  QCOMPARE(v->currentValue().toDouble(), 12.5);
  // The accessible value text is the shown text without its padding.
  QCOMPARE(a->text(QAccessible::Value), f.spin->Text().trimmed());

  // A value set by an assistive tool counts as one announced edit, and 1000 is clamped to the
  // maximum of 100.
  v->setCurrentValue(42.25);
  QCOMPARE(f.spin->Value(), 42.25);
  QCOMPARE(f.changes->count(), 1);
  v->setCurrentValue(1000.0);
  QCOMPARE(f.spin->Value(), 100.0);
  QCOMPARE(f.changes->count(), 2);

  f.spin->setSpinEnabled(false);
  // With input switched off, the control reports itself read-only and refuses the value 7.
  QVERIFY(a->state().readOnly);
  v->setCurrentValue(7.0);
  QCOMPARE(f.spin->Value(), 100.0);
  QCOMPARE(f.changes->count(), 2);
}

QTEST_MAIN(SpinEditTest)
#include "test_spin_edit.moc"
