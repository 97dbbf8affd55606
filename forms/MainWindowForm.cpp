// The main window as built at creation: fixed 678 x 739 client area, the
// banner row, the system/additional pages, channel 1's page, the terminal,
// the information box and the main menu. Channel pages 2..8 are built from
// the same page table at run time and take over channel 1's state then.
#include "forms/MainWindowForm.h"

#include <memory>
#include <tuple>
#include <type_traits>
#include <stdexcept>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QPointer>
#include <QApplication>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>

#include "controls/plussped.h"
#include "forms/FormArt.h"
#include "forms/WheelGuard.h"
#include "ui/Accessible.h"
#include "ui/PlainText.h"
#include "instrument/core/ControlRules.h"

namespace forms {

namespace {

constexpr int kClientWidth = 678;
constexpr int kClientHeight = 739;
// Pixel size of the captions of the top-level group boxes on the option pages and of each channel
// frame.
constexpr int kCaptionPx = 13;    // group captions on the pages

// Default thousands separator for spin edits; channel rows pass their own, and '\0' gives none.
const QChar kSep(',');

// Drop-down lists as narrow as the design's need a slimmer arrow button than
// the desktop styles draw, or their texts are cut off.
class TCompactComboStyle : public QProxyStyle {
public:
  using QProxyStyle::QProxyStyle;
  // Only combo boxes are reshaped: the arrow is 13 px wide at the right edge, inset 1 px top and
  // bottom, and the edit field stops just before it. For a 70 x 22 list the arrow is at x 56..68,
  // y 1, height 20, and the field is at x 2, y 2, width 54, height 18.
  QRect subControlRect(ComplexControl cc, const QStyleOptionComplex *opt, SubControl sc,
                       const QWidget *w) const override {
    // Every other complex control keeps the base style's geometry.
    if (cc != CC_ComboBox) return QProxyStyle::subControlRect(cc, opt, sc, w);
    const QRect r = opt->rect;
    const int arrow = 13;
    switch (sc) {
      case SC_ComboBoxArrow:
        return QRect(r.right() - arrow, r.top() + 1, arrow, r.height() - 2);
      case SC_ComboBoxEditField:
        return QRect(r.left() + 2, r.top() + 2, r.width() - arrow - 3, r.height() - 4);
      // The combo's frame and its other parts keep the base style's geometry.
      default:
        return QProxyStyle::subControlRect(cc, opt, sc, w);
    }
  }
};

// One style shared by all combos, made on first use and parented to the application so it is
// deleted with it. The QPointer turns null if the style is deleted, and the next call then makes a
// new one.
QStyle *CompactComboStyle() {
  static QPointer<TCompactComboStyle> style;
  if (!style) {
    style = new TCompactComboStyle;
    style->setParent(qApp);
  }
  return style;
}

// The hint and its shown flag are kept as dynamic properties so CopyHint can reproduce them on
// later channel pages. Only a shown hint becomes the tooltip. Every builder here calls this, so
// both properties exist on every control.
void SetHint(QWidget *c, const QString &hint, bool shown) {
  c->setProperty("hint", hint);
  c->setProperty("showHint", shown);
  c->setToolTip(shown ? vm::PlainToolTip(hint) : QString());
}

void CopyHint(const QWidget *from, QWidget *to) {
  SetHint(to, from->property("hint").toString(), from->property("showHint").toBool());
}

// Copies only a font set on the source itself (WA_SetFont), as a Tahoma font of the same pixel
// size; an inherited font is left inherited.
void CopyFontSize(const QWidget *from, QWidget *to) {
  if (from->testAttribute(Qt::WA_SetFont)) to->setFont(Tahoma(from->font().pixelSize()));
}

// A fontPx of 0 keeps the parent's font.
QGroupBox *Group(QWidget *parent, const QString &name, const QString &caption, QRect r,
                 int fontPx = 0) {
  auto *g = new QGroupBox(caption, parent);
  g->setObjectName(name);
  g->setGeometry(r);
  if (fontPx) g->setFont(Tahoma(fontPx));
  SetHint(g, QString(), true);
  return g;
}

// Auto size is turned off before the geometry so the design size stays. Limits, increment and
// decimals are all set before the value.
TPlusSpinEdit *Spin(QWidget *parent, const QString &name, QRect r, int decimals, double increment,
                    double minimum, double maximum, double value, QChar sep = kSep) {
  auto *s = new TPlusSpinEdit(parent);
  s->setObjectName(name);
  s->setAutoSize(false);
  s->setBorderStyle(bsNone);
  s->setFont(Tahoma(15));
  s->setGeometry(r);
  s->setThousandSeparator(sep);
  s->setMaxValue(maximum);
  s->setMinValue(minimum);
  s->setIncrement(increment);
  s->setDecimals(decimals);
  s->SetValue(value);
  SetHint(s, QString(), true);
  return s;
}

// A drop-down list. `text` names the item shown; a text that is no item leaves
// nothing selected and is shown as the list's text.
QComboBox *Combo(QWidget *parent, const QString &name, QRect r, const QStringList &items,
                 const QString &text, bool editable) {
  // Each list is given the shared compact style.
  auto *c = new vm::TNamedComboBox(parent);
  c->setStyle(CompactComboStyle());
  c->setObjectName(name);
  c->setEditable(editable);
  c->setInsertPolicy(QComboBox::NoInsert);  // the handlers own the item lists
  // Scrolling the mouse wheel over the list changes its value only while the list has the focus.
  c->setMaxVisibleItems(12);
  TakeWheelOnlyWithFocus(c);
  c->addItems(items);
  c->setGeometry(r);
  // indexOf gives -1 for a text that is no item, and setCurrentIndex(-1) clears the selection.
  // Channel lists, for example, pass "Normal", which is item 0, so it is selected.
  const int i = items.indexOf(text);
  c->setCurrentIndex(i);
  // With no item selected, an editable list shows the text in its edit field and a fixed list
  // shows it as placeholder.
  if (i < 0) {
    if (editable) c->setEditText(text);
    else c->setPlaceholderText(text);
  }
  // Only editable lists have a line edit.
  if (c->lineEdit()) c->lineEdit()->setCursorPosition(0);  // show the text's start
  SetHint(c, QString(), true);
  return c;
}

QCheckBox *Check(QWidget *parent, const QString &name, const QString &caption, QRect r,
                 bool checked) {
  auto *c = new QCheckBox(caption, parent);
  c->setObjectName(name);
  c->setGeometry(r);
  c->setChecked(checked);
  SetHint(c, QString(), true);
  return c;
}

QPushButton *Button(QWidget *parent, const QString &name, const QString &caption, QRect r,
                    int fontPx = 0) {
  auto *b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setGeometry(r);
  // Keeps the button from becoming the default button that Enter presses.
  b->setAutoDefault(false);
  if (fontPx) b->setFont(Tahoma(fontPx));
  SetHint(b, QString(), true);
  return b;
}

// A label at its design position; the width reaches to the right edge of the
// parent (less `rightGap`) so that texts set at run time are not cut off.
QLabel *Label(QWidget *parent, const char *name, const QString &caption, QPoint at,
              int rightGap = 4) {
  // The text is set before adjustSize so the fitted height matches it.
  auto *l = vm::PlainLabel(new QLabel(parent));  // the identity and the instrument's readings
  l->setText(caption);
  l->setObjectName(name);
  SetHint(l, QString(), true);
  l->adjustSize();
  // The width is the larger of the fitted width and the room to the parent's right edge. For
  // example, "SerialNumberlbl" at x 16 in the 150 px info box gets at least 130 px.
  l->setGeometry(at.x(), at.y(), std::max(l->width(), parent->width() - at.x() - rightGap),
                 l->height());
  return l;
}

// What a screen reader says of a control: its name in words (the unit after
// a comma) and, unless given, the hint of the control or of its box.
template <class T>
T *Speak(T *c, const QString &name, const QString &about = {}) {
  // Returns the control so a builder call can be wrapped directly.
  vm::SetAccessibleText(c, name, about);
  return c;
}

// The items of a check list, all unchecked.
void FillCheckList(QListWidget *l, const QStringList &items) {
  // Clearing first lets the function refill a list: the old items and their marks are dropped.
  l->clear();
  for (const QString &t : items) {
    auto *it = new QListWidgetItem(t, l);
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
  }
}

// Items flow left to right and wrap, which gives a grid. The scroll bars are off, so every item
// must fit inside the rectangle.
QListWidget *CheckList(QWidget *parent, const QString &name, QRect r, const QStringList &items,
                       int columns) {
  auto *l = new QListWidget(parent);
  l->setObjectName(name);
  l->setGeometry(r);
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  l->setFlow(QListView::LeftToRight);
  l->setWrapping(true);
  l->setResizeMode(QListView::Adjust);
  l->setMovement(QListView::Static);
  l->setUniformItemSizes(true);
  l->setSpacing(0);
  l->setContentsMargins(0, 0, 0, 0);
  // Filled and placed before the columns are set, because the grid size is taken from the list's
  // width and height.
  FillCheckList(l, items);
  SetCheckListColumns(l, columns);
  SetHint(l, QString(), true);
  return l;
}

// Tabs drawn as push buttons; `tabWidth` 0 lets each tab fit its caption.
void ButtonTabs(QTabWidget *pc, int tabWidth) {
  pc->setDocumentMode(true);
  QTabBar *bar = pc->tabBar();
  bar->setDrawBase(false);
  bar->setExpanding(false);
  bar->setUsesScrollButtons(false);
  QString css =
      "QTabBar::tab { color: black;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:1 #dadada);"
      " border: 1px solid #8c8c8c; border-radius: 3px;"
      " padding: 3px 10px; margin: 3px 4px 3px 0px; }"
      "QTabBar::tab:hover { border-color: #3c7fb1; }"
      "QTabBar::tab:selected {"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #bccde6, stop:1 #e4ebf5);"
      " border-color: #2f5f9c; }";
  // A fixed width is the same minimum and maximum. For the channel tabs, 55 gives 55 - 2 - 4 = 49
  // px. The later rule overrides the earlier padding, so the caption gets the whole width.
  if (tabWidth > 0)
    css += QString("QTabBar::tab { min-width: %1px; max-width: %1px; padding: 3px 0px; }")
               .arg(tabWidth - 2 - 4);  // less the border and the gap to the next tab
  bar->setStyleSheet(css);
}

QWidget *Page(QTabWidget *pc, const char *name, const QString &caption) {
  auto *p = new QWidget;
  p->setObjectName(name);
  // addTab makes the tab widget the page's parent.
  pc->addTab(p, caption);
  return p;
}

QAction *Item(QMenu *menu, const char *name, const QString &caption) {
  QAction *a = menu->addAction(caption);
  a->setObjectName(name);
  return a;
}

// The menu and the action that opens it share one name, so a lookup by name and type finds either.
QMenu *SubMenu(QMenu *menu, const char *name, const QString &caption) {
  QMenu *m = menu->addMenu(caption);
  m->setObjectName(name);
  m->menuAction()->setObjectName(name);
  return m;
}

QMenu *TopMenu(QMenuBar *bar, const char *name, const QString &caption) {
  QMenu *m = bar->addMenu(caption);
  m->setObjectName(name);
  m->menuAction()->setObjectName(name);
  return m;
}

// Table strings are read as Latin-1.
QStringList Items(std::span<const char *const> items) {
  QStringList list;
  for (const char *t : items) list << QLatin1String(t);
  return list;
}

// --- System page ------------------------------------------------------------------

void BuildSystemPage(QWidget *page) {
  // Spin arguments, in order: decimals, increment, minimum, maximum, value.
  QGroupBox *sys = Group(page, "Systemgrp", "System", {0, 0, 655, 215}, kCaptionPx);

  QGroupBox *g = Group(sys, "PulseModeGrp", "Pulse Mode", {9, 25, 175, 55});
  Speak(Combo(g, "SystemModeSel", {10, 20, 155, kComboHeight},
              {"Continuous", "Single Shot", "Burst", "Duty Cycle"}, "Continuous", false),
        "Pulse mode", "How the system generates its pulses");

  g = Group(sys, "PeriodGrp", "Period", {9, 85, 175, 55});
  SetHint(g, "Sets system pulse period", true);
  // Nine decimals with a 10 ns step, from 200 ns to 5000 s, starting at 5000.
  Speak(Spin(g, "PeriodAdj", {10, 20, 155, kSpinHeight}, 9, 1e-08, 2e-07, 5000, 5000),
        "Period, seconds");

  g = Group(sys, "BurstCountGrp", "Burst Count", {9, 140, 175, 55});
  SetHint(g, "Sets number of burst counts when in system burst mode", true);
  // Whole counts from 1 to 4,000,000,000, starting at the maximum.
  Speak(Spin(g, "SysBurstAdj", {10, 20, 155, kSpinHeight}, 0, 1, 1, 4000000000.0, 4000000000.0),
        "Burst count");

  QCheckBox *autoStart = Check(sys, "AutoStartEnbl", "Auto Start", {419, 12, 86, 17}, false);
  SetHint(autoStart, "Sets system auto start (will start on power up)", true);
  Speak(autoStart, "Auto start");

  QGroupBox *duty = Group(sys, "DutyCycleGrp", "Duty Cycle", {203, 15, 154, 190});
  g = Group(duty, "OnCountGrp", "On Counts", {5, 15, 139, 55});
  SetHint(g, "Sets number of on counts when in system duty cycle mode", true);
  Speak(Spin(g, "SysDutyOnAdj", {8, 20, 123, kSpinHeight}, 0, 1, 1, 4000000000.0, 4000000000.0),
        "Duty cycle on counts");
  g = Group(duty, "OffCountGrp", "Off Counts", {5, 70, 139, 55});
  SetHint(g, "Sets number of off counts when in system duty cycle mode", true);
  Speak(Spin(g, "SysDutyOffAdj", {8, 20, 121, kSpinHeight}, 0, 1, 1, 4000000000.0, 4000000000.0),
        "Duty cycle off counts");
  g = Group(duty, "CycleCountGrp", "Cycle Counts", {5, 125, 139, 55});
  // Cycle counts can be 0, unlike the other counts. This box has no hint of its own, so its
  // description is given to the screen reader directly.
  Speak(Spin(g, "SysCycleCountAdj", {8, 20, 121, kSpinHeight}, 0, 1, 0, 10000000, 10000000),
        "Duty cycle cycle counts", "Sets number of duty cycles when in system duty cycle mode");

  QGroupBox *ext = Group(sys, "Externalgrp", "External Trigger/Gate", {379, 30, 260, 175});
  g = Group(ext, "TriggerModeSelGrp", "Mode", {6, 20, 115, 50});
  Speak(Combo(g, "TrigModeSel", {5, 20, 105, kComboHeight},
              {"Disabled", "Triggered", "System Gate", "Ch Gate"}, "Disabled", false),
        "External trigger or gate mode", "What the external input does");
  g = Group(ext, "ExtThresholdGrp", "Threshold (V)", {127, 20, 115, 50});
  SetHint(g, "Sets input trigger/gate threshold level", true);
  // Limits and step come from the instrument's control rules. It shows two decimals and starts at
  // 2.5 V.
  Speak(Spin(g, "TrigThresholdAdj", {5, 20, 105, kSpinHeight}, 2, vm::kVoltsResolution,
             vm::kThresholdMin, vm::kThresholdMax, 2.5),
        "External trigger or gate threshold, volts");
  g = Group(ext, "GatePolGrp", "Gate Polarity", {6, 70, 115, 50});
  Speak(Combo(g, "GatePolaritySel", {5, 20, 100, kComboHeight}, {"Low", "High"}, "Low", false),
        "Gate polarity", "The level of the external input that opens the gate");
  g = Group(ext, "ExtTrigEdgeGrp", "Trigger Edge", {127, 70, 115, 50});
  Speak(Combo(g, "TriggerEdgeSel", {5, 20, 105, kComboHeight}, {"Rising", "Falling"}, "Falling",
              false),
        "Trigger edge", "The edge of the external input that triggers");
  g = Group(ext, "TrigGateDebounceGrp", "Debounce", {6, 120, 115, 46});
  Speak(Combo(g, "TrigGateDebounceSel", {5, 19, 100, kComboHeight}, {"Disabled", "Enabled"},
              "Disabled", false),
        "External input debounce", "Debouncing of the external trigger or gate input");
}

// --- Additional page -----------------------------------------------------------

void BuildAdditionalPage(QWidget *page) {
  QGroupBox *g = Group(page, "ShotCounterGrp", "Shot Counter", {10, 3, 131, 134}, kCaptionPx);
  // The hint is stored but not shown as a tooltip.
  SetHint(g, "System shot counter", false);
  Speak(Check(g, "ShotCountEnbl", "Enable", {13, 21, 97, 17}, false), "Shot counter enabled",
        "Counts the shots of the selected source");
  Speak(Button(g, "ClearShotCount", "Clear", {13, 42, 75, 21}), "Clear shot count",
        "Sets the shot count back to zero");
  Speak(Combo(g, "CounterSourceSel", {13, 69, 100, kComboHeight}, Items(kChannelSourceItems), "To", false),
        "Shot counter source", "The output whose shots are counted");
  // The sample text sets the label's height through adjustSize.
  Label(g, "ShotCountlbl", "Count: 4,294,967,296", {4, 109}, 2);

  // The two clock boxes are shown only for models with more than four channels
  // (ApplyModelToAdditionalPage).
  g = Group(page, "ExternalInputClkGrp", "External Input Clock", {147, 3, 138, 60}, kCaptionPx);
  Speak(Combo(g, "ExternalInputClkSel", {10, 24, 109, kComboHeight},
              {"System Osc", "10 MHz Ext", "20 MHz Ext", "25 MHz Ext", "30 MHz Ext", "40 MHz Ext",
               "50 MHz Ext", "60 MHz Ext", "80 MHz Ext"},
              "System Osc", false),
        "External input clock", "The clock the system runs from: its own or an external one");
  g = Group(page, "ExternalOutputClkGrp", "External Output Clock", {147, 69, 138, 60},
            kCaptionPx);
  Speak(Combo(g, "ExternalOutputClkSel", {10, 24, 107, kComboHeight},
              {"To Pulse", "10 MHz", "20 MHz", "25 MHz", "30 MHz", "40 MHz", "50 MHz", "60 MHz",
               "80 MHz"},
              "To Pulse", false),
        "External output clock", "What the clock output gives: the T0 pulse or a clock");
}

// --- Channel pages ----------------------------------------------------------------

constexpr int kMuxColumns = 4;

// Channels are lettered on the instrument's panel: channel 1 is "A".
QString ChannelLetter(int n) { return QString(QChar('A' + n - 1)); }

// Builds row p of the page table on channel n's frame: its group box (when
// it has one) and its control, both returned.
std::pair<QWidget *, QGroupBox *> BuildChannelPart(const ChannelArray &p, QWidget *frame, int n) {
  // Names get the channel number appended, so row ChDelayAdj on page 3 gives group "ChDelayGrp3"
  // and control "ChDelayAdj3". Rectangles are relative to the group box when there is one,
  // otherwise to the frame.
  const QString num = QString::number(n);
  QWidget *parent = frame;
  QGroupBox *g = nullptr;
  if (p.group) {
    g = Group(frame, p.group + num, p.groupCaption, p.groupRect);
    SetHint(g, p.groupHint, p.groupHintShown);
    parent = g;
  }
  // Every channel list is built editable, unlike the lists on the option pages.
  const bool typed = true;  // channel lists take typed text too
  const QString name = p.name + num;
  QWidget *c = nullptr;
  switch (p.kind) {
    case PartKind::Check:
      c = Check(parent, name, QLatin1String(p.text), p.rect, p.checked);
      break;
    case PartKind::Button:
      c = Button(parent, name, QLatin1String(p.text), p.rect, p.fontPx);
      break;
    case PartKind::Spin:
      // The row's separator becomes a QChar, and '\0' (amplitude) means no separator.
      c = Spin(parent, name, p.rect, p.decimals, p.increment, p.minimum, p.maximum, p.value,
               QChar(p.separator));
      break;
    case PartKind::List:
      c = Combo(parent, name, p.rect, Items(p.items), QLatin1String(p.text), typed);
      break;
    case PartKind::CheckList:
      c = CheckList(parent, name, p.rect, Items(p.items), kMuxColumns);
      break;
  }
  // Replaces the builder's empty hint with the row's hint, which stays empty for most rows.
  SetHint(c, p.hint, true);
  // For example, "Channel C delay, seconds". An empty `about` leaves the description to the hint
  // of the control or of its box.
  Speak(c, "Channel " + ChannelLetter(n) + ' ' + QLatin1String(p.spoken), QLatin1String(p.about));
  return {c, g};
}

// A later page takes over what channel 1 shows at the time it is made:
// places, font sizes, captions, hints, limits, values, item lists and
// selections (not the multiplexer marks). No handler is connected to the new
// page yet, so none of this sends anything.
void CopyGroupState(const QGroupBox *src, QGroupBox *dst) {
  // Only the look and the hint are copied, not the enabled or visible state.
  dst->setGeometry(src->geometry());
  CopyFontSize(src, dst);
  dst->setTitle(src->title());
  CopyHint(src, dst);
}

void CopyControlState(const QWidget *src, QWidget *dst) {
  // The source's kind picks the branch. The destination must be built from the same table row,
  // because the cast result is used unchecked.
  if (auto *s = qobject_cast<const TPlusSpinEdit *>(src)) {
    auto *c = qobject_cast<TPlusSpinEdit *>(dst);
    // Auto size is copied before the geometry, as in Spin.
    c->setAutoSize(s->AutoSize());
    c->setGeometry(s->geometry());
    CopyFontSize(s, c);
    c->setMaxValue(s->MaxValue());
    c->setMinValue(s->MinValue());
    c->setIncrement(s->Increment());
    c->setThousandSeparator(s->ThousandSeparator());
    c->setDecimals(s->Decimals());  // before the value, so no digit of it is lost
    c->SetValue(s->Value());
    c->setBorderStyle(s->BorderStyle());
  } else if (auto *s = qobject_cast<const QCheckBox *>(src)) {
    auto *c = qobject_cast<QCheckBox *>(dst);
    c->setGeometry(s->geometry());
    CopyFontSize(s, c);
    c->setText(s->text());
    c->setChecked(s->isChecked());
  } else if (auto *s = qobject_cast<const QComboBox *>(src)) {
    auto *c = qobject_cast<QComboBox *>(dst);
    c->setGeometry(s->geometry());
    CopyFontSize(s, c);
    // The items are replaced, so a list trimmed on channel 1 (TrimChannelPage) arrives trimmed.
    // The index is copied after them, and -1 carries over as no selection.
    c->clear();
    for (int i = 0; i < s->count(); ++i) c->addItem(s->itemText(i));
    c->setCurrentIndex(s->currentIndex());
    // A typed text that is no item carries over only between editable lists. The cursor goes back
    // to 0 so the text's start is shown.
    if (s->isEditable() && c->isEditable()) {
      c->setEditText(s->currentText());
      c->lineEdit()->setCursorPosition(0);
    }
    // The placeholder is copied for lists whose text is no item.
    c->setPlaceholderText(s->placeholderText());
  } else if (auto *s = qobject_cast<const QListWidget *>(src)) {
    auto *c = qobject_cast<QListWidget *>(dst);
    c->setGeometry(s->geometry());
    CopyFontSize(s, c);
    QStringList items;
    // Only the item texts are copied; FillCheckList leaves every item unchecked. NoUpdate moves
    // the current row without selecting it.
    for (int i = 0; i < s->count(); ++i) items << s->item(i)->text();
    FillCheckList(c, items);
    c->setCurrentRow(s->currentRow(), QItemSelectionModel::NoUpdate);
    // The column count is read from the property SetCheckListColumns stored, and it sets the grid
    // from the new geometry.
    SetCheckListColumns(c, CheckListColumns(s));
  } else if (auto *s = qobject_cast<const QPushButton *>(src)) {
    auto *c = qobject_cast<QPushButton *>(dst);
    c->setGeometry(s->geometry());
    CopyFontSize(s, c);
    c->setText(s->text());
  }
  // The hint is copied for every kind, whichever branch ran.
  CopyHint(src, dst);
}

template <class T>
T *Find(const QWidget *w, const QString &name) {
  T *c = w->findChild<T *>(name);
  if (!c) throw std::logic_error("main window: missing component " + name.toStdString());
  return c;
}

// The fixed controls by name, with the system setting each shows. Looked up
// once, when the window is built: a renamed component stops the build
// instead of leaving a handler without its control.
template <class T>
struct TFixed {
  const char *name;
  // Where in TMainWindowControls the found pointer is stored.
  T *TMainWindowControls::*member;
  // Empty for controls that show no system setting.
  std::optional<vm::SystemSetting> setting{};
};

// A tuple rather than an array, because each row has its own control type.
constexpr auto kFixedControls = [] {
  using C = TMainWindowControls;
  using S = vm::SystemSetting;
  return std::tuple{
    TFixed<QWidget>{"MainClient", &C::MainClient},
    TFixed<QWidget>{"VMBlueBanner", &C::VMBlueBanner},
    TFixed<TPulseAnimation>{"PulseAnimate", &C::PulseAnimate},
    TFixed<QPushButton>{"RunStopbtn", &C::RunStopbtn, S::Running},
    TFixed<QLabel>{"ErrorLabel", &C::ErrorLabel},
    TFixed<QTabWidget>{"SystemPageControl", &C::SystemPageControl},
    TFixed<QTabWidget>{"ChPageControl", &C::ChPageControl},
    TFixed<TPlusSpinEdit>{"PeriodAdj", &C::PeriodAdj, S::Period},
    TFixed<QComboBox>{"SystemModeSel", &C::SystemModeSel, S::Mode},
    TFixed<QGroupBox>{"BurstCountGrp", &C::BurstCountGrp},
    TFixed<TPlusSpinEdit>{"SysBurstAdj", &C::SysBurstAdj, S::BurstCount},
    TFixed<QGroupBox>{"DutyCycleGrp", &C::DutyCycleGrp},
    TFixed<TPlusSpinEdit>{"SysDutyOnAdj", &C::SysDutyOnAdj, S::DutyOnCount},
    TFixed<TPlusSpinEdit>{"SysDutyOffAdj", &C::SysDutyOffAdj, S::DutyOffCount},
    TFixed<TPlusSpinEdit>{"SysCycleCountAdj", &C::SysCycleCountAdj, S::CycleCount},
    TFixed<QCheckBox>{"AutoStartEnbl", &C::AutoStartEnbl, S::AutoStart},
    TFixed<QComboBox>{"TrigModeSel", &C::TrigModeSel, S::TrigMode},
    TFixed<QGroupBox>{"ExtThresholdGrp", &C::ExtThresholdGrp},
    TFixed<TPlusSpinEdit>{"TrigThresholdAdj", &C::TrigThresholdAdj, S::Threshold},
    TFixed<QGroupBox>{"ExtTrigEdgeGrp", &C::ExtTrigEdgeGrp},
    TFixed<QComboBox>{"TriggerEdgeSel", &C::TriggerEdgeSel, S::TrigEdge},
    TFixed<QGroupBox>{"GatePolGrp", &C::GatePolGrp},
    TFixed<QComboBox>{"GatePolaritySel", &C::GatePolaritySel, S::GatePolarity},
    TFixed<QGroupBox>{"TrigGateDebounceGrp", &C::TrigGateDebounceGrp},
    TFixed<QComboBox>{"TrigGateDebounceSel", &C::TrigGateDebounceSel, S::Debounce},
    TFixed<QComboBox>{"CounterSourceSel", &C::CounterSourceSel, S::CounterSource},
    TFixed<QComboBox>{"ExternalInputClkSel", &C::ExternalInputClkSel, S::InputClock},
    TFixed<QComboBox>{"ExternalOutputClkSel", &C::ExternalOutputClkSel, S::OutputClock},
    TFixed<QCheckBox>{"ShotCountEnbl", &C::ShotCountEnbl, S::CounterEnabled},
    TFixed<QLabel>{"ShotCountlbl", &C::ShotCountlbl},
    TFixed<QPushButton>{"ClearShotCount", &C::ClearShotCount},
    TFixed<QComboBox>{"SendEdit", &C::SendEdit},
    TFixed<QPushButton>{"SendBtn", &C::SendBtn},
    TFixed<QTextEdit>{"ResponseList", &C::ResponseList},
    TFixed<QLabel>{"SerialNumberlbl", &C::SerialNumberlbl},
    TFixed<QLabel>{"FWVersionlbl", &C::FWVersionlbl},
    TFixed<QLabel>{"FPGAVersionlbl", &C::FPGAVersionlbl},
    TFixed<QMenu>{"SaveToBin", &C::SaveToBin},
    TFixed<QMenu>{"RestoreFromBin", &C::RestoreFromBin},
    TFixed<QMenu>{"ools1", &C::ools1},
    TFixed<QAction>{"Exit1", &C::Exit1},
    TFixed<QAction>{"R1", &C::R1},
    TFixed<QAction>{"BinSave1", &C::BinSave1},
    TFixed<QAction>{"BinRestore0", &C::BinRestore0},
    TFixed<QAction>{"BinRestore1", &C::BinRestore1},
    TFixed<QAction>{"SaveToFile1", &C::SaveToFile1},
    TFixed<QAction>{"RestoreSettingsFromFile1", &C::RestoreSettingsFromFile1},
    TFixed<QAction>{"Up1", &C::Up1},
    TFixed<QAction>{"CaptureScreenShot1", &C::CaptureScreenShot1},
    TFixed<QAction>{"EnableLoggingMenu", &C::EnableLoggingMenu},
    TFixed<QAction>{"ServiceMenu", &C::ServiceMenu},
    TFixed<QAction>{"ServiceWindowMenu", &C::ServiceWindowMenu},
    TFixed<QAction>{"TimingDiagramMenu", &C::TimingDiagramMenu},
    TFixed<QAction>{"WebSite1", &C::WebSite1},
    TFixed<QAction>{"About1", &C::About1},
  };
}();

template <class F>
constexpr void ForEachFixed(F &&f) {
  // Calls f once per row, in the tuple's order, each with its own type.
  std::apply([&](const auto &...row) { (f(row), ...); }, kFixedControls);
}

// Each system setting value from 0 through OutputClock must appear in exactly one row. Rows with
// no setting never compare equal, so they add nothing.
constexpr bool OneControlPerSystemSetting() {
  for (int s = 0; s <= int(vm::SystemSetting::OutputClock); ++s) {
    int rows = 0;
    ForEachFixed([&](const auto &row) { rows += row.setting == vm::SystemSetting(s); });
    if (rows != 1) return false;
  }
  return true;
}
static_assert(OneControlPerSystemSetting(), "system page: one control per system setting");

void RemoveItem(QComboBox *c, const QString &text) {
  // Exact match only. An absent item is skipped, so a second trim changes nothing.
  const int i = c->findText(text, Qt::MatchExactly);
  if (i >= 0) c->removeItem(i);
}

}  // namespace

// --- Public ---------------------------------------------------------------------

void ForEachFixedControl(const TMainWindowControls &c,
                         const std::function<void(const char *name, QObject *control,
                                                  std::optional<vm::SystemSetting> setting)> &f) {
  // Visits the controls in kFixedControls order, each as a QObject.
  ForEachFixed([&](const auto &row) { f(row.name, c.*row.member, row.setting); });
}

// Null when no row shows the setting. The static_assert leaves at most one match for values up to
// OutputClock.
QObject *SystemSettingControl(const TMainWindowControls &c, vm::SystemSetting setting) {
  QObject *found = nullptr;
  ForEachFixed([&](const auto &row) {
    if (row.setting == setting) found = c.*row.member;
  });
  return found;
}

void SetCheckListColumns(QListWidget *list, int columns) {
  // Columns below 1 become 1. The count is stored for CheckListColumns and CopyControlState.
  columns = std::max(1, columns);
  list->setProperty("columns", columns);
  const int frame = list->frameWidth();
  const int w = list->width() - 2 * frame;
  // Cell width is the inner width over the columns, and row height is the inner height clamped to
  // 12..19. With a 1 px frame, the 140 x 40 multiplexer list in 4 columns gets 34 x 19 cells: two
  // rows of four.
  const int rowH = std::max(12, std::min(19, list->height() - 2 * frame));
  list->setGridSize(QSize(std::max(1, w / columns), rowH));
  // Lays the items out now, on the new grid.
  list->doItemsLayout();
}

int CheckListColumns(const QListWidget *list) {
  // A missing or non-positive property counts as one column.
  const int c = list->property("columns").toInt();
  return c > 0 ? c : 1;
}

// Two channels give 2 columns in 20 px, four give 4 in 20 px, and any other count gives 4 columns
// in 40 px, i.e. two rows. The height is changed before the grid is computed, because the row
// height depends on it.
void SetMuxLayout(QListWidget *list, int channelCount) {
  const int columns = channelCount == 2 ? 2 : 4;
  const int height = (channelCount == 2 || channelCount == 4) ? 20 : 40;
  list->resize(list->width(), height);
  SetCheckListColumns(list, columns);
}

// Control rows give their KindClass name, group-box arrays give "QGroupBox", and unknown names
// give an empty string.
QString ChannelArrayKind(const QString &array) {
  for (const ChannelArray &a : kChannelArrayTable) {
    if (array == QLatin1String(a.name)) return QLatin1String(KindClass(a.kind));
    if (a.groupArray && a.group && array == QLatin1String(a.group)) return QStringLiteral("QGroupBox");
  }
  return {};
}

QWidget *ChannelControl(const QWidget *window, const QString &array, int n) {
  // A null window or a channel below 1 gives null.
  if (!window || n < 1) return nullptr;
  // The component is the array name plus the channel, as in "ChWidthAdj2". A page not built yet
  // gives null.
  QWidget *c = window->findChild<QWidget *>(array + QString::number(n));
  if (!c) return nullptr;
  const QString kind = ChannelArrayKind(array);
  // A found component of the wrong class, or under no known array name, throws instead of being
  // returned.
  if (kind.isEmpty() || !c->inherits(kind.toLatin1().constData()))
    throw std::logic_error("channel array " + array.toStdString() + ": component " +
                           c->objectName().toStdString() + " is a " +
                           c->metaObject()->className());
  return c;
}

void TrimChannelPage(QWidget *window, int n, int channelCount) {
  const QString num = QString::number(n);
  // Models with fewer than five channels lose the "Gate B" and "Sync B" choices.
  if (channelCount < 5) {
    if (auto *c = window->findChild<QComboBox *>("ChControlModeSel" + num)) RemoveItem(c, "Gate B");
    if (auto *c = window->findChild<QComboBox *>("ChPhaseSyncSel" + num)) RemoveItem(c, "Sync B");
  }
  // Keeps the first channelCount letters, so 4 channels keep A..D. A negative count empties the
  // list. takeItem hands the item over, hence the delete.
  if (auto *mux = window->findChild<QListWidget *>("ChMuxSelect" + num)) {
    while (mux->count() > std::max(0, channelCount)) delete mux->takeItem(mux->count() - 1);
  }
}

void TrimSyncSourceList(QComboBox *list, int n, int channelCount) {
  // The list is T0 then the channels. Once trimmed it holds channelCount items, so this return
  // makes a second call do nothing.
  if (!list || list->count() <= channelCount) return;
  // Keeps indices 0..channelCount. For 4 channels, "Ch E".."Ch H" go.
  for (int i = list->count() - 1; i >= channelCount + 1; --i) list->removeItem(i);
  // Then removes index n, the channel's own entry, since index 0 is T0. For n 2 and 4 channels the
  // result is T0, Ch A, Ch C, Ch D.
  if (n >= 0 && n < list->count()) list->removeItem(n);
}

void ApplyModelToAdditionalPage(QWidget *window, int channelCount) {
  // Both clock boxes are shown and enabled only above four channels.
  const bool clocks = channelCount > 4;
  for (const char *name : {"ExternalInputClkGrp", "ExternalOutputClkGrp"}) {
    if (auto *g = window->findChild<QGroupBox *>(name)) {
      g->setVisible(clocks);
      g->setEnabled(clocks);
    }
  }
  // The counter source keeps T0 plus the model's channels, indices 0..channelCount.
  if (auto *src = window->findChild<QComboBox *>("CounterSourceSel"))
    for (int i = src->count() - 1; i > channelCount && i >= 0; --i) src->removeItem(i);
}

TMainWindowControls BuildMainWindow(QMainWindow *w) {
  // Called first, before any control is built.
  TPlusSpinEdit::InstallFontSubstitutes();
  // An object name the caller already set is kept.
  w->setObjectName(w->objectName().isEmpty() ? QString("MainForm") : w->objectName());
  w->setWindowTitle("5200 Pulse Generator");
  w->setWindowIcon(AppIcon());
  w->setFont(Tahoma(11));
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, Qt::black);
  w->setPalette(pal);

