/*
 * Builds a panel that edits the system and per-channel parameters held in its own copy of the
 * input; edits change only that copy and are announced through Edited. Each control stores its
 * field through a lambda or a stored pointer, then Changed rewrites every control from the data
 * with ShowValues. ShowValues sets showing_, so the change signals that programmatic setValue and
 * setChecked fire do not store back. Times are line edits parsed, clamped and snapped when editing
 * finishes; counts are spin boxes; modes, polarity and sync sources are combo boxes whose index or
 * name is stored.
 */
#include "diagram/DiagramPlanPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "diagram/core/TimeText.h"
#include "instrument/core/CommandSet.h"
#include "instrument/core/ControlRules.h"
#include "ui/Accessible.h"
#include "ui/Dialogs.h"

namespace {

// The activated index is stored directly as Mode and ShowValues selects by Mode, so a list
// position is the stored number.
const QStringList kModes = {QStringLiteral("Normal"), QStringLiteral("Single Shot"),
                            QStringLiteral("Burst"), QStringLiteral("Duty Cycle")};

// Object names such as PlanDelay3 for channel 3.
QString Name(const char *base, int n) { return QString::fromLatin1(base) + QString::number(n); }

// Counts are whole numbers; the largest system counts do not fit an int.
uint32_t ToUInt32(double v) { return uint32_t(std::llround(std::max(0.0, v))); }

}  // namespace

