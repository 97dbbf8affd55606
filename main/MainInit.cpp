// Instrument initialisation: the identity, the channel pages and storage-bin
// items on first use, the configuration readback, the operating limits and
// the enabling rules.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

#include "base/DateTimeText.h"
#include "ui/Dialogs.h"
#include "ui/PageFocus.h"
#include "controls/plussped.h"
#include "controls/rpVersionInfo.h"
#include "forms/MainWindowForm.h"
#include "ui/MessageInfo.h"
#include "main/InputLock.h"
#include "main/Main.h"
#include "instrument/core/CommandSet.h"
#include "instrument/core/ConfigurationReader.h"

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }

// Writes each result of the reading sequence into the window.
class WindowSink : public vm::ConfigurationSink {
 public:
  explicit WindowSink(TMainForm &f) : f_(f) {}

  void OnIdentity() override { f_.ShowIdentity(); }

  void OnChannelCount(int) override {
    if (!f_.ChannelTabsCreated) f_.CreateChannelTabs();
    if (!f_.StorageBinsCreated) f_.UpdateStorageBins();
  }

  void OnLimits() override { f_.SetResolutionRanges(); }

  void OnSystem(const vm::SystemReadback &r) override { f_.ApplySystemReadback(r); }
  void OnTrigGate(const vm::TrigGateReadback &r) override { f_.ApplyTrigGateReadback(r); }

  void OnSecurity(int32_t state) override {
    if (auto *item = f_.Ui.ServiceWindowMenu)
      item->setVisible(state == 1);
  }

  void OnAutoStart(int32_t value) override {
    Check(f_.Ui.AutoStartEnbl, value == 1);
  }

  void OnClocks(bool present, int32_t inputClock, int32_t outputClock) override {
    if (!present) return;  // the groups are hidden with the counter sources below
    SelectSilently(f_.Ui.ExternalInputClkSel, inputClock);
    SelectSilently(f_.Ui.ExternalOutputClkSel, outputClock);
  }

  void OnCounter(int32_t counterEnabled, int32_t counterSource) override {
    Check(f_.Ui.ShotCountEnbl, counterEnabled == 1);
    SelectSilently(f_.Ui.CounterSourceSel, counterSource);
    if (auto *list = f_.Ui.CounterSourceSel)
      list->setEnabled(true);
    // Clock groups shown only with more than four channels; counter sources
    // kept for the channels the model has.
    forms::ApplyModelToAdditionalPage(&f_, f_.Instrument.ChannelCount());
  }

  bool BeforeChannels() override {
    f_.Instrument.UpdateStatus();
    return f_.Instrument.AdjustableOutputs();
  }

  void OnChannelStart(int n) override {
    if (TMessageForm *progress = f_.MessageForm(); progress && progress->MessageLabel)
      progress->MessageLabel->setText(Q(vm::InitializingChannelText(n)));
    // The model's items go before the values arrive, so a report the model
    // cannot show ("Gate B" on four channels) is handled the same way at
    // the first readback and at every later one.
    if (n <= f_.BuiltChannels()) forms::TrimChannelPage(&f_, n, f_.Instrument.ChannelCount());
  }

  void OnChannel(int n, const vm::ChannelReadback &r) override {
    if (n > f_.BuiltChannels()) return;  // no page for it (model changed since start)
    f_.ApplyChannelReadback(n, r);
    if (r.ok()) f_.ChModesEnable(n);
  }

 private:
  // Check boxes show the value; the cache keeps it exactly as read (a
  // state of 2 stays 2), so no click handler rewrites it from the box.
  static void Check(QCheckBox *box, bool on) {
    const QSignalBlocker block(box);
    box->setChecked(on);
  }
  static void SelectSilently(QComboBox *list, int index) {
    const QSignalBlocker block(list);
    list->setCurrentIndex(index);
  }
  TMainForm &f_;
};

}  // namespace

int TMainForm::BuiltChannels() const {
  int n = 0;
  while (n < vm::kMaxChannels && ChDelayAdj[size_t(n + 1)]) ++n;
  return n;
}