  auto *client = new QWidget(w);
  client->setObjectName("MainClient");
  client->setFixedSize(kClientWidth, kClientHeight);
  w->setCentralWidget(client);

  // Banner row.
  auto *banner = new QLabel(client);
  banner->setObjectName("VMBlueBanner");
  banner->setGeometry(0, 0, 561, 72);
  banner->setPixmap(DrawBanner(banner->size()));
  banner->setAttribute(Qt::WA_TranslucentBackground);
  // Hidden at creation, like the pulse animation.
  banner->hide();

  auto *pulse = new TPulseAnimation(client);
  pulse->setObjectName("PulseAnimate");
  pulse->setGeometry(468, 15, 57, 41);
  pulse->hide();  // shown only while the outputs run

  // Error texts in red over the window's own colour. The design width fits
  // "Error Label" only; the label is widened so that the longest error text
  // ("Over Temperature Error") is shown whole, leftwards where needed, and
  // ends short of the running animation so that both stay visible.
  auto *err = new QLabel("Error Label", client);
  err->setObjectName("ErrorLabel");
  err->setFont(Tahoma(27));
  {
    // The label ends 4 px left of the animation. Its left edge is the design's 213, or further
    // left when the longest text needs more room, but never below 0. A 400 px text gives need 404
    // and left 60. A 200 px text keeps left 213 with width 251.
    const int right = pulse->x() - 4;
    const int need = QFontMetrics(err->font()).horizontalAdvance(QStringLiteral("Over Temperature Error")) + 4;
    const int left = std::max(0, std::min(213, right - need));
    err->setGeometry(left, -4, right - left, 33);
  }
  QPalette ep = err->palette();
  ep.setColor(QPalette::WindowText, Qt::red);
  err->setPalette(ep);
  auto *halo = new QGraphicsDropShadowEffect(err);  // readable over the banner
  halo->setOffset(0, 0);
  halo->setBlurRadius(4);
  halo->setColor(Qt::white);
  err->setGraphicsEffect(halo);
  err->hide();