// Lambdas keep pointers into input_, which the panel owns, so they stay valid while the panel
// lives.
TDiagramPlanPanel::TDiagramPlanPanel(const vm::TDiagramInput &input, QWidget *parent)
    : QGroupBox(tr("Plan (demonstration mode: nothing is sent)"), parent), input_(input) {
  setObjectName(QStringLiteral("DiagramPlanPanel"));
  const vm::OperatingLimits &l = input_.Limits;
  vm::TSystemParameters *s = &input_.System;

  period_ = TimeEdit(QStringLiteral("PlanPeriod"), &s->Period, l.PeriodResolution, l.PeriodMin,
                     l.PeriodMax, l.PeriodDecimals);
  sysMode_ = ListEdit(QStringLiteral("PlanSysMode"),
                      {tr("Continuous"), tr("Single Shot"), tr("Burst"), tr("Duty Cycle")});
  // activated fires only on a user's choice, never on setCurrentIndex, so combo handlers need no
  // showing_ check.
  connect(sysMode_, &QComboBox::activated, this, [this, s](int i) {
    s->Mode = i;
    Changed();
  });
  // System burst and duty counts are stored as unsigned 32-bit through ToUInt32; cycles and
  // channel counts go through RoundToInt32.
  sysBurst_ = CountEdit(QStringLiteral("PlanSysBurst"), 1, l.SysBurstMax,
                        [s](double v) { s->BurstCount = ToUInt32(v); });
  sysDutyOn_ = CountEdit(QStringLiteral("PlanSysDutyOn"), 1, l.SysDutyMax,
                         [s](double v) { s->DutyOnCount = ToUInt32(v); });
  sysDutyOff_ = CountEdit(QStringLiteral("PlanSysDutyOff"), 1, l.SysDutyMax,
                          [s](double v) { s->DutyOffCount = ToUInt32(v); });
  sysCycles_ = CountEdit(QStringLiteral("PlanSysCycles"), 0, l.SysCycleMax,
                         [s](double v) { s->CycleCount = vm::RoundToInt32(v); });

  auto *system = new QHBoxLayout;
  // Adds a label and its control to the system row and gives the control a spoken name and a
  // description saying the value is only planned.
  auto labelled = [system, this](const QString &text, QWidget *w, const QString &spoken) {
    system->addWidget(new QLabel(text, this));
    system->addWidget(w);
    vm::SetAccessibleText(w, spoken, tr("Planned %1; nothing is sent").arg(spoken.toLower()));
  };
  labelled(tr("Period"), period_, tr("System period"));
  labelled(tr("Mode"), sysMode_, tr("System mode"));
  labelled(tr("Burst"), sysBurst_, tr("System burst count"));
  labelled(tr("Duty On"), sysDutyOn_, tr("System duty cycle on counts"));
  labelled(tr("Off"), sysDutyOff_, tr("System duty cycle off counts"));
  labelled(tr("Cycles"), sysCycles_, tr("System duty cycle cycle counts"));
  system->addStretch(1);

  auto *grid = new QGridLayout;
  const QStringList heads = {QString(),  tr("On"),    tr("Delay"), tr("Width"),    tr("Sync"),
                             tr("Mode"), tr("Polarity"), tr("Burst"), tr("Duty On"), tr("Off"),
                             tr("Wait")};
  for (int c = 0; c < heads.size(); ++c) grid->addWidget(new QLabel(heads[c], this), 0, c);
  // Rows are built for channels 1 to count, with count clamped to 1..kMaxChannels; rows_ is
  // indexed from 1 like Channels, and ShowValues and EnableCounts skip rows whose enabled box is
  // null.
  const int count = std::clamp(input_.ChannelCount, 1, int(vm::kMaxChannels));
  for (int n = 1; n <= count; ++n) {
    vm::TChannelParameters *p = &input_.Channels[size_t(n)];
    ChannelRow &r = rows_[size_t(n)];
    r.enabled = new QCheckBox(this);
    r.enabled->setObjectName(Name("PlanEnable", n));
    // toggled also fires on setChecked, so without the showing_ check ShowValues would store back
    // and call Changed again.
    connect(r.enabled, &QCheckBox::toggled, this, [this, p](bool on) {
      if (showing_) return;
      p->Enabled = on ? 1 : 0;
      Changed();
    });
    r.delay = TimeEdit(Name("PlanDelay", n), &p->Delay, l.DelayResolution, l.DelayMin, l.DelayMax,
                       l.DelayDecimals);
    r.width = TimeEdit(Name("PlanWidth", n), &p->Width, l.WidthResolution, l.WidthMin, l.WidthMax,
                       l.WidthDecimals);
    // The model's own sources; a channel cannot sync to itself.
    QStringList sources = {QStringLiteral("T0")};
    // With 4 channels, channel 2 offers T0 and the sync names of channels 1, 3 and 4.
    for (int k = 1; k <= count; ++k)
      if (k != n) sources << QString::fromStdString(vm::GetChSyncName(k));
    r.sync = ListEdit(Name("PlanSync", n), sources);
    // The choice is checked by ChangeSync before anything is stored.
    connect(r.sync, &QComboBox::activated, this, [this, n] { ChangeSync(n); });
    r.mode = ListEdit(Name("PlanMode", n), kModes);
    connect(r.mode, &QComboBox::activated, this, [this, p](int i) {
      p->Mode = i;
      Changed();
    });
    r.polarity = ListEdit(Name("PlanPolarity", n), {tr("Normal"), tr("Inverted")});
    connect(r.polarity, &QComboBox::activated, this, [this, p](int i) {
      p->Polarity = i;
      Changed();
    });
    r.burst = CountEdit(Name("PlanBurst", n), 1, l.ChBurstMax,
                        [p](double v) { p->BurstCount = vm::RoundToInt32(v); });
    r.dutyOn = CountEdit(Name("PlanDutyOn", n), 1, l.ChDutyMax,
                         [p](double v) { p->DutyOnCount = vm::RoundToInt32(v); });
    r.dutyOff = CountEdit(Name("PlanDutyOff", n), 1, l.ChDutyMax,
                          [p](double v) { p->DutyOffCount = vm::RoundToInt32(v); });
    r.wait = CountEdit(Name("PlanWait", n), 0, l.ChWaitMax,
                       [p](double v) { p->WaitCount = vm::RoundToInt32(v); });
    grid->addWidget(new QLabel(QString::fromStdString(vm::GetChSyncName(n)), this), n, 0);
    const QList<QWidget *> cells = {r.enabled, r.delay, r.width, r.sync,   r.mode,
                                    r.polarity, r.burst, r.dutyOn, r.dutyOff, r.wait};
    // The column heads in words: "Channel A delay".
    const QStringList spoken = {tr("enabled"),    tr("delay"),       tr("width"),
                                tr("sync source"), tr("mode"),       tr("polarity"),
                                tr("burst count"), tr("duty cycle on counts"),
                                tr("duty cycle off counts"), tr("wait count")};
    // The letter follows the number: 1 gives A, 3 gives C.
    const QString channel = tr("Channel %1 ").arg(QChar('A' + n - 1));
    for (int c = 0; c < cells.size(); ++c) {
      // Column 0 holds the channel name, so the cells start at column 1.
      grid->addWidget(cells[c], n, c + 1);
      vm::SetAccessibleText(cells[c], channel + spoken[c],
                            tr("Planned %1; nothing is sent").arg(channel + spoken[c]));
    }
  }

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(system);
  layout->addLayout(grid);
  ShowValues();
}

// The edit is recorded in times_ with its field and digit count so ShowValues can rewrite it;
// decimals is used only there.
QLineEdit *TDiagramPlanPanel::TimeEdit(const QString &name, double *field, double resolution,
                                       double min, double max, int decimals) {
  auto *e = new QLineEdit(this);
  e->setObjectName(name);
  e->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000.000 000 ms")));
  connect(e, &QLineEdit::editingFinished, this, [this, e, field, resolution, min, max] {
    const std::optional<double> typed = vm::ParseTimeText(e->text().toStdString());
    // Clamped into the limits as the spin edits clamp, then held to the grid.
    if (typed) {
      // A typed value above max becomes max before DecideTimeEdit snaps it to the resolution.
      const double v = std::clamp(*typed, min, max);
      const vm::TimeEditDecision d = vm::DecideTimeEdit(v, resolution, *field);
      // Only an accepted value that differs from the stored one is stored; Changed then shows it
      // in the field's own digits.
      if (d.accept && d.value != *field) {
        *field = d.value;
        Changed();
        return;
      }
    }
    ShowValues();  // refused or unchanged: the stored value, in its own digits
  });
  times_.push_back({e, field, decimals});
  return e;
}

