// The calibration window: readback, edit handlers, store, deferral timer and
// page focus memory.
#include "service/Service.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QTimer>

#include "controls/plussped.h"
#include "ui/MessageInfo.h"
#include "service/ServiceWindowForm.h"
#include "ui/NameNumber.h"
#include "instrument/core/CommandSet.h"
#include "instrument/Instrument.h"
#include "ui/FileDialogs.h"
#include "ui/PageFocus.h"

// Points at the first service window built. The destructor clears it only when it still points at
// that window.
TServiceForm *ServiceForm = nullptr;

namespace {
QString Q(const std::string &s) { return QString::fromStdString(s); }

// Channel number of a per-channel control, 0 when its name carries none.
int ChannelOf(QObject *sender) {
  // A number outside 1..8 (9, say) also gives 0. The edit handlers then return before indexing the
  // 9-slot control arrays, whose slot 0 is unused.
  const auto n = NumberFromComponentName(sender);
  return n && *n >= 1 && *n <= 8 ? *n : 0;
}
}  // namespace

TServiceForm::TServiceForm(TInstrument &instrument, QWidget *parent)
    : QWidget(parent, Qt::Window), Instrument(instrument) {
  // A later window never replaces the first one here.
  if (!ServiceForm) ServiceForm = this;
  setObjectName(QStringLiteral("ServiceForm"));
  Ui = forms::BuildServiceWindow(this);
  // ShowReminder reads this member, so it must be set before any handler can run.
  StoreCalReminderLbl = Ui.StoreCalReminderLbl;

  // Channel 1's page is built with the window; pages 2..8 come from EnsureCalPages. Focus memory
  // starts with one slot for that single page.
  BindCalPage(1, Ui.Cal1);
  ConnectCalPage(1);
  FActiveCalControls.resize(1, nullptr);

  connect(Ui.TrigGateAmpGainAdj, &TPlusSpinEdit::OnChange, this,
          [this] { TrigGateAmpGainAdjChange(); });
  connect(Ui.TrigGateAmpOffAdj, &TPlusSpinEdit::OnChange, this,
          [this] { TrigGateAmpOffAdjChange(); });
  const std::pair<QPushButton *, void (TServiceForm::*)()> buttons[] = {
      {Ui.StoreCalsBtn, &TServiceForm::StoreCalsBtnClick},
      {Ui.SaveCalsBtn, &TServiceForm::SaveCalsBtnClick},
      {Ui.LoadCalsBtn, &TServiceForm::LoadCalsBtnClick},
      {Ui.SerialNumSetBtn, &TServiceForm::SerialNumSetBtnClick},
  };
  // The member pointer is copied into each lambda, so the local table may go once the constructor
  // ends.
  for (const auto &[b, handler] : buttons)
    connect(b, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
  connect(Ui.NumChSelectButtons, &QButtonGroup::idClicked, this, [this] { NumChSelectClick(); });
  // Without the tab widget there are no page switches, and so no focus memory to wire.
  if (auto *pc = Ui.ChPageCalibration) {
    // tabBarClicked comes before the switch (the focus is still where the
    // user left it), currentChanged after it.
    connect(pc, &QTabWidget::tabBarClicked, this, [this] { ChPageCalibrationChanging(); });
    connect(pc, &QTabWidget::currentChanged, this, [this] { ChPageCalibrationChange(); });
    // Page changes from the keyboard (Ctrl+Tab, arrows on the tabs) or the
    // program give no click first.
    vm::WatchPageFocus(&FFocusWatch, this, {{pc, &FActiveCalControls}}, &FRestoringFocus);
  }

  // Runs once after creation; with no flag set its first tick only stops it.
  CalTimer = new QTimer(this);
  CalTimer->setObjectName(QStringLiteral("CalTimer"));
  // The retry period for the deferred readback and load.
  CalTimer->setInterval(1000);
  connect(CalTimer, &QTimer::timeout, this, [this] { CalTimerTimer(); });
  CalTimer->start();
  // The instrument gets this one timer for both kinds of work, so CalTimerTimer serves both.
  Instrument.SetRetryTimer(vm::Work::CalReadback, CalTimer);
  Instrument.SetRetryTimer(vm::Work::CalLoad, CalTimer);
  // Stays hidden until opened; ServiceInitialize then does the readback.
  hide();
}

TServiceForm::~TServiceForm() {
  if (ServiceForm == this) ServiceForm = nullptr;
}

QFileDialog *TServiceForm::OpenFileDialog() {
  // The callback set by the program's entry wins; without it the window makes a dialog of its own.
  return OpenFile ? OpenFile() : vm::OwnedOpenDialog(this);
}

void TServiceForm::BindCalPage(int n, const forms::TCalPage &page) {
  // A default TCalPage (CreateCalPage refused the page) stores null pointers here, and
  // ConnectCalPage then skips them.
  ChDelayCalAdj[size_t(n)] = page.ChDelayCalAdj;
  ChWidthCalAdj[size_t(n)] = page.ChWidthCalAdj;
  ChAmpGainAdj[size_t(n)] = page.ChAmpGainAdj;
  ChAmpOffAdj[size_t(n)] = page.ChAmpOffAdj;
}

void TServiceForm::ConnectCalPage(int n) {
  using Handler = void (TServiceForm::*)(QObject *);
  const std::pair<TPlusSpinEdit *, Handler> spins[] = {
      {ChDelayCalAdj[size_t(n)], &TServiceForm::SetChDelayCal},
      {ChWidthCalAdj[size_t(n)], &TServiceForm::SetChWidthCal},
      {ChAmpGainAdj[size_t(n)], &TServiceForm::SetChAmpGainCal},
      {ChAmpOffAdj[size_t(n)], &TServiceForm::SetChAmpOffCal},
  };
  for (const auto &[spin, handler] : spins)
    if (spin)
      connect(spin, &TPlusSpinEdit::OnChange, this,
              [this, h = handler](TPlusSpinEdit *s) { (this->*h)(s); });
}

void TServiceForm::EnsureCalPages(int count) {
  // Starts at 2 because page 1 exists from creation, and never goes past 8, the arrays' last slot.
  // A channel whose delay control is already bound is skipped. For example, count 8 after 4 builds
  // pages 5..8, and a repeated call builds nothing.
  for (int n = 2; n <= count && n <= 8; ++n) {
    if (ChDelayCalAdj[size_t(n)]) continue;
    BindCalPage(n, forms::CreateCalPage(this, n));
    ConnectCalPage(n);
  }
  // New tabs get an empty focus slot. Slots already held keep their remembered controls.
  FActiveCalControls.resize(Ui.ChPageCalibration->count(), nullptr);
}

void TServiceForm::ShowReminder(bool on) {
  if (StoreCalReminderLbl) StoreCalReminderLbl->setVisible(on);
}

void TServiceForm::ShowProgress(const QString &text) {
  // FMessageForm is a QPointer: once the progress window is deleted it reads null and nothing is
  // shown.
  if (!FMessageForm) return;
  FMessageForm->MessageLabel->setText(text);
  FMessageForm->show();
}

void TServiceForm::CloseProgress() {
  if (FMessageForm) FMessageForm->close();
}

// --- Opening and readback --------------------------------------------------------

void TServiceForm::ServiceInitialize() {
  // Pages are built only on the first opening. A later rise in channel count is handled by
  // SetBadge and the readback's BeforeChannels.
  if (!ServiceTabsCreated) {
    EnsureCalPages(Instrument.ChannelCount());
    ServiceTabsCreated = true;
  }
  // Hidden before the readback, because the controls are about to show what the unit itself holds.
  ShowReminder(false);
  RetrieveCals();
}

void TServiceForm::RetrieveCals() {
  TInstrument::CalibrationView view;
  view.Progress = [this](const QString &text) { ShowProgress(text); };
  view.ChannelStart = [this](int n) {
    if (FMessageForm) FMessageForm->MessageLabel->setText(Q(vm::InitializingChannelCals(n)));
  };
  view.ValueRead = [this](const vm::CalStep &step) { ShowCalValue(step); };
  // Every channel read must have its controls, also after the model choice
  // raised the channel count.
  view.BeforeChannels = [this] { EnsureCalPages(Instrument.ChannelCount()); };
  // On a false result nothing below runs: the progress window and any waiting save stay as they
  // are.
  if (!Instrument.ReadCalibration(view)) return;
  CloseProgress();
  ShowReminder(false);
  // The flag is cleared before writing, so a readback reached from inside the write cannot write
  // the file twice. No file is written when the program is exiting.
  if (FSaveWaiting && !Instrument.ExitRequested()) {
    FSaveWaiting = false;
    WriteCalFile(FPendingSavePath);
  }
}

void TServiceForm::ShowCalValue(const vm::CalStep &step) {
  const TInstrument &m = Instrument;
  // The channel indexes the control arrays directly. BeforeChannels has already built a page for
  // every channel the readback reads.
  const size_t n = size_t(step.channel);
  switch (step.item) {
    case vm::CalItem::Serial:
      Ui.SerialNumEdit->setText(QString::number(m.SerialNumber()));
      break;
    case vm::CalItem::Badge: {
      // The model offered in the channels/model choice; a changed choice
      // acts as a click (its "*BAD" command is dropped: sending is off).
      const int item = vm::ItemForModel(m.ModelNumber().toStdString());
      QButtonGroup *group = Ui.NumChSelectButtons;
      // An unknown model (item below 0) or an unchanged choice leaves the buttons alone.
      if (item >= 0 && group->checkedId() != item) {
        group->button(item)->setChecked(true);
        NumChSelectClick();
      }
      break;
    }
    case vm::CalItem::ExtGain:
      Ui.TrigGateAmpGainAdj->AssignValue(m.TrigGateGainCal());
      break;
    case vm::CalItem::ExtOffset:
      Ui.TrigGateAmpOffAdj->AssignValue(m.TrigGateOffCal());
      break;
    case vm::CalItem::Width:
      ChWidthCalAdj[n]->AssignValue(m.Cal().Channel[n].WidthCal);
      break;
    case vm::CalItem::Delay:
      ChDelayCalAdj[n]->AssignValue(m.Cal().Channel[n].DelayCal);
      break;
    case vm::CalItem::Gain:
      ChAmpGainAdj[n]->AssignValue(m.Cal().Channel[n].AmpGainCal);
      break;
    case vm::CalItem::Offset:
      ChAmpOffAdj[n]->AssignValue(m.Cal().Channel[n].AmpOffCal);
      break;
  }
}

// --- Edit handlers ---------------------------------------------------------------

void TServiceForm::SetChWidthCal(QObject *Sender) {
  const int n = ChannelOf(Sender);
  auto *spin = qobject_cast<TPlusSpinEdit *>(Sender);
  if (!n || !spin) return;
  // The channel's whole current calibration is copied and only the width is changed. SetChannelCal
  // receives the full struct together with the one command.
  vm::TChannelCal c = Instrument.Cal().Channel[size_t(n)];
  c.WidthCal = int32_t(vm::RoundHalfEven(spin->Value()));
  Instrument.SetChannelCal(n, c, vm::CalWidthCommand(n, c.WidthCal));
  ShowReminder(true);
}

void TServiceForm::SetChDelayCal(QObject *Sender) {
  const int n = ChannelOf(Sender);
  auto *spin = qobject_cast<TPlusSpinEdit *>(Sender);
  if (!n || !spin) return;
  vm::TChannelCal c = Instrument.Cal().Channel[size_t(n)];
  const auto d = int32_t(vm::RoundHalfEven(spin->Value()));
  TPlusSpinEdit *width = ChWidthCalAdj[size_t(n)];
  // The new width is computed from the old DelayCal, so it must come before the line below
  // overwrites it. Without a width control the width moves by the same amount as the delay: width
  // 50, delay 25 changed to 30 gives 55.
  c.WidthCal = width ? vm::WidthAfterDelayChange(c.WidthCal, c.DelayCal, d, width->MinValue(),
                                                 width->MaxValue())
                     : c.WidthCal + (d - c.DelayCal);
  c.DelayCal = d;
  Instrument.SetChannelCal(n, c, vm::CalDelayCommand(n, d));
  ShowReminder(true);
  // A changed width control queues its own command right after this one.
  if (width) width->AssignValue(c.WidthCal);
}

void TServiceForm::SetChAmpGainCal(QObject *Sender) {
  const int n = ChannelOf(Sender);
  auto *spin = qobject_cast<TPlusSpinEdit *>(Sender);
  if (!n || !spin) return;
  // As for width: only the gain is changed in a copy of the channel's values.
  vm::TChannelCal c = Instrument.Cal().Channel[size_t(n)];
  c.AmpGainCal = vm::RoundHalfEven(spin->Value());
  Instrument.SetChannelCal(n, c, vm::CalGainCommand(n, c.AmpGainCal));
  ShowReminder(true);
}

void TServiceForm::SetChAmpOffCal(QObject *Sender) {
  const int n = ChannelOf(Sender);
  auto *spin = qobject_cast<TPlusSpinEdit *>(Sender);
  if (!n || !spin) return;
  vm::TChannelCal c = Instrument.Cal().Channel[size_t(n)];
  c.AmpOffCal = vm::RoundHalfEven(spin->Value());
  Instrument.SetChannelCal(n, c, vm::CalOffsetCommand(n, c.AmpOffCal));
  ShowReminder(true);
}

void TServiceForm::TrigGateAmpGainAdjChange() {
  // The trigger/gate values go on unrounded; their controls show one decimal.
  Instrument.SetTrigGateGainCal(Ui.TrigGateAmpGainAdj->Value());
  ShowReminder(true);
}

void TServiceForm::TrigGateAmpOffAdjChange() {
  Instrument.SetTrigGateOffCal(Ui.TrigGateAmpOffAdj->Value());
  ShowReminder(true);
}

void TServiceForm::StoreCalsBtnClick() {
  // Two store commands are queued, the false form first. The reminder is hidden between them
  // because the store is now queued.
  Instrument.QueueCommand(Q(vm::StoreCalsCommand(false)));
  ShowReminder(false);
  Instrument.QueueCommand(Q(vm::StoreCalsCommand(true)));
}

// --- Deferral and page focus ------------------------------------------------------

void TServiceForm::CalTimerTimer() {
  // Stopped first, so that each tick runs at most one load and one readback until the timer is
  // started again.
  CalTimer->stop();
  // The load is checked first; when it succeeds it ends in ServiceInitialize, which does its own
  // readback.
  if (Instrument.CalLoadPending()) LoadCalibrations();
  if (Instrument.CalReadPending()) RetrieveCals();
}

void TServiceForm::ChPageCalibrationChanging() {
  // Uses the index of the page being left, read before the switch changes it.
  vm::RememberPageFocus(this, FActiveCalControls, Ui.ChPageCalibration->currentIndex());
}

void TServiceForm::ChPageCalibrationChange() {
  // FRestoringFocus keeps the focus moves made here from being recorded as the user's.
  vm::RestorePageFocus(FActiveCalControls, Ui.ChPageCalibration->currentIndex(), &FRestoringFocus);
}