  // Caption in 27 px Tahoma.
  QPushButton *run = Button(client, "RunStopbtn", "Run", {557, 0, 109, 72}, 27);
  SetHint(run, "Starts(arms) or stops(disarms) the system", true);
  // Its caption, "Run" or "Stop", is its name: it says what a press does now.
  run->setAccessibleDescription(run->property("hint").toString());

  // System and additional pages.
  QGroupBox *sysOpt = Group(client, "SystemOptions", QString(), {0, 70, 666, 260});
  auto *sysPc = new QTabWidget(sysOpt);
  sysPc->setObjectName("SystemPageControl");
  sysPc->setGeometry(0, 2, 666, 255);
  sysPc->setFont(Tahoma(16));
  // 0: each tab fits its caption.
  ButtonTabs(sysPc, 0);
  BuildSystemPage(Page(sysPc, "SystemPage", "System Options"));
  BuildAdditionalPage(Page(sysPc, "AdditionalPage", "Additional Options"));
  sysPc->setCurrentIndex(0);
  // The option pages are hidden at creation.
  sysPc->hide();
  Speak(sysPc, "Option pages", "The system options and the additional options");
  Speak(sysPc->tabBar(), "Option page tabs",
        "Switches between the system options and the additional options");

  // Channel pages.
  QGroupBox *chGrp = Group(client, "ChannelGrp", "Channels", {0, 329, 675, 280}, 16);
  auto *chPc = new QTabWidget(chGrp);
  chPc->setObjectName("ChPageControl");
  chPc->setGeometry(3, 25, 675, 248);
  // Channel tabs are 55 px wide each.
  ButtonTabs(chPc, 55);
  // Channel 1's page is made here. CreateChannelPage finds "ChPageControl" by name under w, so it
  // must come after the tab widget is named and parented.
  const TChannelPage ch1 = CreateChannelPage(w, 1);
  chPc->setCurrentIndex(0);
  chPc->hide();
  Speak(chPc, "Channel pages", "The settings of each channel, one page a channel");
  Speak(chPc->tabBar(), "Channel page tabs", "Switches between the channels' pages");