// Zero decimals; the store callback converts the double into the field's integer type. showing_
// guards it because setValue in ShowValues emits valueChanged.
QDoubleSpinBox *TDiagramPlanPanel::CountEdit(const QString &name, double min, double max,
                                             const std::function<void(double)> &store) {
  auto *b = new QDoubleSpinBox(this);
  b->setObjectName(name);
  b->setDecimals(0);
  b->setRange(min, max);
  b->setKeyboardTracking(false);  // one change per entered number, not per digit
  connect(b, &QDoubleSpinBox::valueChanged, this, [this, store](double v) {
    if (showing_) return;
    store(v);
    Changed();
  });
  return b;
}

QComboBox *TDiagramPlanPanel::ListEdit(const QString &name, const QStringList &items) {
  auto *c = new vm::TNamedComboBox(this);
  c->setObjectName(name);
  // Items go in index order; callers store or select by that index.
  c->addItems(items);
  return c;
}

void TDiagramPlanPanel::ChangeSync(int n) {
  // The chosen text is turned back into a channel number and checked against all channels; an
  // accepted number is stored, otherwise any reason is shown and ShowValues resets the combo to
  // the stored source.
  const int s = vm::GetChannelNumber(rows_[size_t(n)].sync->currentText().toStdString());
  const vm::SyncCheck check = vm::CheckSyncSourceNumber(n, s, input_.Channels, input_.ChannelCount);
  if (check == vm::SyncCheck::Accept) {
    input_.Channels[size_t(n)].SyncSource = s;
    Changed();
    return;
  }
  const std::string why = vm::SyncRefusalMessage(check);
  if (!why.empty()) vm::ShowInfo(this, QString::fromStdString(why));
  ShowValues();
}

void TDiagramPlanPanel::ShowValues() {
  showing_ = true;
  // Each time is rewritten in its own digit count, so a refused or unchanged entry returns to the
  // stored text.
  for (const TimeField &t : times_)
    t.edit->setText(QString::fromStdString(vm::FormatTimeDigits(*t.value, t.decimals)));
  const vm::TSystemParameters &s = input_.System;
  sysMode_->setCurrentIndex(s.Mode);
  sysBurst_->setValue(s.BurstCount);
  sysDutyOn_->setValue(s.DutyOnCount);
  sysDutyOff_->setValue(s.DutyOffCount);
  sysCycles_->setValue(s.CycleCount);
  // Runs to kMaxChannels and skips rows that were never built.
  for (int n = 1; n <= vm::kMaxChannels; ++n) {
    const ChannelRow &r = rows_[size_t(n)];
    if (!r.enabled) continue;
    const vm::TChannelParameters &p = input_.Channels[size_t(n)];
    r.enabled->setChecked(p.Enabled != 0);
    // The sync entry is found by name, since each row's list omits its own channel and positions
    // differ per row.
    r.sync->setCurrentIndex(r.sync->findText(QString::fromStdString(vm::GetChSyncName(p.SyncSource))));
    r.mode->setCurrentIndex(p.Mode);
    r.polarity->setCurrentIndex(p.Polarity);
    r.burst->setValue(p.BurstCount);
    r.dutyOn->setValue(p.DutyOnCount);
    r.dutyOff->setValue(p.DutyOffCount);
    r.wait->setValue(p.WaitCount);
  }
  showing_ = false;
  // Runs after showing_ is cleared, once the modes shown match the data.
  EnableCounts();
}

// As on the main window's pages: a count is offered only in the mode that uses it.
void TDiagramPlanPanel::EnableCounts() {
  // A mode with no entry in the rules leaves the enabled states as they were; the wait count is
  // never disabled here.
  if (const auto e = vm::SystemModesEnableFor(input_.System.Mode)) {
    sysBurst_->setEnabled(e->burst);
    for (QWidget *w : {sysDutyOn_, sysDutyOff_, sysCycles_}) w->setEnabled(e->dutyCycle);
  }
  for (int n = 1; n <= vm::kMaxChannels; ++n) {
    const ChannelRow &r = rows_[size_t(n)];
    if (!r.enabled) continue;
    if (const auto e = vm::ChModesEnableFor(input_.Channels[size_t(n)].Mode)) {
      r.burst->setEnabled(e->burst);
      r.dutyOn->setEnabled(e->dutyCycle);
      r.dutyOff->setEnabled(e->dutyCycle);
    }
  }
}

void TDiagramPlanPanel::Changed() {
  // Every stored edit rewrites all controls before listeners hear Edited.
  ShowValues();  // a time in the digits it is shown with, the counts its mode offers
  Q_EMIT Edited();
}
