#pragma once
// Tools → "Scan…": steps one numeric setting through a range while the user
// measures. Each step goes through the instrument's queue like an edit; its
// reply is read, a line is added to the CSV log, and the dwell runs on a
// timer (the event loop stays live) before the next step. Pause holds
// between steps; Stop ends after the step in progress.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "forms/ScanDialog.h"
#include "main/core/Scan.h"

class QTimer;
class QWidget;
class TInstrument;

class TScanTool : public QObject {
  Q_OBJECT

 public:
  TScanTool(TInstrument &instrument, QWidget *parent);
  ~TScanTool() override;

  // Shows the window (raised when it is open already).
  void Show();
  bool Running() const { return FState != State::Idle; }
  forms::TScanControls Ui;

  // The first step is about to go out / the scan has ended (the target's
  // name in the panel's words): the main window makes the whole scan one
  // step of its undo history.
  std::function<void()> Started;
  std::function<void(const QString &name)> Ended;

  // The buttons' work.
  void StartScan();
  void TogglePause();
  void StopScan();

 private:
  enum class State { Idle, Stepping, Dwelling, Held, Returning };
  void FillChannels();
  void FillSettings();
  void SettingChosen();
  void ChooseFolder();
  const vm::ScanTarget *Target() const;
  void NextStep();
  void Send(const vm::ScanStep &step);
  void Answered(uint64_t ticket, const QString &reply);
  void DwellEnded();
  // Ends the scan: the start value again when asked for (unless the
  // instrument stopped answering), then `message` (a box when `fault`).
  void Finish(const QString &message, bool fault, bool mayReturn = true);
  void End();
  void ShowProgress();
  void SetInputsEnabled(bool on);
  void Fault(const QString &message);

  TInstrument &Instrument;
  QTimer *FDwell = nullptr;
  std::vector<vm::ScanTarget> FTargets;
  vm::ScanPlan FPlan;
  vm::ScanBuild FBuild;
  vm::ScanLog FLog;
  State FState = State::Idle;
  size_t FNext = 0;  // the step to send next
  uint64_t FTicket = 0;
  bool FPaused = false;
  bool FStopRequested = false;
  QString FEndMessage;
  bool FEndFault = false;
  QElapsedTimer FExchangeClock;
  double FExchangeSeconds = 0;  // the mean of the steps' exchanges so far
  int FExchanges = 0;
};
