// Handlers of the system, additional and channel page controls.
//
// Every handler reads its control, lets the core decide the edit under the
// control's rules (main/core/Edits.h) and hands the value to the
// instrument's typed setter, which stores it, queues the command and tells
// of the change. Which signal
// raises a handler:
//   - spin edits: OnChange (a user's step or typed digit, and AssignValue
//     from the program);
//   - check boxes: toggled, so that a check set from the program (the
//     readback, with commands disabled) still brings the cache along;
//   - lists: activated, an item chosen by the user only; selecting an item
//     from the program raises nothing. Text typed into an editable list is
//     taken on Enter or when the list loses the focus;
//   - the multiplexer check list: every change of a check mark;
//   - ReArm: clicked.
#include <type_traits>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ui/Dialogs.h"
#include "controls/plussped.h"
#include "forms/MainWindowForm.h"
#include "main/Main.h"
#include "main/ChannelBindings.h"
#include "ui/NameNumber.h"
#include "instrument/core/CommandSet.h"
#include "main/core/Edits.h"

namespace {

const char *const kConnectedProperty = "vmHandlerConnected";
// Editable lists: whether the user has typed since the text was last taken,
// and the text shown before the typing began.
const char *const kTypedProperty = "vmTextTyped";
const char *const kShownProperty = "vmTextShown";

// Notes an editable list's text when the list takes the focus, so that typed
// text that names nothing can be undone even when no item is selected.
class ShownTextKeeper : public QObject {
 public:
  explicit ShownTextKeeper(QComboBox *list) : QObject(list), List(list) {
    list->installEventFilter(this);
  }
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == List && event->type() == QEvent::FocusIn &&
        !List->property(kTypedProperty).toBool())
      List->setProperty(kShownProperty, List->currentText());
    return false;
  }

 private:
  QComboBox *List;
};

// True the first time it is asked for `control`: connections are made once,
// however often a page is connected.
bool FirstConnection(QObject *control) {
  if (!control || control->property(kConnectedProperty).toBool()) return false;
  control->setProperty(kConnectedProperty, true);
  return true;
}

// The channel of a handler's sender: the number in its name, accepted only
// when the sender is that channel's element of the column the handler serves.
template <class Column>
int SenderChannel(QObject *sender, const Column &column) {
  if (!sender) return -1;
  const int n = NumberFromComponentName(sender).value_or(-1);
  if (n < 1 || n > 8 || column[size_t(n)] == nullptr) return -1;
  if (static_cast<QObject *>(column[size_t(n)]) != sender) return -1;
  return n;
}

template <class T>
T *As(QObject *sender) {
  return qobject_cast<T *>(sender);
}

double SpinValue(QObject *sender) {
  auto *s = As<TPlusSpinEdit>(sender);
  return s ? s->Value() : 0.0;
}

int ListItem(QObject *sender) {
  auto *l = As<QComboBox>(sender);
  return l ? l->currentIndex() : -1;
}

std::vector<std::string> ListItems(const QComboBox *list) {
  std::vector<std::string> items;
  items.reserve(size_t(list->count()));
  for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
  return items;
}

// A plain setting's control value: spin value, item index, check mark.
double ControlValue(const QWidget *c) {
  if (auto *s = qobject_cast<const TPlusSpinEdit *>(c)) return s->Value();
  if (auto *l = qobject_cast<const QComboBox *>(c)) return l->currentIndex();
  if (auto *b = qobject_cast<const QCheckBox *>(c)) return b->isChecked();
  return 0;
}

// A spin edit's own enabled state and, for a group box or list, the widget's.
void SetOn(QWidget *w, bool on) {
  if (!w) return;
  if (auto *spin = qobject_cast<TPlusSpinEdit *>(w))
    spin->setSpinEnabled(on);
  else
    w->setEnabled(on);
}

}  // namespace

void TMainForm::QueueEdit(const std::string &command) {
  if (!command.empty()) QueuedCommandToPort(QString::fromStdString(command));
}

void TMainForm::RunHandler(ListHandler handler, QObject *sender) {
  // Whatever the handler changes in the caches is one step of the undo
  // history: a handler that sets its control again (a refused value) runs
  // inside this one. Controls filled with sending off (a readback, an undo)
  // make no step.
  const bool step = FHandlerDepth == 0 && !Instrument.CommandsDisabled();
  const vm::SettingsSnapshot before = step ? CurrentSettings() : vm::SettingsSnapshot{};
  ++FHandlerDepth;
  (this->*handler)(sender);
  --FHandlerDepth;
  if (step) NoteChange(QString(), before, sender ? sender->objectName() : QString());
}

