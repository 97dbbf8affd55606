// TPlusSpinEdit: the widget around vm::SpinModel. The model owns the value,
// the text and the current digit; this file adds the pixels (layout, glyphs,
// painting, the mark), the step buttons with auto-repeat, keys and mouse.
#include "controls/plussped.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "ui/Dialogs.h"
#include "controls/core/SpinModel.h"

namespace {

// Reinterprets the model's UTF-16 code units as QChar without conversion; both are 16-bit units,
// so the length in units carries over unchanged.
QString ToQ(const std::u16string &s) {
  return QString(reinterpret_cast<const QChar *>(s.data()), qsizetype(s.size()));
}

// A flat step button drawing its own frame and arrow glyph, sunken while held.
class TSpinButton : public QPushButton {
public:
  // Never takes the focus, so a click on a step button leaves the focus on the spin edit; not
  // auto-default, so it never acts as a dialog's default button; opaque because paintEvent fills
  // its whole rect.
  explicit TSpinButton(QWidget *parent) : QPushButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  void setGlyph(const QPixmap &p) {
    glyph = p;
    update();
  }

protected:
  // Draws a bevel with light top and left edges and dark bottom and right edges; a held button
  // swaps the two colours and shifts the glyph one pixel right and down.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Button));
    const bool sunken = isDown();
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    p.setPen(sunken ? dark : light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(sunken ? light : dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    if (!glyph.isNull()) {
      // Placed by its size in the button's units: at a device pixel ratio
      // above 1 the pixmap has more pixels than it covers.
      const int off = sunken ? 1 : 0;
      const QSizeF g = glyph.deviceIndependentSize();
      // Centred in the button: a 26x11 button and a 10x6 glyph give a top-left of (8, 2.5), or (9,
      // 3.5) while sunken, before toAlignedRect rounds outward to whole pixels.
      const QRectF target((r.width() - g.width()) / 2 + off, (r.height() - g.height()) / 2 + off,
                          g.width(), g.height());
      p.drawPixmap(target.toAlignedRect(), glyph);
    }
  }

private:
  QPixmap glyph;
};

}  // namespace

// Tahoma is what the window descriptions ask for; where it is not installed
// the nearest sans faces stand in, so the digits keep similar proportions.
void TPlusSpinEdit::InstallFontSubstitutes() {
  // The function-local flag fills the substitution table at most once per process, however many
  // controls or windows call this.
  static bool done = false;
  if (done) return;
  done = true;
  // Qt tries the listed families in order whenever Tahoma is requested and missing.
  if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans"), QStringLiteral("Verdana")});
}

// All per-control state behind the d pointer: the model, property flags, cached layout results and
// spin state; created in the constructor and deleted in the destructor.
struct TPlusSpinEdit::Private {
  vm::SpinModel m;
  bool autoSize = true;
  // On, every step of a spin raises OnChange; off, AssignValue only sets modified during a spin
  // and EndSpin raises one OnChange.
  bool trackSpin = true;
  // A change held back during a spin with trackSpin off; cleared as soon as OnChange is raised for
  // it.
  bool modified = false;
  bool editorEnabled = true;
  // The SpinEnabled flag, separate from QWidget's enabled state; it gates key, mouse and button
  // input and selects grey text and arrows.
  bool enabled = true;
  bool enterReq = false;
  TBorderStyle border = bsSingle;
  QColor color;

  // Geometry; valid once laid out for the current size.
  QFontMetrics fm{QFont()};
  // Line height and the width of '0'; these defaults hold only until MeasureFont runs at the end
  // of the constructor.
  int digitWidth = 8, digitHeight = 16;
  // The text is right-aligned to capXStop; capXStart is its left edge and capYStart the top of the
  // text line.
  int capXStart = 0, capXStop = 0, capYStart = 0;
  QRect focusRect;
  bool displayFieldsInitialized = false;
  // The size the layout was last computed for; (-1,-1) never equals a real size, so the next
  // EnsureLayout redoes the layout.
  QSize laidOutFor{-1, -1};
  // Size and enabled state the current arrow pixmaps were drawn for; -1 makes the first
  // LayoutButtons draw them.
  int glyphSize = -1;
  bool glyphEnabled = true;

