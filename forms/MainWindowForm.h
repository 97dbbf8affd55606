#pragma once
// The main window's description as code: every control, group, page and menu
// item with its object name, position, size, caption, items, limits and hint.
// Handlers are not connected here: the builders hand back the controls they
// made, typed, and the window binds its own handlers to those.
//
// Conventions of the built controls:
//   - a control's hint is kept in the dynamic property "hint" and whether it is
//     shown in "showHint"; only a shown hint becomes the widget's tool tip;
//   - a check list (QListWidget) keeps its number of columns in the dynamic
//     property "columns" (see SetCheckListColumns);
//   - a menu that is a submenu or a top-level menu carries its component name
//     both on the QMenu and on its menuAction();
//   - every list keeps its items exactly as designed; nothing is selected
//     from the program in a way that raises a change signal after building.
#include <array>
#include <functional>
#include <optional>
#include <QString>
#include <QWidget>

#include "forms/ChannelControls.h"
#include "instrument/core/ScriptSettings.h"
#include "ui/Fonts.h"

class QMainWindow;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QFont;
class TPlusSpinEdit;

namespace forms {

// Lines the command terminal keeps: a script's traffic runs for days, so once
// there are kTerminalTrim more the oldest go, that many at once (each removal
// lays the whole log out again: one line at a time would cost more than the
// traffic itself).
inline constexpr int kTerminalLines = 5000;
inline constexpr int kTerminalTrim = 500;

class TPulseAnimation;

// The controls of one channel page as its builder made them, one per row of
// kChannelArrayTable and in its order (Controls[k] is the page's "<name of
// row k><n>", of the row's kind; Groups[k] its group box when that is an
// array). Page is null when no page was made.
struct TChannelPage {
  QWidget *Page = nullptr;
  std::array<QWidget *, kChannelRows> Controls{};
  std::array<QGroupBox *, kChannelRows> Groups{};
};

// The main window's fixed controls, each member the component of its name
// (kFixedControls in MainWindowForm.cpp names them and their settings).
struct TMainWindowControls {
  QWidget *MainClient = nullptr;
  QWidget *VMBlueBanner = nullptr;
  TPulseAnimation *PulseAnimate = nullptr;
  QPushButton *RunStopbtn = nullptr;
  QLabel *ErrorLabel = nullptr;
  QTabWidget *SystemPageControl = nullptr;
  QTabWidget *ChPageControl = nullptr;
  TPlusSpinEdit *PeriodAdj = nullptr;
  QComboBox *SystemModeSel = nullptr;
  QGroupBox *BurstCountGrp = nullptr;
  TPlusSpinEdit *SysBurstAdj = nullptr;
  QGroupBox *DutyCycleGrp = nullptr;
  TPlusSpinEdit *SysDutyOnAdj = nullptr;
  TPlusSpinEdit *SysDutyOffAdj = nullptr;
  TPlusSpinEdit *SysCycleCountAdj = nullptr;
  QCheckBox *AutoStartEnbl = nullptr;
  QComboBox *TrigModeSel = nullptr;
  QGroupBox *ExtThresholdGrp = nullptr;
  TPlusSpinEdit *TrigThresholdAdj = nullptr;
  QGroupBox *ExtTrigEdgeGrp = nullptr;
  QComboBox *TriggerEdgeSel = nullptr;
  QGroupBox *GatePolGrp = nullptr;
  QComboBox *GatePolaritySel = nullptr;
  QGroupBox *TrigGateDebounceGrp = nullptr;
  QComboBox *TrigGateDebounceSel = nullptr;
  QComboBox *CounterSourceSel = nullptr;
  QComboBox *ExternalInputClkSel = nullptr;
  QComboBox *ExternalOutputClkSel = nullptr;
  QCheckBox *ShotCountEnbl = nullptr;
  QLabel *ShotCountlbl = nullptr;
  QPushButton *ClearShotCount = nullptr;
  QComboBox *SendEdit = nullptr;
  QPushButton *SendBtn = nullptr;
  QTextEdit *ResponseList = nullptr;
  QLabel *SerialNumberlbl = nullptr;
  QLabel *FWVersionlbl = nullptr;
  QLabel *FPGAVersionlbl = nullptr;
  QMenu *SaveToBin = nullptr;
  QMenu *RestoreFromBin = nullptr;
  QMenu *ools1 = nullptr;
  QAction *Exit1 = nullptr;
  QAction *R1 = nullptr;
  QAction *BinSave1 = nullptr;
  QAction *BinRestore0 = nullptr;
  QAction *BinRestore1 = nullptr;
  QAction *SaveToFile1 = nullptr;
  QAction *RestoreSettingsFromFile1 = nullptr;
  QAction *Up1 = nullptr;
  QAction *CaptureScreenShot1 = nullptr;
  QAction *EnableLoggingMenu = nullptr;
  QAction *ServiceMenu = nullptr;
  QAction *ServiceWindowMenu = nullptr;
  QAction *TimingDiagramMenu = nullptr;
  QAction *WebSite1 = nullptr;
  QAction *About1 = nullptr;
  TChannelPage Ch1;  // channel 1's page, built with the window
};

// Calls f(name, control, setting) for every fixed control: its component
// name, the control and the system setting it shows, if any. Every system
// setting is shown by exactly one of them.
void ForEachFixedControl(const TMainWindowControls &c,
                         const std::function<void(const char *name, QObject *control,
                                                  std::optional<vm::SystemSetting> setting)> &f);
// The fixed control that shows `setting` (null before the window is built).
QObject *SystemSettingControl(const TMainWindowControls &c, vm::SystemSetting setting);

// Builds the whole main window (central widget, menus) into `w`: fixed size,
// client area 678 x 739 below the menu bar, caption "5200 Pulse Generator".
// Returns its controls.
TMainWindowControls BuildMainWindow(QMainWindow *w);

// Builds the complete tab page of channel `n` (1..8), "TabCh<n>" captioned
// "Ch <n>", from the one channel page table, with every component named for
// channel n, and appends it to "ChPageControl". Page 1 is built with the
// window; for n >= 2 the new page then takes over channel 1's current places,
// captions, hints, limits, values, items and selections (multiplexer marks
// excepted). Nothing is connected to the new page. Returns the page and its
// controls (an empty TChannelPage when n is out of 1..8 or the page exists).
// Throws std::logic_error when a component of channel 1's page is missing.
TChannelPage CreateChannelPage(QWidget *w, int n);

// The 22 per-channel control arrays are kChannelArrays (forms/ChannelControls.h),
// in the order the window binds them.

// Element kind of a per-channel array: the Qt class name its element must
// inherit ("TPlusSpinEdit", "QComboBox", "QCheckBox", "QGroupBox",
// "QListWidget", "QPushButton"); empty for an unknown array name.
QString ChannelArrayKind(const QString &array);

// Element n of a per-channel array: the component named array + n anywhere in
// the window. nullptr when it does not exist (channel not built). Throws
// std::logic_error when the component is not of the array's element kind.
QWidget *ChannelControl(const QWidget *window, const QString &array, int n);
// The same, cast to the element's class (include its header where used).
template <class T>
T *ChannelControlAs(const QWidget *window, const QString &array, int n) {
  return qobject_cast<T *>(ChannelControl(window, array, n));
}

// Model-dependent trimming of one channel page, safe to repeat:
// for channelCount <= 4 removes "Gate B" from ChControlModeSel<n> and
// "Sync B" from ChPhaseSyncSel<n> (while present), and removes from
// ChMuxSelect<n> every item whose index is channelCount or above.
void TrimChannelPage(QWidget *window, int n, int channelCount);

// Trimming of ChSyncSourceSel<n> at its first readback: when the list holds
// more items than channelCount, items from the last down to index
// channelCount + 1 are removed, then the channel's own entry (index n).
void TrimSyncSourceList(QComboBox *list, int n, int channelCount);

// Number of columns of a check list and its layout (no margins, items laid out
// row by row in `columns` equal columns).
void SetCheckListColumns(QListWidget *list, int columns);
int CheckListColumns(const QListWidget *list);

// The multiplexer list's layout for a channel count: 2 -> 2 columns, height 20;
// 4 -> 4 columns, height 20; otherwise 4 columns, height 40.
void SetMuxLayout(QListWidget *list, int channelCount);

// The additional page for a model: clock groups shown and enabled only for
// more than four channels; counter sources above channelCount removed.
void ApplyModelToAdditionalPage(QWidget *window, int channelCount);

using vm::Tahoma;

}  // namespace forms