// ---- connections ----------------------------------------------------------------

void TMainForm::ConnectList(QComboBox *list, ListHandler handler) {
  if (!FirstConnection(list)) return;
  connect(list, &QComboBox::activated, this, [this, list, handler](int) {
    // An Enter on typed text that names an item arrives here and takes the
    // text, so leaving the list afterwards must not take it again.
    list->setProperty(kTypedProperty, false);
    RunHandler(handler, list);
    list->setProperty(kShownProperty, list->currentText());
  });
  if (QLineEdit *edit = list->lineEdit()) {
    // The inline completion rewrites the text from the program, so "typed"
    // is tracked here rather than by the line edit's modified flag.
    connect(edit, &QLineEdit::textEdited, list,
            [list](const QString &) { list->setProperty(kTypedProperty, true); });
    connect(edit, &QLineEdit::editingFinished, this,
            [this, list, handler] { TakeTypedListText(list, handler); });
    new ShownTextKeeper(list);
  }
}

void TMainForm::TakeTypedListText(QComboBox *list, ListHandler handler) {
  if (!list->property(kTypedProperty).toBool()) return;
  list->setProperty(kTypedProperty, false);
  const QString text = list->currentText();
  const int item = list->findText(text, Qt::MatchFixedString);  // any letter case
  if (item >= 0) {
    list->setCurrentIndex(item);
    list->setEditText(list->itemText(item));
    RunHandler(handler, list);
  } else if (handler == &TMainForm::SetChannelSyncSource) {
    // The sync source is judged by its text: a channel name that is not in
    // the list (the channel's own) still gets its message.
    RunHandler(handler, list);
  } else {
    // A text that names no item is not a setting: nothing is sent and the
    // list shows what it showed before the typing.
    list->setEditText(list->currentIndex() >= 0 ? list->itemText(list->currentIndex())
                                                : list->property(kShownProperty).toString());
  }
  list->setProperty(kTypedProperty, false);
  list->setProperty(kShownProperty, list->currentText());
}

void TMainForm::ConnectSystemHandlers() {
  auto spin = [this](TPlusSpinEdit *s, void (TMainForm::*handler)(QObject *)) {
    if (FirstConnection(s))
      connect(s, &TPlusSpinEdit::OnChange, this,
              [this, handler](TPlusSpinEdit *sender) { RunHandler(handler, sender); });
  };
  spin(Ui.PeriodAdj, &TMainForm::PeriodAdjChange);
  spin(Ui.SysBurstAdj, &TMainForm::SysBurstAdjChange);
  spin(Ui.SysDutyOnAdj, &TMainForm::SysDutyOnAdjChange);
  spin(Ui.SysDutyOffAdj, &TMainForm::SysDutyOffAdjChange);
  spin(Ui.SysCycleCountAdj, &TMainForm::SysCycleCountAdjChange);
  spin(Ui.TrigThresholdAdj, &TMainForm::TrigThresholdAdjChange);
  ConnectList(Ui.SystemModeSel, &TMainForm::SystemModeSelChange);
  ConnectList(Ui.TrigModeSel, &TMainForm::TrigModeSelChange);
  ConnectList(Ui.TriggerEdgeSel, &TMainForm::TriggerEdgeSelChange);
  ConnectList(Ui.GatePolaritySel, &TMainForm::GatePolaritySelChange);
  ConnectList(Ui.TrigGateDebounceSel, &TMainForm::TrigGateDebounceSelChange);
  ConnectList(Ui.CounterSourceSel, &TMainForm::CounterSourceSelChange);
  ConnectList(Ui.ExternalInputClkSel, &TMainForm::ExternalInputClkSelChange);
  ConnectList(Ui.ExternalOutputClkSel, &TMainForm::ExternalOutputClkSelChange);
  auto *autoStart = Ui.AutoStartEnbl;
  if (FirstConnection(autoStart))
    connect(autoStart, &QCheckBox::toggled, this,
            [this, autoStart](bool) { RunHandler(&TMainForm::AutoStartEnblClick, autoStart); });
}

void TMainForm::BindChannelArrays(int n, const forms::TChannelPage &page) {
  if (n < 1 || n > vm::kMaxChannels) return;
  ChPages[size_t(n)] = page;
}