  // Terminal.
  QGroupBox *term = Group(client, "TerminalBoxgrp", "Command Terminal", {0, 615, 509, 120});
  SetHint(term, "Send and receive commands directly to unit", true);
  // The line is sent exactly as typed: no completer may finish it from the
  // history by itself.
  QComboBox *line = Combo(term, "SendEdit", {25, 21, 399, 21}, {}, QString(), true);
  // Clearing the completer keeps it from finishing the typed line from the history.
  line->setCompleter(nullptr);
  Speak(line, "Command to send", "A command for the instrument, sent as typed with Enter or Send");
  Speak(Button(term, "SendBtn", "Send", {430, 20, 67, 22}), "Send command",
        "Sends the typed command to the instrument");
  auto *resp = new QTextEdit(term);
  resp->setObjectName("ResponseList");
  resp->setGeometry(25, 45, 472, 70);
  resp->setReadOnly(true);
  resp->setFont(Tahoma(11));
  resp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  resp->setLineWrapMode(QTextEdit::NoWrap);
  resp->setAcceptRichText(false);  // its lines are the instrument's text, never markup
  // A log: an undo record would grow with every line.
  resp->document()->setUndoRedoEnabled(false);
  QPalette rp = resp->palette();  // the selection stays visible without the focus
  rp.setColor(QPalette::Inactive, QPalette::Highlight, rp.color(QPalette::Active, QPalette::Highlight));
  rp.setColor(QPalette::Inactive, QPalette::HighlightedText,
              rp.color(QPalette::Active, QPalette::HighlightedText));
  resp->setPalette(rp);
  Speak(resp, "Terminal replies", "The commands sent from the terminal and the instrument's replies");