void TMainForm::ConnectWindowHandlers() {
  if (auto *b = Ui.RunStopbtn)
    connect(b, &QPushButton::clicked, this, [this] { RunStopbtnClick(); });
  if (auto *a = Ui.Up1)
    connect(a, &QAction::triggered, this, [this] { Up1Click(); });
  for (QAction *a : {Ui.BinSave1})
    connect(a, &QAction::triggered, this, [this, a] { SaveStorageBin(a); });
  for (QAction *a : {Ui.BinRestore0, Ui.BinRestore1})
    connect(a, &QAction::triggered, this, [this, a] { RecallStorageBin(a); });
  ConnectToolHandlers();
  if (auto *a = Ui.ServiceMenu)
    connect(a, &QAction::triggered, this, [this] { ServiceMenuClick(); });
  if (auto *a = Ui.ServiceWindowMenu)
    connect(a, &QAction::triggered, this, [this] { ServiceWindowMenuClick(); });
  connect(Ui.TimingDiagramMenu, &QAction::triggered, this, [this] {
    if (OpenTimingDiagram) OpenTimingDiagram();
  });
  if (auto *b = Ui.ShotCountEnbl)
    connect(b, &QCheckBox::clicked, this, [this] { ShotCountEnblClick(); });
  if (auto *b = Ui.ClearShotCount)
    connect(b, &QPushButton::clicked, this, [this] { ClearShotCountClick(); });
  // Page switches: tabBarClicked comes before the switch (the focus is still
  // where the user left it), currentChanged after it.
  if (auto *pc = Ui.SystemPageControl) {
    connect(pc, &QTabWidget::tabBarClicked, this, [this] { SystemPageControlChanging(); });
    connect(pc, &QTabWidget::currentChanged, this, [this] { SystemPageControlChange(); });
  }
  if (auto *pc = Ui.ChPageControl) {
    connect(pc, &QTabWidget::tabBarClicked, this, [this] { ChPageControlChanging(); });
    connect(pc, &QTabWidget::currentChanged, this, [this] { ChPageControlChange(); });
  }
  // Page switches from the keyboard or the program give no click first.
  vm::WatchPageFocus(&FFocusWatch, this,
                     {{Ui.SystemPageControl, &FActiveSysControls}, {Ui.ChPageControl, &FActiveChControls}},
                     &FRestoringFocus);
}

void TMainForm::CreateChannelTabs() {
  const int count = Instrument.ChannelCount();
  for (int n = 2; n <= count && n <= vm::kMaxChannels; ++n) {
    const forms::TChannelPage page = forms::CreateChannelPage(this, n);
    if (!page.Page) continue;  // exists already
    BindChannelArrays(n, page);
    ConnectChannelHandlers(n);
  }
  ChannelTabsCreated = true;
  auto *pc = Ui.ChPageControl;
  FActiveChControls = QList<QWidget *>(pc ? pc->count() : 0, nullptr);
}

void TMainForm::UpdateStorageBins() {
  auto *save = Ui.SaveToBin;
  auto *restore = Ui.RestoreFromBin;
  for (int i = vm::kFirstBuiltBin; i <= vm::kLastBin; ++i) {
    auto *s = new QAction(QString::number(i), this);
    s->setObjectName(Q(vm::BinSaveName(i)));
    connect(s, &QAction::triggered, this, [this, s] { SaveStorageBin(s); });
    if (save) save->addAction(s);
    auto *r = new QAction(QString::number(i), this);
    r->setObjectName(Q(vm::BinRestoreName(i)));
    connect(r, &QAction::triggered, this, [this, r] { RecallStorageBin(r); });
    if (restore) restore->addAction(r);
    BinSave[size_t(i)] = s;
    BinRestore[size_t(i)] = r;
  }
  StorageBinsCreated = true;
}

void TMainForm::SetResolutionRanges() {
  const vm::OperatingLimits &l = Instrument.Limits();
  if (auto *p = Ui.PeriodAdj) {
    p->setIncrement(l.PeriodResolution);
    p->setDecimals(l.PeriodDecimals);
    p->setMaxValue(l.PeriodMax);
    p->setMinValue(l.PeriodMin);
  }
  Ui.SysBurstAdj->setMaxValue(double(l.SysBurstMax));
  Ui.SysDutyOnAdj->setMaxValue(double(l.SysDutyMax));
  Ui.SysDutyOffAdj->setMaxValue(double(l.SysDutyMax));
  Ui.SysCycleCountAdj->setMaxValue(double(l.SysCycleMax));
  const int last = std::min(Instrument.ChannelCount(), BuiltChannels());
  for (int n = 1; n <= last; ++n) {
    TPlusSpinEdit *d = ChDelayAdj[size_t(n)];
    d->setIncrement(l.DelayResolution);
    d->setMaxValue(l.DelayMax);
    d->setMinValue(l.DelayMin);
    d->setDecimals(l.DelayDecimals);
    TPlusSpinEdit *w = ChWidthAdj[size_t(n)];
    w->setIncrement(l.WidthResolution);
    w->setMaxValue(l.WidthMax);
    w->setMinValue(l.WidthMin);
    w->setDecimals(l.WidthDecimals);
    ChBurstAdj[size_t(n)]->setMaxValue(l.ChBurstMax);
    ChDutyOnAdj[size_t(n)]->setMaxValue(l.ChDutyMax);
    ChDutyOffAdj[size_t(n)]->setMaxValue(l.ChDutyMax);
    ChWaitCountAdj[size_t(n)]->setMaxValue(l.ChWaitMax);
  }
}

void TMainForm::Up1Click() { Instrument.RequestRefresh(); }

void TMainForm::ShowMessageForm(bool show) {
  if (!FMessageForm) return;
  if (show) {
    FMessageForm->MessageLabel->setText(QString::fromLatin1(vm::kInitializingSystem));
    FMessageForm->show();
  } else {
    FMessageForm->close();
  }
  FMessageFormShown = show;
}