void TMainForm::ConnectChannelHandlers(int n) {
  if (n < 1 || n > 8) return;
  // Each control's event to its row's handler, once per control.
  const forms::TChannelPage &page = ChPages[size_t(n)];
  for (size_t k = 0; k < forms::kChannelRows; ++k) {
    QWidget *c = page.Controls[k];
    const ListHandler handler = ChannelHandler(k);
    if (!c || !handler) continue;
    using forms::PartKind;
    switch (forms::kChannelArrayTable[k].kind) {
      case PartKind::List:
        ConnectList(static_cast<QComboBox *>(c), handler);
        break;
      case PartKind::Spin:
        if (FirstConnection(c))
          connect(static_cast<TPlusSpinEdit *>(c), &TPlusSpinEdit::OnChange, this,
                  [this, handler](TPlusSpinEdit *sender) { RunHandler(handler, sender); });
        break;
      case PartKind::Check:
        if (FirstConnection(c))
          connect(static_cast<QCheckBox *>(c), &QCheckBox::toggled, this,
                  [this, c, handler](bool) { RunHandler(handler, c); });
        break;
      case PartKind::Button:
        if (FirstConnection(c))
          connect(static_cast<QPushButton *>(c), &QPushButton::clicked, this,
                  [this, c, handler] { RunHandler(handler, c); });
        break;
      case PartKind::CheckList:
        if (FirstConnection(c))
          connect(static_cast<QListWidget *>(c)->model(), &QAbstractItemModel::dataChanged, this,
                  [this, c, handler](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                    if (roles.isEmpty() || roles.contains(Qt::CheckStateRole)) RunHandler(handler, c);
                  });
        break;
    }
  }
}

// ---- enabling ----------------------------------------------------------------------

void TMainForm::ChModesEnable(int chnum) {
  if (chnum < 1 || chnum > 8) return;
  const auto e = vm::ChModesEnableFor(Instrument.Channel(chnum).Mode);
  if (!e) return;
  SetOn(ChBurstCountGrp[size_t(chnum)], e->burst);
  SetOn(ChBurstAdj[size_t(chnum)], e->burst);
  SetOn(ChDutyOnGrp[size_t(chnum)], e->dutyCycle);
  SetOn(ChDutyOnAdj[size_t(chnum)], e->dutyCycle);
  SetOn(ChDutyOffGrp[size_t(chnum)], e->dutyCycle);
  SetOn(ChDutyOffAdj[size_t(chnum)], e->dutyCycle);
}

void TMainForm::SystemModesEnable() {
  const auto e = vm::SystemModesEnableFor(Instrument.System().Mode);
  if (!e) return;
  for (QWidget *w : std::initializer_list<QWidget *>{Ui.BurstCountGrp, Ui.SysBurstAdj})
    SetOn(w, e->burst);
  for (QWidget *w : std::initializer_list<QWidget *>{Ui.DutyCycleGrp, Ui.SysDutyOnAdj,
                                                      Ui.SysDutyOffAdj, Ui.SysCycleCountAdj})
    SetOn(w, e->dutyCycle);
}

void TMainForm::TriggerModesEnable() {
  const auto e = vm::TriggerModesEnableFor(Instrument.System().TrigMode);
  if (!e) return;
  const auto set = [](QWidget *group, QWidget *control, bool on) {
    SetOn(group, on);
    SetOn(control, on);
  };
  set(Ui.ExtThresholdGrp, Ui.TrigThresholdAdj, e->threshold);
  set(Ui.ExtTrigEdgeGrp, Ui.TriggerEdgeSel, e->edge);
  set(Ui.GatePolGrp, Ui.GatePolaritySel, e->gatePolarity);
  set(Ui.TrigGateDebounceGrp, Ui.TrigGateDebounceSel, e->debounce);
}

void TMainForm::GateModesEnable() {
  const bool on = vm::GateModesEnableFor(Instrument.System().TrigMode);
  // Channels whose page does not exist (yet) are skipped.
  for (int n = 1; n <= Instrument.ChannelCount() && n <= 8; ++n) {
    SetOn(ChGateModeSel[size_t(n)], on);
    SetOn(ChGateLogicSel[size_t(n)], on);
  }
}

// ---- system, trigger, counter and clock handlers ------------------------------------

void TMainForm::PeriodAdjChange(QObject *Sender) {
  auto *adj = As<TPlusSpinEdit>(Sender);
  if (!adj) return;
  const vm::TimeEditDecision d = vm::DecideTimeEdit(adj->Value(), Instrument.Limits().PeriodResolution,
                                                    Instrument.System().Period);
  if (d.accept)
    Instrument.SetPeriod(d.value);
  else
    adj->AssignValue(d.value);  // its change event sets the stored period again
}

