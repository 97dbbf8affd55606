#pragma once
// The scan tool's window (object name "ScanDialog"): what to step, from where
// to where, the dwell, the log's folder, Start / Pause / Stop, the progress
// and the time left. A description only: main/ fills it and runs the scan.
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace forms {

struct TScanControls {
  QDialog *Dialog = nullptr;
  QComboBox *Channel = nullptr;      // "ScanChannel": T0, Ch A ...
  QComboBox *Setting = nullptr;      // "ScanSetting"
  QLineEdit *Start = nullptr;        // "ScanStart"
  QLineEdit *Stop = nullptr;         // "ScanStop"
  QRadioButton *ByStep = nullptr;    // "ScanByStep"
  QLineEdit *Step = nullptr;         // "ScanStep"
  QRadioButton *ByPoints = nullptr;  // "ScanByPoints"
  QSpinBox *Points = nullptr;        // "ScanPoints"
  QLineEdit *Dwell = nullptr;        // "ScanDwell", seconds
  QLabel *StartUnit = nullptr, *StopUnit = nullptr, *StepUnit = nullptr;
  QCheckBox *ReturnToStart = nullptr;  // "ScanReturn"
  QLineEdit *Folder = nullptr;         // "ScanFolder"
  QPushButton *Browse = nullptr;       // "ScanBrowse"
  QPushButton *StartBtn = nullptr;     // "ScanStartBtn"
  QPushButton *PauseBtn = nullptr;     // "ScanPauseBtn": "Pause" / "Resume"
  QPushButton *StopBtn = nullptr;      // "ScanStopBtn"
  QProgressBar *Progress = nullptr;    // "ScanProgress"
  QLabel *Remaining = nullptr;         // "ScanRemaining"
  QLabel *Status = nullptr;            // "ScanStatus"
};

// Builds the window, not shown, owned by `parent`.
TScanControls CreateScanDialog(QWidget *parent);

}  // namespace forms
