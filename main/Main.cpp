#include "main/Main.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <unistd.h>

#include <clocale>
#include <utility>

#include "base/DateTimeText.h"
#include "ui/Dialogs.h"
#include "ui/Restart.h"
#include "controls/plussped.h"
#include "controls/rpVersionInfo.h"
#include "forms/FormArt.h"
#include "forms/MainWindowForm.h"
#include "forms/PickPort.h"
#include "link/core/LogFormat.h"
#include "instrument/core/CommandSet.h"
#include "main/InputLock.h"

TMainForm *MainForm = nullptr;

TMainForm::TMainForm(TInstrument &instrument, StartOptions Options, QWidget *parent)
    : TMainForm(instrument, std::move(Options), parent, nullptr) {}

TMainForm::TMainForm(StartOptions Options, QWidget *parent)
    : TMainForm(std::make_unique<TInstrument>(), std::move(Options), parent) {}

TMainForm::TMainForm(std::unique_ptr<TInstrument> &&own, StartOptions Options,
                     QWidget *parent)
    : TMainForm(*own, std::move(Options), parent, std::move(own)) {}

TMainForm::TMainForm(TInstrument &instrument, StartOptions Options, QWidget *parent,
                     std::unique_ptr<TInstrument> &&own)
    : QMainWindow(parent), Instrument(instrument), FOptions(std::move(Options)),
      FOwnInstrument(std::move(own)) {
  MainForm = this;
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("5200 Pulse Generator"));
  Instrument.SetCaption(windowTitle());
  Ui = forms::BuildMainWindow(this);

  // This window answers the instrument's questions; the port is the
  // instrument's, named here by the start switch.
  Instrument.SetHost(this);
  ConnectLink();
  Instrument.SetPortAddress(QString::fromStdString(FOptions.Switches.port));

  ConnectInstrument();

  VersionInfo = new TrpVersionInfo(this);
  VersionInfo->setObjectName(QStringLiteral("VersionInfo"));

  ResponseList = Ui.ResponseList;
  Exit1 = Ui.Exit1;
  R1 = Ui.R1;
  EnableLoggingMenu = Ui.EnableLoggingMenu;
  if (Exit1) connect(Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
  if (R1) connect(R1, &QAction::triggered, this, &TMainForm::R1Click);
  if (EnableLoggingMenu)
    connect(EnableLoggingMenu, &QAction::triggered, this, &TMainForm::EnableLoggingMenuClick);

  // The window's own controls (run/stop, storage menus, refresh, counter,
  // page controls); the page handlers follow in FormCreate.
  ConnectWindowHandlers();
  BindControlArrays();

  if (FOptions.RunFormCreate) FormCreate();
}

TMainForm::~TMainForm() {
  Instrument.SetHost(nullptr);
  Instrument.SetConfigurationSink(nullptr);
  LogFile.Close();
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::FormCreate() {
  // 1. One number format for every conversion, whatever the user's locale.
  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_NUMERIC, "C");

  // 2. Name parts of the log file, fixed for the whole run.
  LogUserName = QString::fromLocal8Bit(vm::logfmt::LogUser(qgetenv("USERNAME").toStdString(),
                                                           qgetenv("USER").toStdString(), ::getuid())
                                             .c_str());
  QDateTime now = QDateTime::currentDateTime();
  LogStartStamp = QString::fromStdString(
      vm::logfmt::StartStamp(now.date().year(), now.date().month(), now.date().day(),
                             now.time().hour(), now.time().minute(), now.time().second()));

  // 3. The log switch starts logging before the scan, so the scan is recorded.
  if (FOptions.Switches.log) ToggleLoggingState();

  // 4. Channel 1's controls and storage bin 1's menu items, and the
  // handlers of the system pages and of channel 1.
  BindControlArrays();
  ConnectSystemHandlers();
  ConnectChannelHandlers(1);
  if (StartupHook) StartupHook(*this, Instrument);

  // 5-10. Manual pick, demonstration mode or scan; the first
  // initialisation follows.
  auto held = [](const std::function<bool()> &key) { return key && key(); };
  const bool space = FOptions.Switches.pick || held(FOptions.SpaceHeld);
  const bool shift = FOptions.Switches.demo || held(FOptions.LeftShiftHeld);
  using Mode = TInstrument::StartMode;
  if (!Instrument.Start(space ? Mode::Pick : shift ? Mode::Demo : Mode::Discover)) {
    ExitApp();
    return;
  }
  if (auto *anim = Ui.PulseAnimate)  // 11
    anim->setSpeed(200);
  // 12. Widgets paint through a back buffer already; nothing to switch on.
  if (auto *pages = Ui.SystemPageControl)  // 13
    FActiveSysControls = QList<QWidget *>(pages->count(), nullptr);
  else
    FActiveSysControls.clear();
}