  // Spin state.
  enum SpinSource { spinNone, spinKey, spinButton };
  // Set from the first step of a key or button spin until EndSpin; while set the caret stays
  // hidden.
  bool spinning = false;
  SpinSource spinSource = spinNone;
  // The button whose repeat RepeatTick steps; null whenever no button spin runs.
  TSpinButton *heldButton = nullptr;
  // Whether paintEvent draws the XOR bar under the marked digit.
  bool caretVisible = false;

  TSpinButton *upButton = nullptr;
  TSpinButton *downButton = nullptr;
  QTimer *timer = nullptr;
  double announced = 0;  // the value assistive technology was last told
};

// The buttons send their events through this widget's eventFilter, so presses drive the spin
// rather than QPushButton's clicked signal; MeasureFont runs last because it lays out the buttons
// created above.
TPlusSpinEdit::TPlusSpinEdit(QWidget *AOwner) : QWidget(AOwner), d(new Private) {
  InstallFontSubstitutes();
  InstallAccessibility();
  setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted: no background erase
  setAutoFillBackground(false);
  // Tab gives the focus; a click takes it in the mouse handler (only while
  // the control is enabled).
  setFocusPolicy(Qt::TabFocus);
  // Input methods are off, so digits arrive as plain key events for keyPressEvent.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // A one-pixel margin on every side leaves room for the border paintEvent draws; setBorderStyle
  // changes it.
  setContentsMargins(1, 1, 1, 1);

  d->upButton = new TSpinButton(this);
  d->upButton->setObjectName(QStringLiteral("fUpButton"));
  d->downButton = new TSpinButton(this);
  d->downButton->setObjectName(QStringLiteral("fDownButton"));
  d->upButton->setAccessibleName(QStringLiteral("Step up"));
  d->downButton->setAccessibleName(QStringLiteral("Step down"));
  d->upButton->installEventFilter(this);
  d->downButton->installEventFilter(this);

  d->timer = new QTimer(this);
  d->timer->setObjectName(QStringLiteral("fTimer"));
  connect(d->timer, &QTimer::timeout, this, &TPlusSpinEdit::RepeatTick);

  // The default width is eight font heights, e.g. 104 px for a 13 px font; the max with 1 keeps it
  // positive. ApplyAutoSize may replace it.
  const int fontHeight = std::max(QFontInfo(font()).pixelSize(), 1);
  resize(8 * fontHeight, height());
  MeasureFont();
}

TPlusSpinEdit::~TPlusSpinEdit() { delete d; }

// --- value -----------------------------------------------------------------------

double TPlusSpinEdit::Value() const { return d->m.Value(); }

// Repaints and reports to assistive technology only when the model's SetValue returns true;
// OnChange is never raised here.
void TPlusSpinEdit::SetValue(double NewValue) {
  if (d->m.SetValue(NewValue)) Reformatted();
}

// The before-and-after comparison raises OnChange only on an effective change: if the model keeps
// the old value, e.g. when it clamps back to it, nothing happens.
void TPlusSpinEdit::AssignValue(double v) {
  const double old = d->m.Value();
  SetValue(v);
  if (d->m.Value() == old) return;
  // Outside a spin, or with trackSpin on, the change is raised at once and modified is cleared so
  // EndSpin does not raise it a second time.
  if (!d->spinning || d->trackSpin) {
    d->modified = false;
    Change();
  } else {
    d->modified = true;  // announced once when the spin ends
  }
}

// Virtual, so a subclass can act before or instead of emitting; each immediate change and each
// deferred spin change goes through here.
void TPlusSpinEdit::Change() { Q_EMIT OnChange(this); }

qint64 TPlusSpinEdit::IntValue() const { return d->m.IntValue(); }
void TPlusSpinEdit::setIntValue(qint64 v) { AssignValue(double(v)); }
QString TPlusSpinEdit::Text() const { return ToQ(d->m.Text()); }

double TPlusSpinEdit::MinValue() const { return d->m.MinValue(); }
// An equal limit returns early; otherwise the current value is re-assigned so the model can fit it
// to the new range, raising OnChange if it moved, and the size is redone because the widest text
// may differ.
void TPlusSpinEdit::setMinValue(double v) {
  if (v == d->m.MinValue()) return;
  d->m.SetMinValue(v);
  AssignValue(d->m.Value());  // clamps into the new range
  if (d->autoSize) ApplyAutoSize();
}

double TPlusSpinEdit::MaxValue() const { return d->m.MaxValue(); }
void TPlusSpinEdit::setMaxValue(double v) {
  if (v == d->m.MaxValue()) return;
  d->m.SetMaxValue(v);
  AssignValue(d->m.Value());
  if (d->autoSize) ApplyAutoSize();
}

void TPlusSpinEdit::RightZero() { AssignValue(d->m.RightZeroValue()); }

// --- format and step ---------------------------------------------------------------

double TPlusSpinEdit::Increment() const { return d->m.Increment(); }
// Here the display is reformatted before OnSetIncrement is emitted; SetIncExponent emits first and
// reformats after.
void TPlusSpinEdit::setIncrement(double v) {
  if (!d->m.SetIncrement(v)) return;
  Reformatted();
  Q_EMIT OnSetIncrement(this);
}

int TPlusSpinEdit::IncExponent() const { return d->m.IncExponent(); }
// Moves the marked digit for arrow keys, clicks and typing; when the model's SetIncExponent
// returns false nothing is emitted or redrawn.
void TPlusSpinEdit::SetIncExponent(int e) {
  if (!d->m.SetIncExponent(e)) return;
  Q_EMIT OnSetIncrement(this);
  Reformatted();
}

int TPlusSpinEdit::Decimals() const { return d->m.Decimals(); }
// No check for an unchanged count: AutoSize resizes and relays out first, then Reformatted
// refreshes the fields and repaints.
void TPlusSpinEdit::setDecimals(int v) {
  d->m.SetDecimals(v);
  if (d->autoSize) ApplyAutoSize();
  Reformatted();
}

QChar TPlusSpinEdit::ThousandSeparator() const { return QChar(d->m.ThousandSeparator()); }
void TPlusSpinEdit::setThousandSeparator(QChar c) {
  if (d->m.SetThousandSeparator(c.unicode())) Reformatted();
}

int TPlusSpinEdit::Base() const { return d->m.Base(); }
// A new base changes the digits and so the width; OnSetIncrement is emitted because the step is a
// power of the base.
void TPlusSpinEdit::setBase(int b) {
  if (!d->m.SetBase(b)) return;
  Q_EMIT OnSetIncrement(this);
  if (d->autoSize) ApplyAutoSize();
  Reformatted();
}

int TPlusSpinEdit::LeadingDigits() const { return d->m.LeadingDigits(); }
void TPlusSpinEdit::setLeadingDigits(int n) {
  d->m.SetLeadingDigits(n);
  Reformatted();
}

bool TPlusSpinEdit::AutoSize() const { return d->autoSize; }
// Turning AutoSize off keeps the current size; turning it on resizes at once.
void TPlusSpinEdit::setAutoSize(bool on) {
  d->autoSize = on;
  if (on) ApplyAutoSize();
}

TBorderStyle TPlusSpinEdit::BorderStyle() const { return d->border; }
void TPlusSpinEdit::setBorderStyle(TBorderStyle s) {
  if (s == d->border) return;
  d->border = s;
  // The margin is 1 px for bsSingle and 0 for bsNone; laidOutFor is reset so the geometry is not
  // trusted until LayoutButtons has run again.
  const int b = s == bsSingle ? 1 : 0;
  setContentsMargins(b, b, b, b);
  d->laidOutFor = QSize(-1, -1);
  LayoutButtons();
  update();
}

bool TPlusSpinEdit::EditorEnabled() const { return d->editorEnabled; }
void TPlusSpinEdit::setEditorEnabled(bool on) { d->editorEnabled = on; }
bool TPlusSpinEdit::TrackSpin() const { return d->trackSpin; }
void TPlusSpinEdit::setTrackSpin(bool on) { d->trackSpin = on; }
bool TPlusSpinEdit::EnterRequired() const { return d->enterReq; }
void TPlusSpinEdit::setEnterRequired(bool on) { d->enterReq = on; }

bool TPlusSpinEdit::SpinEnabled() const { return d->enabled; }
void TPlusSpinEdit::setSpinEnabled(bool on) {
  if (on == d->enabled) return;
  d->enabled = on;
  // The arrow pixmaps depend on this flag, so LayoutButtons redraws them; the repaint greys or
  // restores the text.
  LayoutButtons();  // black or grey arrows
  update();
}

QColor TPlusSpinEdit::Color() const { return d->color; }
// An invalid colour selects the palette's Base colour in paintEvent.
void TPlusSpinEdit::setColor(const QColor &c) {
  d->color = c;
  update();
}

bool TPlusSpinEdit::Spinning() const { return d->spinning; }

// --- geometry ----------------------------------------------------------------------

void TPlusSpinEdit::MeasureFont() {
  // Invalidates the layout, then either resizes to the text with AutoSize on or relays out in the
  // current size; both paths end in LayoutButtons.
  d->fm = QFontMetrics(font());
  d->digitHeight = d->fm.height();
  d->digitWidth = d->fm.horizontalAdvance(QLatin1Char('0'));
  d->laidOutFor = QSize(-1, -1);
  if (d->autoSize)
    ApplyAutoSize();
  else
    LayoutButtons();
}

void TPlusSpinEdit::ApplyAutoSize() {
  const int b = d->border == bsSingle ? 1 : 0;
  // Line height plus a third, made odd, plus the border: a 16 px line gives 16+5=21, already odd,
  // then 23 with a single border.
  int h = d->digitHeight + d->digitHeight / 3;
  if (h % 2 == 0) ++h;
  h += 2 * b;
  int w = width();
  const vm::SpinModel &m = d->m;
  // The width changes only when the model has limits; without them only the height is set.
  if (m.HasLimits()) {
    const int base = m.Base();
    // Measures the limit with the higher top exponent in the current base, so the wider text is
    // used; on a tie MinValue is measured.
    const double wide = vm::SpinModel::TopExponent(base, m.MaxValue()) >
                                vm::SpinModel::TopExponent(base, m.MinValue())
                            ? m.MaxValue()
                            : m.MinValue();
    const int textWidth = d->fm.horizontalAdvance(ToQ(m.Format(wide)));
    // Room for the text, a digit's margin on the left, and the buttons.
    const int bw = std::max(d->digitWidth + d->digitWidth / 2 + 8, 10);
    // Text width plus the larger of the height and a button plus one digit, plus the border:
    // digitWidth 8 gives bw 20, so with h 23 the extra is max(23, 30)=30.
    w = textWidth + std::max(h, bw + d->digitWidth + 2) + 2 * b;
  }
  resize(w, h);
  LayoutButtons();
}

// Splits the right strip of the contents rect into two stacked buttons, redraws the arrows when
// needed, then places the text left of the buttons and refreshes the mark box.
void TPlusSpinEdit::LayoutButtons() {
  const QRect c = contentsRect();
  const int cw = c.width(), ch = c.height();
  // One and a half digits plus 8, at least 10; ApplyAutoSize reserves room with the same formula,
  // so the two must stay equal.
  const int bw = std::max(d->digitWidth + d->digitWidth / 2 + 8, 10);
  d->upButton->setGeometry(c.left() + cw - bw, c.top(), bw, ch / 2);
  // The lower button takes the odd row: a content height of 21 gives the up button 10 rows and the
  // down button 11.
  d->downButton->setGeometry(c.left() + cw - bw, c.top() + ch / 2, bw, ch - ch / 2);

  // Arrow glyphs, rebuilt only when their size or colour changes.
  int s = std::max(int(std::lround(1.3 * std::pow(double(bw), 0.75))) - 2, 4);
  // The glyph grows with bw to the power 0.75 and is kept even so s/2 is exact: bw 20 gives
  // 1.3*9.46=12.3, rounded to 12, minus 2, so 10.
  if (s % 2) --s;
  if (s != d->glyphSize || d->enabled != d->glyphEnabled) {
    d->glyphSize = s;
    d->glyphEnabled = d->enabled;
    const QColor ink = d->enabled ? QColor(Qt::black) : QColor(128, 128, 128);
    // Pixmaps are allocated at the device pixel ratio and tagged with it, so they stay sharp and
    // deviceIndependentSize in paintEvent gives their size in widget units.
    const qreal dpr = devicePixelRatioF();
    auto make = [&](bool up) {
      // For s 10 the pixmap is 11x7 units: the up triangle spans rows 0 to 5, the down one rows 1
      // to 6.
      QPixmap pm(QSize(s + 1, s / 2 + 2) * dpr);
      pm.setDevicePixelRatio(dpr);
      pm.fill(Qt::transparent);
      QPainter p(&pm);
      p.setPen(ink);
      p.setBrush(ink);
      const QPoint upPts[3] = {{0, s / 2}, {s / 2, 0}, {s, s / 2}};
      const QPoint downPts[3] = {{0, 1}, {s / 2, s / 2 + 1}, {s, 1}};
      p.drawPolygon(up ? upPts : downPts, 3);
      return pm;
    };
    d->upButton->setGlyph(make(true));
    d->downButton->setGlyph(make(false));
  }

  // The text ends half a digit left of the buttons; capYStart centres one line, e.g. (21-16)/2=2
  // rows down.
  d->capXStop = d->upButton->x() - d->digitWidth / 2;
  d->capYStart = c.top() + (ch - d->digitHeight) / 2;
  // Recording the size lets EnsureLayout skip relayout and lets Reformatted refresh the fields
  // until the widget is resized.
  d->laidOutFor = size();
  UpdateDisplayFields();
}

void TPlusSpinEdit::EnsureLayout() const {
  // Const readers need a current layout, so it is redone through const_cast when the size changed
  // since the last LayoutButtons.
  if (d->laidOutFor != size()) const_cast<TPlusSpinEdit *>(this)->LayoutButtons();
}

void TPlusSpinEdit::UpdateDisplayFields() {
  const QString text = ToQ(d->m.DisplayText());
  const QFontMetrics &fm = d->fm;
  d->capXStart = d->capXStop - fm.horizontalAdvance(text);
  // FocusIndex counts from 1: the marked character is text[fi-1], and any other index means a
  // digit outside the text.
  const int fi = d->m.FocusIndex();
  int left, right;
  if (fi >= 1 && fi <= text.size()) {
    // The box spans the fi-th character: from the start of the text to its end, minus its own
    // width; in "12.5" with fi 2 it runs from capXStart+w("1") to capXStart+w("12")-1.
    const int w2 = fm.horizontalAdvance(text.left(fi));
    const int w3 = fm.horizontalAdvance(text.mid(fi - 1, 1));
    left = d->capXStart + w2 - w3;
    right = d->capXStart + w2 - 1;
  } else {
    // A digit finer than the last decimal: an empty box just right of the text.
    left = d->capXStop;
    // Half a digit wide, at least 2 px.
    right = left + std::max(d->digitWidth / 2, 2) - 1;
  }
  d->focusRect = QRect(QPoint(left, d->capYStart), QPoint(right, d->capYStart + d->digitHeight - 1));
  d->displayFieldsInitialized = true;
}

void TPlusSpinEdit::Reformatted() {
  // The mark box is refreshed only when the layout fits the current size; otherwise the next
  // EnsureLayout recomputes it.
  if (d->laidOutFor == size()) UpdateDisplayFields();
  update();
  TellValue();
}

void TPlusSpinEdit::TellValue() {
  const double v = d->m.Value();
  // announced starts at 0, so a value of 0 is not sent until a different value has been told
  // first.
  if (v == d->announced) return;
  d->announced = v;
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent e(this, v);
  QAccessible::updateAccessibility(&e);
}

QRect TPlusSpinEdit::FocusRect() const {
  // Forces the layout so the box matches the current size.
  EnsureLayout();
  return d->focusRect;
}

int TPlusSpinEdit::TextLeft() const {
  EnsureLayout();
  return d->capXStart;
}

bool TPlusSpinEdit::DisplayFieldsInitialized() const { return d->displayFieldsInitialized; }

// The hint is the current size, which AutoSize sets, so a layout keeps the size the control chose.
QSize TPlusSpinEdit::sizeHint() const { return size(); }

void TPlusSpinEdit::resizeEvent(QResizeEvent *) { LayoutButtons(); }

// A font change remeasures and may resize; a palette change only repaints, as colours are read in
// paintEvent; the base handler runs after either.
void TPlusSpinEdit::changeEvent(QEvent *e) {
  if (e->type() == QEvent::FontChange) MeasureFont();
  if (e->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(e);
}

// --- painting ------------------------------------------------------------------------

void TPlusSpinEdit::paintEvent(QPaintEvent *) {
  // The buttons paint themselves as child widgets; this paints the border, then the text area
  // clipped so nothing spills under the buttons.
  EnsureLayout();
  QPainter p(this);
  const QRect c = contentsRect();
  if (d->border == bsSingle) {
    p.setPen(palette().color(QPalette::Dark));
    p.setBrush(Qt::NoBrush);
    // adjusted(0,0,-1,-1) keeps the outline inside the widget, on the one-pixel margin.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  // The text area: everything left of the buttons.
  const QRect area(c.left(), c.top(), d->upButton->x() - c.left(), c.height());
  p.setClipRect(area);
  p.fillRect(area, d->color.isValid() ? d->color : palette().color(QPalette::Base));

  const QString text = ToQ(d->m.DisplayText());
  // The baseline sits one ascent below capYStart, the same top the mark box uses.
  const int baseline = d->capYStart + d->fm.ascent();
  p.setFont(font());
  p.setPen(d->enabled ? palette().color(QPalette::Text) : QColor(128, 128, 128));
  p.drawText(d->capXStart, baseline, text);

  const QRect &r = d->focusRect;
  const int fi = d->m.FocusIndex();
  const bool inText = fi >= 1 && fi <= text.size();
  // Focused, the mark is a solid blue box with its digit redrawn in white; unfocused, only a black
  // underline shows, and only for a digit inside the text.
  if (hasFocus()) {
    p.fillRect(r, QColor(0, 0, 255));
    if (inText) {
      p.setPen(Qt::white);
      p.drawText(r.left(), baseline, text.mid(fi - 1, 1));
    }
    if (d->caretVisible) {
      // XOR with white inverts what lies beneath, so the 2-px bar shows on any colour; the mode is
      // restored at once.
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.fillRect(QRect(r.left(), r.bottom(), r.width(), 2), Qt::white);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  } else if (inText) {
    p.setPen(Qt::black);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  }
}

// --- focus -------------------------------------------------------------------------

void TPlusSpinEdit::focusInEvent(QFocusEvent *e) {
  // Focus arriving mid-spin keeps the caret hidden; EndSpin turns it on.
  d->caretVisible = !d->spinning;
  update();
  QWidget::focusInEvent(e);
}

void TPlusSpinEdit::focusOutEvent(QFocusEvent *e) {
  d->caretVisible = false;
  // A spin cannot outlive the focus: a dialog opening in the middle of it
  // would swallow the button release and leave the repeat running.
  if (d->spinning) EndSpin();
  update();
  QWidget::focusOutEvent(e);
}

void TPlusSpinEdit::hideEvent(QHideEvent *e) {
  // Hiding ends a spin for the same reason as losing the focus: the release may never arrive.
  if (d->spinning) EndSpin();
  QWidget::hideEvent(e);
}

// --- steps and spins ------------------------------------------------------------------

void TPlusSpinEdit::StepUp(QObject *Sender) { Step(+1, Sender); }
void TPlusSpinEdit::StepDown(QObject *Sender) { Step(-1, Sender); }

void TPlusSpinEdit::Step(int direction, QObject *Sender) {
  if (!d->enabled) return;
  if (Sender == d->timer) {
    // The first tick switches the timer from kRepeatDelay to kRepeatInterval, so the first repeat
    // comes 500 ms after the press and later ones every 150 ms.
    d->timer->setInterval(kRepeatInterval);
    // Pointer dragged off the held button: pause until it comes back.
    if (!d->heldButton || !d->heldButton->isDown()) return;
  }
  // The model computes the stepped value; AssignValue then raises or defers OnChange by spinning
  // and trackSpin.
  AssignValue(d->m.StepValue(direction));
}

void TPlusSpinEdit::RepeatTick() {
  // A tick with no held button stops the timer instead of stepping.
  if (!d->heldButton) {
    d->timer->stop();
    return;
  }
  Step(d->heldButton == d->upButton ? +1 : -1, d->timer);
}

void TPlusSpinEdit::ButtonMouseDown(QPushButton *button) {
  if (!d->enabled) return;
  // The buttons have NoFocus, so the control takes the focus itself; focusOutEvent can then end
  // the spin.
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  d->spinning = true;
  d->spinSource = Private::spinButton;
  d->heldButton = static_cast<TSpinButton *>(button);
  d->caretVisible = false;
  d->timer->setInterval(kRepeatDelay);
  d->timer->start();
  // nullptr as Sender makes this immediate step skip the timer handling in Step.
  Step(button == d->upButton ? +1 : -1, nullptr);
  update();
}

void TPlusSpinEdit::ButtonMouseUp() {
  // The release always ends a button spin, even if the control was disabled
  // meanwhile: a deferred change must not be lost.
  if (d->spinning && d->spinSource == Private::spinButton) EndSpin();
}

void TPlusSpinEdit::EndSpin() {
  d->spinning = false;
  d->spinSource = Private::spinNone;
  d->heldButton = nullptr;
  d->timer->stop();
  // The caret returns only if the control still has the focus.
  d->caretVisible = hasFocus();
  update();
  // With trackSpin off the collected changes are raised once here: three steps from 5 to 8 give
  // one OnChange, at 8.
  if (!d->trackSpin && d->modified) {
    d->modified = false;
    Change();
  }
}

// Returning true while disabled swallows the press so QPushButton never shows a pressed look;
// enabled presses still reach the button, which keeps isDown current for the repeat.
bool TPlusSpinEdit::eventFilter(QObject *watched, QEvent *e) {
  if (watched == d->upButton || watched == d->downButton) {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:  // a quick second click is a press too
        if (static_cast<QMouseEvent *>(e)->button() != Qt::LeftButton) break;
        if (!d->enabled) return true;  // no pressed look, no step
        ButtonMouseDown(static_cast<QPushButton *>(watched));
        break;
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(e)->button() != Qt::LeftButton) break;
        ButtonMouseUp();
        if (!d->enabled) return true;
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, e);
}

// --- keyboard ---------------------------------------------------------------------------

bool TPlusSpinEdit::event(QEvent *e) {
  // Keys the control works with win over window shortcuts while it has the focus.
  if (e->type() == QEvent::ShortcutOverride && d->enabled) {
    // Accepting ShortcutOverride makes Qt deliver the key as a key press to this widget instead of
    // firing a window shortcut bound to it.
    auto *k = static_cast<QKeyEvent *>(e);
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    switch (k->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Left:
      case Qt::Key_Right:
        e->accept();
        return true;
      // Only Ctrl+0 is claimed; a plain 0 is left to window shortcuts.
      case Qt::Key_0:
        if (ctrl) {
          e->accept();
          return true;
        }
        break;
      default:
        break;
    }
  }
  return QWidget::event(e);
}

void TPlusSpinEdit::keyPressEvent(QKeyEvent *e) {
  // Ignored keys propagate to the parent.
  if (!d->enabled) {
    e->ignore();
    return;
  }
  const Qt::KeyboardModifiers mods = e->modifiers();
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      // Auto-repeated presses keep stepping within one key spin; only the first press starts it.
      if (!d->spinning) {
        d->caretVisible = false;
        d->spinning = true;
        d->spinSource = Private::spinKey;
      }
      Step(e->key() == Qt::Key_Up ? +1 : -1, this);
      update();
      e->accept();
      return;
    case Qt::Key_Left:
      EnsureLayout();
      // Left moves the mark one digit up only while the mark box lies more than digitWidth-2 px
      // right of the content's left edge; ignore() still passes the key to the parent.
      if (d->focusRect.left() - contentsRect().left() > d->digitWidth - 2)
        SetIncExponent(d->m.IncExponent() + 1);
      e->ignore();
      return;
    case Qt::Key_Right:
      // Right stops at the last decimal: with 2 decimals the exponent goes no lower than -2.
      if (d->m.IncExponent() > -d->m.Decimals()) SetIncExponent(d->m.IncExponent() - 1);
      e->ignore();
      return;
    case Qt::Key_0:
      if (mods & Qt::ControlModifier) {
        RightZero();
        e->accept();
        return;
      }
      break;
    default:
      break;
  }
  const QString t = e->text();
  // Keys the control does not use (Return, Escape, letters ...) go on to
  // the window.
  if (t.size() == 1 && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
      TypeCharacter(t.at(0))) {
    e->accept();
    return;
  }
  e->ignore();
}

void TPlusSpinEdit::keyReleaseEvent(QKeyEvent *e) {
  // The release ends a key spin even when the control was disabled while
  // the key was held, as a button release does.
  if (!e->isAutoRepeat() && d->spinning && d->spinSource == Private::spinKey) EndSpin();
  // Released keys are always passed on.
  e->ignore();
}

bool TPlusSpinEdit::TypeCharacter(QChar c) {
  if (!d->editorEnabled) return false;
  double v = 0;
  // The model decides what the character means and returns the new value in v; Ignored lets the
  // key propagate, Invalid shows an error box but counts as used.
  switch (d->m.TypedDigitValue(c.unicode(), v)) {
    case vm::SpinModel::TypeResult::Ignored:
      return false;
    case vm::SpinModel::TypeResult::Invalid: {
      vm::MessageRequest req;
      req.icon = QMessageBox::Critical;
      req.title = QApplication::applicationName();
      req.text = QStringLiteral("Not a valid number");
      vm::ShowMessage(this, req);
      return true;
    }
    case vm::SpinModel::TypeResult::Accepted:
      break;
  }
  // An accepted digit moves the mark one place finer, bounded by Decimals as with Right, before
  // the value is assigned.
  if (d->m.IncExponent() > -d->m.Decimals()) SetIncExponent(d->m.IncExponent() - 1);
  AssignValue(v);
  return true;
}

// --- mouse --------------------------------------------------------------------------------

void TPlusSpinEdit::mousePressEvent(QMouseEvent *e) {
  if (!d->enabled) return;
  if (e->button() == Qt::LeftButton) {
    EnsureLayout();
    const QFontMetrics &fm = d->fm;
    // The model gets the click's x from the text's left edge plus a measuring callback and returns
    // the exponent of the digit under it; 3 px right of capXStart gives x 3.
    const int x = int(std::floor(e->position().x())) - d->capXStart;
    SetIncExponent(d->m.PickExponent(x, [&fm](std::u16string_view s) {
      return fm.horizontalAdvance(
          QString(reinterpret_cast<const QChar *>(s.data()), qsizetype(s.size())));
    }));
  }
  // Taking the focus repaints through focusInEvent; already focused, the moved mark still needs
  // update().
  if (!hasFocus())
    setFocus(Qt::MouseFocusReason);
  else
    update();
}

void TPlusSpinEdit::mouseDoubleClickEvent(QMouseEvent *e) {
  if (!d->enabled) return;
  // The first click of the pair has already picked the digit.
  if (e->button() == Qt::LeftButton) RightZero();
}