void TMainForm::SystemModeSelChange(QObject *Sender) {
  Instrument.SetSystem(vm::SystemSetting::Mode, ListItem(Sender));
  SystemModesEnable();
}

void TMainForm::SysBurstAdjChange(QObject *Sender) {
  Instrument.SetSystem(vm::SystemSetting::BurstCount, vm::RoundToUInt32(SpinValue(Sender)));
}

void TMainForm::SysDutyOnAdjChange(QObject *Sender) {
  Instrument.SetSystem(vm::SystemSetting::DutyOnCount, vm::RoundToUInt32(SpinValue(Sender)));
}

void TMainForm::SysDutyOffAdjChange(QObject *Sender) {
  Instrument.SetSystem(vm::SystemSetting::DutyOffCount, vm::RoundToUInt32(SpinValue(Sender)));
}

void TMainForm::SysCycleCountAdjChange(QObject *Sender) {
  Instrument.SetSystem(vm::SystemSetting::CycleCount, vm::RoundToInt32(SpinValue(Sender)));
}

void TMainForm::AutoStartEnblClick(QObject *Sender) {
  // Only the readback sets the cached auto start.
  auto *box = As<QCheckBox>(Sender);
  if (box) QueueEdit(vm::AutoStartCommand(box->isChecked()));
}

void TMainForm::TrigModeSelChange(QObject *Sender) {
  Instrument.SetSystem(vm::SystemSetting::TrigMode, ListItem(Sender));
  TriggerModesEnable();
  GateModesEnable();
}

void TMainForm::TriggerEdgeSelChange(QObject *Sender) {
  Instrument.SetSystem(vm::SystemSetting::TrigEdge, ListItem(Sender));
}

void TMainForm::GatePolaritySelChange(QObject *Sender) {
  Instrument.SetSystem(vm::SystemSetting::GatePolarity, ListItem(Sender));
}

void TMainForm::TrigThresholdAdjChange(QObject *Sender) { Instrument.SetThreshold(SpinValue(Sender)); }

void TMainForm::TrigGateDebounceSelChange(QObject *Sender) {
  Instrument.SetSystem(vm::SystemSetting::Debounce, ListItem(Sender));
}

void TMainForm::CounterSourceSelChange(QObject *Sender) {
  Instrument.SetSystem(vm::SystemSetting::CounterSource, ListItem(Sender));
}

void TMainForm::ExternalInputClkSelChange(QObject *Sender) {
  Instrument.SetSystem(vm::SystemSetting::InputClock, ListItem(Sender));
}

void TMainForm::ExternalOutputClkSelChange(QObject *Sender) {
  Instrument.SetSystem(vm::SystemSetting::OutputClock, ListItem(Sender));
}

// ---- channel handlers -------------------------------------------------------------------

void TMainForm::PlainChannelEdit(QObject *Sender) {
  // The sender's channel and row: accepted only when it is that channel's
  // control of a row that shows a setting.
  const int n = Sender ? NumberFromComponentName(Sender).value_or(-1) : -1;
  if (n < 1 || n > 8) return;
  const forms::TChannelPage &page = ChPages[size_t(n)];
  for (size_t k = 0; k < forms::kChannelRows; ++k) {
    if (page.Controls[k] != Sender) continue;
    if (const auto setting = forms::kChannelArrayTable[k].setting)
      Instrument.SetChannel(n, *setting, vm::ChannelEditValue(*setting, ControlValue(page.Controls[k])));
    return;
  }
}

void TMainForm::SetChannelDelay(QObject *Sender) {
  const int n = SenderChannel(Sender, ChDelayAdj);
  if (n < 0) return;
  TPlusSpinEdit *adj = ChDelayAdj[size_t(n)];
  const vm::TimeEditDecision d = vm::DecideTimeEdit(adj->Value(), Instrument.Limits().DelayResolution,
                                                    Instrument.Channel(n).Delay);
  if (d.accept)
    Instrument.SetDelay(n, d.value);
  else
    adj->AssignValue(d.value);  // its change event sets the stored delay again
}

void TMainForm::SetChannelWidth(QObject *Sender) {
  const int n = SenderChannel(Sender, ChWidthAdj);
  if (n < 0) return;
  TPlusSpinEdit *adj = ChWidthAdj[size_t(n)];
  const vm::TimeEditDecision d = vm::DecideTimeEdit(adj->Value(), Instrument.Limits().WidthResolution,
                                                    Instrument.Channel(n).Width);
  if (d.accept)
    Instrument.SetWidth(n, d.value);
  else
    adj->AssignValue(d.value);  // its change event sets the stored width again
}