void TMainForm::Initialize() { Instrument.Initialise(); }

void TMainForm::ConnectInitialisation() {
  FSink = std::make_unique<WindowSink>(*this);
  Instrument.SetConfigurationSink(FSink.get());
  connect(&Instrument, &TInstrument::InitialisationStarted, this, &TMainForm::InitialisationStarted);
  connect(&Instrument, &TInstrument::InitialisationEnded, this, &TMainForm::InitialisationEnded);
}

void TMainForm::InitialisationStarted(bool showsProgress) {
  LastInitializeFailed = false;
  FInitLock = std::make_unique<TInputLock>(QList<QWidget *>{Ui.MainClient});
  // The count is unknown until polled.
  if (auto *shotCount = Ui.ShotCountlbl) shotCount->setText(QString::fromLatin1(vm::kShotCountUnknown));
  if (showsProgress) ShowMessageForm(true);
}

void TMainForm::InitialisationEnded(vm::InitOutcome outcome, const QString &error) {
  switch (outcome) {
    case vm::InitOutcome::Demo: {
      // The fixed identity.
      Instrument.SetCaption(Q(vm::DemoCaption(VersionInfo->FileVersion().toStdString())));
      setWindowTitle(Instrument.Caption());
      if (auto *l = Ui.SerialNumberlbl) l->setText(QString::fromLatin1(vm::kDemoSerialLabel));
      if (auto *l = Ui.FWVersionlbl) l->setText(QString::fromLatin1(vm::kDemoFirmwareLabel));
      if (auto *l = Ui.FPGAVersionlbl) l->setText(QString::fromLatin1(vm::kDemoFpgaLabel));
      break;
    }
    case vm::InitOutcome::Failed:
      RecoverFromReadbackError(error);
      break;
    case vm::InitOutcome::Lost:
      // Until the Refresh the return asked for, the window stays as it was.
      LastInitializeFailed = true;
      if (FMessageFormShown) ShowMessageForm(false);
      break;
    case vm::InitOutcome::Done: {
      if (auto *p = Ui.PeriodAdj) p->setSpinEnabled(true);
      auto *chPages = Ui.ChPageControl;
      auto *sysPages = Ui.SystemPageControl;
      for (QTabWidget *pc : {chPages, sysPages}) {
        if (!pc) continue;
        const QSignalBlocker block(pc);  // a page chosen by the program is no user switch
        pc->setCurrentIndex(0);
      }
      SystemModesEnable();
      TriggerModesEnable();
      GateModesEnable();
      if (FMessageFormShown) ShowMessageForm(false);
      if (sysPages) sysPages->show();
      if (chPages) chPages->show();
      break;
    }
    default:
      break;
  }
  FInitLock.reset();
}

// A reply field that could not be converted ended the reading. The user is
// told (the initialisation counts as running until the box has been
// answered), and the window goes back to a working state; the instrument
// starts sending and polling again.
void TMainForm::RecoverFromReadbackError(const QString &text) {
  LastInitializeFailed = true;
  if (FMessageFormShown) ShowMessageForm(false);
  if (Instrument.ExitRequested()) return;
  vm::MessageRequest box;
  box.icon = QMessageBox::Critical;
  box.title = QStringLiteral("Error");
  box.text = text;
  vm::ShowMessage(this, box);
  if (Instrument.ExitRequested()) return;
  // What was read stays on show and can be edited, also when this was the
  // first initialisation; Refresh reads everything again.
  if (auto *p = Ui.PeriodAdj) p->setSpinEnabled(true);
  SystemModesEnable();
  TriggerModesEnable();
  GateModesEnable();
  Ui.SystemPageControl->show();
  Ui.ChPageControl->show();
}

void TMainForm::ShowIdentity() {
  const std::string version = VersionInfo->FileVersion().toStdString();
  const std::string badge = Instrument.CompanyBadge().toStdString();
  if (vm::ShowsBanner(badge))
    if (auto *banner = Ui.VMBlueBanner) banner->show();
  const QString caption =
      Q(vm::MainCaption(badge, Instrument.ModelNumber().toLatin1().toStdString(), version,
                        Instrument.PortCaptionName().toStdString(), Instrument.PortBaud()));
  Instrument.SetCaption(caption);
  setWindowTitle(caption);
  const QString serialText = Q(vm::SerialNumberLabel(Instrument.SerialNumber()));
  const QString fwText = Q(vm::FirmwareLabel(Instrument.FirmwareVersion().toLatin1().toStdString()));
  const QString fpgaText = Q(vm::FpgaLabel(Instrument.FpgaVersion().toLatin1().toStdString()));
  if (auto *l = Ui.SerialNumberlbl) l->setText(serialText);
  if (auto *l = Ui.FWVersionlbl) l->setText(fwText);
  if (auto *l = Ui.FPGAVersionlbl) l->setText(fpgaText);
  for (const QString &line : {caption, serialText, fwText, fpgaText})
    Instrument.AddSettingsLine(Q(vm::CommentLine(line.toStdString())));
}
