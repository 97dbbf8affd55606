// The service window as built at creation and the per-channel calibration
// pages added at its first initialisation.
#include "service/ServiceWindowForm.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include "controls/plussped.h"
#include "ui/Fonts.h"
#include "ui/Accessible.h"
#include "ui/PlainText.h"

namespace forms {

using vm::Tahoma;

namespace {

// With setFixedSize below, the window cannot be resized.
constexpr int kClientWidth = 478;
constexpr int kClientHeight = 338;

void SetHint(QWidget *c, const QString &hint, bool shown) {
  // The hint is kept as the properties "hint" and "showHint". A tooltip appears only when shown is
  // true; otherwise it is cleared.
  c->setProperty("hint", hint);
  c->setProperty("showHint", shown);
  c->setToolTip(shown ? vm::PlainToolTip(hint) : QString());
}

QGroupBox *Group(QWidget *parent, const QString &name, const QString &caption, QRect r) {
  auto *g = new QGroupBox(caption, parent);
  g->setObjectName(name);
  g->setGeometry(r);
  return g;
}

// The limits are set before the value, so SetValue is taken within the new range. An empty
// separator gives no thousands grouping.
TPlusSpinEdit *Spin(QWidget *parent, const QString &name, QRect r, int decimals,
                    double increment, double minimum, double maximum, double value,
                    QChar sep = QChar()) {
  auto *s = new TPlusSpinEdit(parent);
  s->setObjectName(name);
  s->setAutoSize(false);
  s->setBorderStyle(bsNone);
  s->setFont(Tahoma(15));
  s->setGeometry(r);
  s->setMaxValue(maximum);
  s->setMinValue(minimum);
  s->setIncrement(increment);
  s->setThousandSeparator(sep);
  s->SetValue(value);
  s->setDecimals(decimals);
  return s;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &caption, QRect r) {
  auto *b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setGeometry(r);
  b->setAutoDefault(false);
  return b;
}

// One box of a channel page: its group box and the spin edit inside it.
struct CalBox {
  // Name prefixes: the channel number is appended, so "ChDelayCalAdj" on page 3 becomes
  // "ChDelayCalAdj3".
  const char *group;
  const char *spin;
  const char *caption;
  QRect groupRect;
  int decimals;
  double increment, minimum, maximum, value;
  QChar separator;
  // For example "delay calibration", read as "Channel C delay calibration" on page 3.
  const char *spoken;  // its name in words after "Channel <letter> "
};

// The same place for the spin edit inside each of the four boxes.
const QRect kCalSpinRect(10, 20, 63, 25);
// The order must match the member pointers in CreateCalPage's spins[]. Reordering one without the
// other binds each control to the wrong field.
const CalBox kCalBoxes[4] = {
    {"ChDelayCalGrp", "ChDelayCalAdj", "Delay Cal", {11, 3, 86, 55}, 0, 1, 0, 200, 25, QChar(','),
     "delay calibration"},
    {"ChWidthCalGrp", "ChWidthCalAdj", "Width Cal", {103, 3, 86, 55}, 0, 1, 0, 200, 25, QChar(','),
     "width calibration"},
    {"ChAmpGainGrp", "ChAmpGainAdj", "Amp Gain", {235, 3, 86, 55}, 0, 0.1, 1, 500, 200, QChar(),
     "amplitude gain calibration"},
    {"ChAmpOffGrp", "ChAmpOffAdj", "Amp Off", {327, 3, 86, 55}, 0, 0.1, -200, 200, 100, QChar(),
     "amplitude offset calibration"},
};

}  // namespace

TCalPage CreateCalPage(QWidget *w, int n) {
  // Found by the object name BuildServiceWindow gives it, so the tab widget must exist and be
  // named before page 1 is built.
  auto *pc = w->findChild<QTabWidget *>(QStringLiteral("ChPageCalibration"));
  const QString num = QString::number(n);
  const QString pageName = n == 1 ? QStringLiteral("ChCal1") : "TabCh" + num;
  // Returns an all-null TCalPage when there is no tab widget, when n is outside 1..8, or when the
  // page already exists.
  if (!pc || n < 1 || n > 8 || pc->findChild<QWidget *>(pageName)) return {};
  // Created without a parent; addTab below reparents it into the tab widget.
  auto *page = new QWidget;
  page->setObjectName(pageName);
  TCalPage made;
  made.Page = page;
  TPlusSpinEdit *TCalPage::*const spins[4] = {&TCalPage::ChDelayCalAdj, &TCalPage::ChWidthCalAdj,
                                              &TCalPage::ChAmpGainAdj, &TCalPage::ChAmpOffAdj};
  int slot = 0;
  // An outer box without a caption, holding the four calibration boxes.
  auto *box = Group(page, "ChCalGrp" + num, QString(), QRect(3, 3, 430, 70));
  for (const CalBox &b : kCalBoxes) {
    auto *g = Group(box, b.group + num, b.caption, b.groupRect);
    g->setFont(Tahoma(13));
    SetHint(g, QString(), true);
    auto *spin = Spin(g, b.spin + num, kCalSpinRect, b.decimals, b.increment, b.minimum,
                      b.maximum, b.value, b.separator);
    // slot walks 0..3 in step with kCalBoxes.
    made.*spins[slot++] = spin;
    const QString spoken =
        "Channel " + QString(QChar('A' + n - 1)) + ' ' + QLatin1String(b.spoken);
    vm::SetAccessibleText(spin, spoken, "Sets the " + spoken + " of the instrument");
    // A later page starts from what channel 1 shows now, not from the
    // design's defaults.
    if (auto *first = n > 1 ? w->findChild<TPlusSpinEdit *>(QString::fromLatin1(b.spin) + "1")
                            : nullptr) {
      spin->setMaxValue(first->MaxValue());
      spin->setMinValue(first->MinValue());
      spin->setIncrement(first->Increment());
      spin->setThousandSeparator(first->ThousandSeparator());
      spin->setDecimals(first->Decimals());  // before the value, so no digit of it is lost
      spin->SetValue(first->Value());
    }
  }
  // The tab is captioned "Ch <n>", for example "Ch 3".
  pc->addTab(page, "Ch " + num);
  // Run after every added page, so tabbing follows the new page too.
  vm::OrderFocusByPage(w);
  return made;
}

TServiceWindowControls BuildServiceWindow(QWidget *w) {
  TServiceWindowControls c;
  // Done before any spin edit is created below.
  TPlusSpinEdit::InstallFontSubstitutes();
  w->setWindowTitle(QStringLiteral("Service"));
  w->setFont(Tahoma(12));
  w->setFixedSize(kClientWidth, kClientHeight);

  auto *trig = Group(w, "TrigGateCalGrp", "Trig/Gate Calibration", {8, 8, 141, 137});
  auto *gain = Group(trig, "TrigGateAmpGainGrp", "Amp Gain", {13, 11, 116, 55});
  SetHint(gain, QStringLiteral("Gain calibration of the trigger/gate input"), true);
  c.TrigGateAmpGainAdj = Spin(gain, "TrigGateAmpGainAdj", {10, 20, 81, 25}, 1, 0.1, 1, 300, 10);
  vm::SetAccessibleText(c.TrigGateAmpGainAdj, QStringLiteral("Trigger/gate input gain calibration"));
  auto *off = Group(trig, "TrigGateAmpOffGrp", "Amp Off", {13, 72, 116, 55});
  SetHint(off, QStringLiteral("Offset calibration of the trigger/gate input"), true);
  c.TrigGateAmpOffAdj = Spin(off, "TrigGateAmpOffAdj", {10, 20, 81, 25}, 1, 0.1, -200, 200, 0);
  vm::SetAccessibleText(c.TrigGateAmpOffAdj, QStringLiteral("Trigger/gate input offset calibration"));

  // Height 99 - 8 = 91, room for four radio rows.
  auto *model = Group(w, "NumChSelect", "Channels/Model", {168, 8, 140, 99 - 8});
  auto *buttons = new QButtonGroup(model);
  buttons->setObjectName("NumChSelectButtons");
  c.NumChSelectButtons = buttons;
  // The button group's ids 0..3 follow this order, and ModelForItem and ItemForModel use those
  // ids. Changing the order changes which model each button sends.
  const char *items[] = {"4 - 5204", "4 - 3204", "8 - 5208", "8 - 3208"};
  for (int i = 0; i < 4; ++i) {
    auto *r = new QRadioButton(QString::fromLatin1(items[i]), model);
    r->setObjectName(QString("NumChSelectItem%1").arg(i));
    // The rows sit at y = 16, 34, 52 and 70, each 18 apart.
    r->setGeometry(8, 16 + i * 18, 124, 17);
    buttons->addButton(r, i);
    // "4 - 5204" read out: the model first, then its channels.
    const QStringList parts = QString::fromLatin1(items[i]).split(QStringLiteral(" - "));
    vm::SetAccessibleText(r, "Model " + parts.value(1) + ", " + parts.value(0) + " channels",
                          QStringLiteral("The channel count and model the instrument reports"));
  }

  auto *serial = Group(w, "SerialNumGrp", "Serial Number", {168, 105, 140, 40});
  // Shows "00000" until a readback fills in the unit's number.
  auto *edit = new QLineEdit(QStringLiteral("00000"), serial);
  edit->setObjectName("SerialNumEdit");
  c.SerialNumEdit = edit;
  edit->setGeometry(10, 15, 75, 22);
  vm::SetAccessibleText(edit, QStringLiteral("Serial number"),
                        QStringLiteral("The instrument's serial number, given to it with Set"));
  c.SerialNumSetBtn = Button(serial, "SerialNumSetBtn", "Set", {90, 15, 34, 20});
  vm::SetAccessibleText(c.SerialNumSetBtn, QStringLiteral("Set serial number"),
                        QStringLiteral("Gives the instrument the serial number typed"));

  c.SaveCalsBtn = Button(w, "SaveCalsBtn", "Save Cals To File", {342, 8, 113, 25});
  c.LoadCalsBtn = Button(w, "LoadCalsBtn", "Load Cals From File", {342, 39, 113, 25});
  c.StoreCalsBtn = Button(w, "StoreCalsBtn", "Store Cals", {342, 97, 113, 25});
  vm::SetAccessibleText(c.SaveCalsBtn, QStringLiteral("Save calibrations to file"),
                        QStringLiteral("Reads the instrument's calibration and writes it to a file"));
  vm::SetAccessibleText(c.LoadCalsBtn, QStringLiteral("Load calibrations from file"),
                        QStringLiteral("Reads calibration values from a file and sends them"));
  vm::SetAccessibleText(c.StoreCalsBtn, QStringLiteral("Store calibrations"),
                        QStringLiteral("Stores the calibration values in the instrument"));
  // Hidden at start; ShowReminder shows it after an edit and hides it on a store or a readback.
  auto *reminder = new QLabel(QStringLiteral("Dont Forget to Store!!"), w);
  reminder->setObjectName("StoreCalReminderLbl");
  reminder->setGeometry(328, 128, 141, 14);
  QFont bold = reminder->font();
  bold.setBold(true);
  reminder->setFont(bold);
  reminder->setStyleSheet(QStringLiteral("color: red;"));
  reminder->hide();
  c.StoreCalReminderLbl = reminder;

  auto *pc = new QTabWidget(w);
  pc->setObjectName("ChPageCalibration");
  c.ChPageCalibration = pc;
  pc->setGeometry(8, 151, 461, 184);
  pc->tabBar()->setFont(Tahoma(16));
  pc->setDocumentMode(true);
  QTabBar *bar = pc->tabBar();
  bar->setDrawBase(false);
  bar->setExpanding(false);
  bar->setUsesScrollButtons(false);  // several rows rather than scrolling
  bar->setStyleSheet(QStringLiteral(
      "QTabBar::tab { color: black; min-width: 44px; max-width: 44px; height: 22px; padding: 0px;"
      " margin: 2px 4px 2px 0px; border: 1px solid #8c8c8c; border-radius: 3px;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:1 #dadada); }"
      "QTabBar::tab:selected { border-color: #2f5f9c;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #bccde6, stop:1 #e4ebf5); }"));
  vm::SetAccessibleText(pc, QStringLiteral("Calibration channel pages"),
                        QStringLiteral("The calibration of each channel, one page a channel"));
  vm::SetAccessibleText(bar, QStringLiteral("Calibration channel page tabs"),
                        QStringLiteral("Switches between the channels' calibration pages"));
  // Built last, once the tab widget exists under its name for CreateCalPage to find.
  c.Cal1 = CreateCalPage(w, 1);
  return c;
}

}  // namespace forms