void TMainForm::SetChannelMode(QObject *Sender) {
  const int n = SenderChannel(Sender, ChModeSel);
  if (n < 0) return;
  Instrument.SetChannel(n, vm::ChannelSetting::Mode,
                        vm::ChannelEditValue<vm::ChannelSetting::Mode>(ChModeSel[size_t(n)]->currentIndex()));
  ChModesEnable(n);
}

void TMainForm::SetChannelOuputMode(QObject *Sender) {
  const int n = SenderChannel(Sender, ChOutputModeSel);
  if (n < 0) return;
  const int item = ListItem(Sender);
  if (const auto on = vm::AmplitudeEnabledForOutputItem(item)) {
    SetOn(ChAmplitudeAdjGrp[size_t(n)], *on);
    SetOn(ChAmplitudeAdj[size_t(n)], *on);
  }
  Instrument.SetChannel(n, vm::ChannelSetting::OutputMode,
                        vm::ChannelEditValue<vm::ChannelSetting::OutputMode>(item));
}

void TMainForm::SetChannelSyncSource(QObject *Sender) {
  const int c = SenderChannel(Sender, ChSyncSourceSel);
  if (c < 0) return;
  QComboBox *list = ChSyncSourceSel[size_t(c)];
  const vm::SyncEdit e = vm::ChSyncSourceEdit(Instrument.Channels(), c, list->currentText().toStdString(),
                                              Instrument.ChannelCount());
  if (e.check == vm::SyncCheck::Accept) {
    Instrument.SetChannel(c, vm::ChannelSetting::SyncSource, e.source);
  } else if (!e.message.empty()) {
    // A plain box with one OK button, centred on the screen.
    vm::ShowInfo(nullptr, QString::fromStdString(e.message));
  }
  // Refused: back to the stored source. Accepted: a typed name ("CHB") is
  // shown as the list's own caption.
  ShowStoredSyncSource(c);
}

void TMainForm::ShowStoredSyncSource(int c) {
  if (c < 1 || c > 8) return;
  QComboBox *list = ChSyncSourceSel[size_t(c)];
  if (!list) return;
  const vm::SourceSelection sel =
      vm::SelectionForSource(ListItems(list), Instrument.Channel(c).SyncSource);
  if (sel.index >= 0) {
    list->setCurrentIndex(sel.index);
    // setCurrentIndex leaves a typed text in place when the index is the same.
    if (list->isEditable()) list->setEditText(list->itemText(sel.index));
  } else {
    list->setCurrentIndex(-1);
    if (list->isEditable()) list->setEditText(QString::fromStdString(sel.text));
  }
  list->setProperty(kTypedProperty, false);
  list->setProperty(kShownProperty, list->currentText());
}

void TMainForm::SetChannelMux(QObject *Sender) {
  const int n = SenderChannel(Sender, ChMuxSelect);
  auto *mux = As<QListWidget>(Sender);
  if (n < 0 || !mux) return;
  std::array<bool, 8> checked{};
  for (int i = 0; i < mux->count(); ++i) {
    // Items are the letters "A" ... in order; a trimmed list lacks the last ones.
    const QString letter = mux->item(i)->text();
    const int k = letter.size() == 1 ? letter.at(0).unicode() - 'A' : i;
    if (k >= 0 && k < 8) checked[size_t(k)] = mux->item(i)->checkState() == Qt::Checked;
  }
  Instrument.SetChannel(n, vm::ChannelSetting::Mux, vm::MuxMaskFromChecks(checked, Instrument.ChannelCount()));
}

void TMainForm::ChControlModeSel1Change(QObject *Sender) {
  const int n = SenderChannel(Sender, ChControlModeSel);
  if (n < 0) return;
  QComboBox *list = ChControlModeSel[size_t(n)];
  Instrument.SetChannel(n, vm::ChannelSetting::ControlMode, list->currentIndex(),
                        vm::ChControlModeCommand(n, list->currentText().toStdString()));
}

void TMainForm::ChPhaseSyncSel1Change(QObject *Sender) {
  const int n = SenderChannel(Sender, ChPhaseSyncSel);
  if (n < 0) return;
  QComboBox *list = ChPhaseSyncSel[size_t(n)];
  Instrument.SetChannel(n, vm::ChannelSetting::PhaseSync, list->currentIndex(),
                        vm::ChPhaseSyncCommand(n, list->currentText().toStdString()));
}

void TMainForm::ReArmChannel(QObject *Sender) {
  const int n = SenderChannel(Sender, ChReArmBtn);
  if (n >= 0) QueueEdit(vm::ReArmCommand(n));
}