  // System information.
  QGroupBox *info = Group(client, "SystemInfoGrp", "System Information", {515, 615, 150, 120});
  SetHint(info, "Information about unit", true);
  Label(info, "SerialNumberlbl", "Serial Number: 123456", {16, 17});
  Label(info, "FWVersionlbl", "Firmware Ver: 33.44.55.66", {16, 34});
  Label(info, "FPGAVersionlbl", "FPGA Ver: 33.44.55.66", {16, 52});

  // Main menu.
  QMenuBar *bar = w->menuBar();
  // Menus and items are named so the fixed-control lookup below can find them.
  bar->setObjectName("MainMenu1");
  QMenu *file = TopMenu(bar, "File1", "File");
  Item(file, "Exit1", "Exit");
  Item(file, "R1", "Restart App");

  QMenu *storage = TopMenu(bar, "Storage1", "Storage");
  QMenu *save = SubMenu(storage, "SaveToBin", "Save To Bin");
  Item(save, "BinSave1", "1");
  QMenu *restore = SubMenu(storage, "RestoreFromBin", "Restore From Bin");
  Item(restore, "BinRestore0", "Default 0");
  Item(restore, "BinRestore1", "1");
  Item(storage, "SaveToFile1", "Save Settings To File");
  Item(storage, "RestoreSettingsFromFile1", "Restore Settings From File");

