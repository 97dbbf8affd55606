/*
 * Builds the non-modal scan window and returns typed pointers to its widgets; nothing is connected
 * here. A vertical layout stacks a form of settings, the progress bar, the time-left and status
 * labels, and a right-aligned button row. Helpers give every widget its object name, make number
 * fields accept C-locale decimals or exponents, and pair a field with a unit label. Initial state:
 * step mode, 11 points, 0.5 s dwell, empty progress, and only Start enabled.
 */
#include "forms/ScanDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace forms {

namespace {

// Sets the object name and hands back the same pointer with its own type, so creation, naming and
// storing fit in one expression.
template <class W>
W *Named(W *w, const char *name) {
  w->setObjectName(QLatin1String(name));
  return w;
}

QLineEdit *Number(QWidget *parent, const char *name) {
  auto *e = Named(new QLineEdit(parent), name);
  // Plain decimals or an exponent ("1e-6"), "." as the separator.
  auto *v = new QDoubleValidator(e);
  // The C locale fixes "." as separator whatever the system locale.
  v->setLocale(QLocale::c());
  v->setNotation(QDoubleValidator::ScientificNotation);
  e->setValidator(v);
  return e;
}

// `unit` must point to writable storage; the new label is written through it. Adding `field` to
// the layout reparents it into the row.
QWidget *WithUnit(QWidget *parent, QWidget *field, QLabel **unit, const char *name) {
  auto *row = new QWidget(parent);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(field, 1);
  *unit = Named(new QLabel(row), name);
  (*unit)->setMinimumWidth(20);
  h->addWidget(*unit);
  return row;
}

}  // namespace

TScanControls CreateScanDialog(QWidget *parent) {
  TScanControls c;
  auto *d = Named(new QDialog(parent), "ScanDialog");
  c.Dialog = d;
  d->setWindowTitle(QStringLiteral("Scan"));
  d->setModal(false);
  auto *v = new QVBoxLayout(d);
  auto *form = new QFormLayout();
  v->addLayout(form);

  c.Channel = Named(new QComboBox(d), "ScanChannel");
  form->addRow(QStringLiteral("Channel:"), c.Channel);
  c.Setting = Named(new QComboBox(d), "ScanSetting");
  form->addRow(QStringLiteral("Setting:"), c.Setting);
  c.Start = Number(d, "ScanStart");
  form->addRow(QStringLiteral("Start:"), WithUnit(d, c.Start, &c.StartUnit, "ScanStartUnit"));
  c.Stop = Number(d, "ScanStop");
  form->addRow(QStringLiteral("Stop:"), WithUnit(d, c.Stop, &c.StopUnit, "ScanStopUnit"));
  // Both radio buttons have `d` as parent, so Qt's auto-exclusivity lets only one be checked.
  c.ByStep = Named(new QRadioButton(QStringLiteral("Step:"), d), "ScanByStep");
  c.Step = Number(d, "ScanStep");
  form->addRow(c.ByStep, WithUnit(d, c.Step, &c.StepUnit, "ScanStepUnit"));
  c.ByPoints = Named(new QRadioButton(QStringLiteral("Points:"), d), "ScanByPoints");
  c.Points = Named(new QSpinBox(d), "ScanPoints");
  c.Points->setRange(1, 100000);
  c.Points->setValue(11);
  form->addRow(c.ByPoints, c.Points);
  c.ByStep->setChecked(true);
  c.Dwell = Number(d, "ScanDwell");
  c.Dwell->setText(QStringLiteral("0.5"));
  // This unit stays local: the dwell is always seconds, so TScanControls has no member for it.
  QLabel *dwellUnit = nullptr;
  form->addRow(QStringLiteral("Dwell:"), WithUnit(d, c.Dwell, &dwellUnit, "ScanDwellUnit"));
  dwellUnit->setText(QStringLiteral("s"));
  c.ReturnToStart =
      Named(new QCheckBox(QStringLiteral("Return to the start value at the end"), d), "ScanReturn");
  form->addRow(QString(), c.ReturnToStart);
  auto *folderRow = new QWidget(d);
  auto *fh = new QHBoxLayout(folderRow);
  fh->setContentsMargins(0, 0, 0, 0);
  c.Folder = Named(new QLineEdit(folderRow), "ScanFolder");
  c.Browse = Named(new QPushButton(QStringLiteral("Browse…"), folderRow), "ScanBrowse");
  fh->addWidget(c.Folder, 1);
  fh->addWidget(c.Browse);
  form->addRow(QStringLiteral("Log folder:"), folderRow);

  c.Progress = Named(new QProgressBar(d), "ScanProgress");
  // 0 of a 0..1 range shows an empty bar, not the busy animation a 0..0 range gives.
  c.Progress->setRange(0, 1);
  c.Progress->setValue(0);
  v->addWidget(c.Progress);
  c.Remaining = Named(new QLabel(d), "ScanRemaining");
  v->addWidget(c.Remaining);
  c.Status = Named(new QLabel(d), "ScanStatus");
  c.Status->setWordWrap(true);
  // Status text is shown literally, never parsed as rich text.
  c.Status->setTextFormat(Qt::PlainText);
  v->addWidget(c.Status);

  auto *buttons = new QHBoxLayout();
  c.StartBtn = Named(new QPushButton(QStringLiteral("Start"), d), "ScanStartBtn");
  c.PauseBtn = Named(new QPushButton(QStringLiteral("Pause"), d), "ScanPauseBtn");
  c.StopBtn = Named(new QPushButton(QStringLiteral("Stop"), d), "ScanStopBtn");
  // Pause and Stop start disabled, leaving Start as the only usable button.
  c.PauseBtn->setEnabled(false);
  c.StopBtn->setEnabled(false);
  buttons->addStretch(1);
  buttons->addWidget(c.StartBtn);
  buttons->addWidget(c.PauseBtn);
  buttons->addWidget(c.StopBtn);
  v->addLayout(buttons);
  d->setMinimumWidth(420);
  return c;
}

}  // namespace forms