void TMainForm::BindControlArrays() {
  BindChannelArrays(1, Ui.Ch1);
  BinSave[1] = Ui.BinSave1;
  BinRestore[0] = Ui.BinRestore0;
  BinRestore[1] = Ui.BinRestore1;
}

bool TMainForm::NoInstrumentFound() {
  vm::MessageRequest box;
  box.icon = QMessageBox::Warning;
  box.title = QStringLiteral("Warning");
  box.text = QStringLiteral("No device found. Try to reconnect?\n\r\n\r"
                            "Make sure unit is fully powered on\n\rbefore selecting Yes");
  box.buttons = QMessageBox::Yes | QMessageBox::No;
  // The ports the scan could not search, and why.
  box.detailedText = Instrument.ScanRefusalDetail();
  // The one address the user gave: what became of it is said in the box itself.
  if (Instrument.PortIsAddress()) std::swap(box.informativeText, box.detailedText);
  if (vm::ShowMessage(this, box) == QMessageBox::Yes) {
    RestartApp();
    return false;
  }
  return FOptions.Switches.demo || (FOptions.LeftShiftHeld && FOptions.LeftShiftHeld());
}

void TMainForm::RestartApp(const QStringList &args) {
  if (Instrument.ExitRequested()) return;
  // The new copy must be able to open the port: close it well before.
  Instrument.ClosePort();
  QThread::msleep(500);
  RestartRequested = true;
  vm::StartOwnExecutable(args);  // the outcome is not checked: this copy ends anyway
  ExitApp();
}

void TMainForm::ExitApp() {
  if (Instrument.ExitRequested()) return;
  Instrument.RequestExit();  // its clock stops with it, the launch too
  // SettingsList and CalSettingsList stay valid until the window is
  // destroyed: an interrupted readback may still be using them.
  if (LoggingEnabled) LogFile.Close();
  LoggingEnabled = false;
  SetLoggingCheck(false);
  // Ends every running event loop as soon as control returns to it; the
  // windows and the instrument (its port with it) are destroyed only after the outermost one has
  // returned. Before the loop runs (an end chosen during start-up) there is
  // nothing to end: main() sees ExitRequested, never shows the window and
  // never starts the loop.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
  QCoreApplication::processEvents();
}

void TMainForm::FormClose() { ExitApp(); }

bool TMainForm::RetryPort(const QString &text, const QString &detail) {
  return vm::AskPortRetry(this, text, detail);
}

void TMainForm::PortNotice(const QString &text) { vm::ShowInfo(this, text); }

QString TMainForm::PickPort(const QStringList &ports, const QString &current) {
  return TformPickPort::PickFrom(this, ports, current);
}

void TMainForm::closeEvent(QCloseEvent *event) {
  FormClose();
  event->accept();
}

void TMainForm::Exit1Click() { ExitApp(); }
void TMainForm::R1Click() { RestartApp(); }
void TMainForm::EnableLoggingMenuClick() { ToggleLoggingState(); }

void TMainForm::SetLoggingCheck(bool on) {
  if (EnableLoggingMenu) {
    EnableLoggingMenu->setCheckable(true);
    EnableLoggingMenu->setChecked(on);
  }
}

void TMainForm::ToggleLoggingState() {
  if (LoggingEnabled) {
    LoggingEnabled = false;
    SetLoggingCheck(false);
    LogFile.Close();
    return;
  }
  LoggingEnabled = true;
  SetLoggingCheck(true);
  const std::string name =
      vm::logfmt::FileName(LogUserName.toLocal8Bit().toStdString(), LogStartStamp.toStdString());
  const QDateTime now = QDateTime::currentDateTime();
  const std::string header =
      vm::logfmt::Header(vm::UserDateText(now.date()).toLocal8Bit().toStdString(),
                         vm::UserTimeText(now.time()).toLocal8Bit().toStdString());
  if (!LogFile.Create(name) || !LogFile.WriteLine(header)) {
    const QString reason = QString::fromLocal8Bit(LogFile.LastError().c_str());
    LogFile.Close();
    LoggingEnabled = false;
    SetLoggingCheck(false);
    // Which file, and why: a folder without write access, a full disk and a
    // planted link are fixed in different ways.
    vm::ShowInfo(this, QStringLiteral("Log file cannot be written to. Please run program from "
                                      "writable location. Logging will be disabled.\n%1: %2")
                           .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(
                                    QString::fromLocal8Bit(name.c_str()))),
                                reason));
  }
}

void TMainForm::WriteLogLine(const QString &line) {
  if (!LoggingEnabled) return;
  if (LogFile.WriteLine(line.toLatin1().toStdString())) return;
  // Switch off first: the message box below lets events run, and their
  // exchanges must not try (and report) again.
  const QString reason = QString::fromLocal8Bit(LogFile.LastError().c_str());
  LoggingEnabled = false;
  SetLoggingCheck(false);
  LogFile.Close();
  vm::ShowInfo(this, "The log file could not be written (" + reason +
                         "). Logging has been disabled; the program goes on.");
}