  QMenu *tools = TopMenu(bar, "ools1", "Tools");
  Item(tools, "Up1", "Refresh");
  Item(tools, "CaptureScreenShot1", "Capture Screen Shot");
  QAction *log = Item(tools, "EnableLoggingMenu", "Logging Enabled");
  // Checkable: the item shows whether logging is on.
  log->setCheckable(true);
  Item(tools, "ServiceMenu", "Service");
  // Built with the other tools but hidden.
  Item(tools, "ServiceWindowMenu", "Service Window")->setVisible(false);
  Item(tools, "TimingDiagramMenu", "Timing Diagram");

  QMenu *help = TopMenu(bar, "Help1", "Help");
  Item(help, "WebSite1", "Web Site");
  Item(help, "About1", "About");

  // Fixed size: the client area plus the menu bar; centred on the screen.
  w->layout()->setSizeConstraint(QLayout::SetFixedSize);
  w->setFixedSize(kClientWidth, kClientHeight + bar->sizeHint().height());
  // Falls back to the primary screen when the window has none yet, and centres on the available
  // area.
  if (QScreen *s = w->screen() ? w->screen() : QGuiApplication::primaryScreen()) {
    const QRect r = s->availableGeometry();
    w->move(r.center() - QPoint(w->width() / 2, w->height() / 2));
  }

  // Run once all pages exist; CreateChannelPage runs it again for each page it adds.
  vm::OrderFocusByPage(w);

  // Looked up once, here: a renamed component stops the build instead of
  // leaving a handler without its control.
  TMainWindowControls c;
  // T is the member's pointee type. Find<T> throws on a missing or wrongly typed component, so a
  // returned struct has every fixed member set.
  ForEachFixed([&](const auto &row) {
    using T = std::remove_pointer_t<std::remove_cvref_t<decltype(c.*row.member)>>;
    c.*row.member = Find<T>(w, QLatin1String(row.name));
  });
  // The channel 1 page made above, before the fixed lookup.
  c.Ch1 = ch1;
  return c;
}

TChannelPage CreateChannelPage(QWidget *w, int n) {
  // No window, a channel outside 1..8, no page control, or a page already there ("TabCh<n>") gives
  // an empty result, so a repeated call makes no second page.
  if (!w || n < 1 || n > 8) return {};
  auto *pc = w->findChild<QTabWidget *>("ChPageControl");
  const QString num = QString::number(n);
  if (!pc || w->findChild<QWidget *>("TabCh" + num)) return {};

  // Built complete before it joins the page control, so every control shows
  // with the page; a missing channel 1 component leaves no half-built page.
  auto page = std::make_unique<QWidget>();
  page->setObjectName("TabCh" + num);
  QGroupBox *frame = Group(page.get(), "ChFunctGrp" + num, QString(), kChannelFrame, kCaptionPx);
  TChannelPage made;
  // Controls[k] and Groups[k] follow table row k. Only groupArray rows fill Groups, and other
  // slots keep their defaults.
  for (std::size_t k = 0; k < kChannelRows; ++k) {
    const auto [control, group] = BuildChannelPart(kChannelArrayTable[k], frame, n);
    made.Controls[k] = control;
    if (kChannelArrayTable[k].groupArray) made.Groups[k] = group;
  }
  // Channel 1's page is the template for each later page. Its frame title is cleared again, so the
  // frame stays untitled whatever channel 1's frame shows.
  if (n > 1) {
    CopyGroupState(Find<QGroupBox>(w, "ChFunctGrp1"), frame);
    frame->setTitle(QString());
    for (const ChannelArray &p : kChannelArrayTable) {
      // Group boxes are copied first, then the control inside them. Lookups on the new page go
      // through page.get() because it has no parent yet.
      if (p.group)
        CopyGroupState(Find<QGroupBox>(w, QString(p.group) + "1"),
                       Find<QGroupBox>(page.get(), p.group + num));
      CopyControlState(Find<QWidget>(w, QString(p.name) + "1"), Find<QWidget>(page.get(), p.name + num));
    }
  }
  // Ownership passes to the tab widget only after every copy has succeeded.
  made.Page = page.release();
  // The tab caption is "Ch <n>", as in "Ch 3".
  pc->addTab(made.Page, "Ch " + num);
  vm::OrderFocusByPage(w);
  return made;
}

}  // namespace forms
