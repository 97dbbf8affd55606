/*
 * Serves a read-only snapshot of the main window and its instrument to an outside driver through
 * files in a folder. The folder is named by an environment variable, and a 10 ms timer on the
 * window watches it for a "request" file. On each request, WriteWindow writes one text line per
 * fact: the window, every named control's place and state, type-specific values, the instrument's
 * settings, limits and queue, checked actions, and any timing diagram window's own text. The
 * result goes to a temporary file that is renamed to window.txt before the request is deleted. A
 * static initializer sets InstallWindowProbe as the main window's startup hook.
 */
#include "tests/support/WindowProbe.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

#include "base/core/Numbers.h"
#include "controls/plussped.h"
#include "main/Main.h"
#include "serial/VMComPort.h"

namespace {

// Every real value goes through vm::FormatFixed with 12 as its precision, so all real fields in
// the snapshot have one format.
QString Num(double v) { return QString::fromStdString(vm::FormatFixed(v, 12)); }

// The position is mapped to screen coordinates but the size stays local. For example, a 80x20 rect
// at a widget's origin, where that widget sits at screen (100,200), gives "100 200 80 20".
QString Rect(const QWidget *w, const QRect &local) {
  const QPoint g = w->mapToGlobal(local.topLeft());
  return QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(local.width()).arg(local.height());
}

// Texts go last on a line, so they may hold blanks.
void WriteWindow(TMainForm *w, const TInstrument &instrument, QTextStream &out) {
  out << "window " << Rect(w, w->rect()) << "\n";
  // No "focus" line is written when no widget has focus.
  if (QWidget *f = QApplication::focusWidget()) out << "focus " << f->objectName() << "\n";
  out << "popup " << int(QApplication::activePopupWidget() != nullptr) << "\n";
  out << "modal " << int(QApplication::activeModalWidget() != nullptr) << "\n";
  for (QWidget *c : w->findChildren<QWidget *>()) {
    const QString name = c->objectName();
    // Unnamed children and Qt's internal "qt_" widgets are skipped, because the driver can only
    // address a control by name.
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
    QString path = name;
    // A spin edit's step buttons are prefixed with the spin edit's name, so buttons of the same
    // name inside different spin edits get distinct paths.
    if (qobject_cast<QAbstractButton *>(c) && c->parentWidget() &&
        qobject_cast<TPlusSpinEdit *>(c->parentWidget()))
      path = c->parentWidget()->objectName() + "/" + name;  // the step buttons
    // The fields are the path, the screen rect, visible 0/1 and enabled 0/1. isVisible is false
    // whenever an ancestor is hidden.
    out << "geom " << path << " " << Rect(c, c->rect()) << " " << int(c->isVisible()) << " "
        << int(c->isEnabled()) << "\n";
    if (auto *s = qobject_cast<TPlusSpinEdit *>(c)) {
      // The fields are the value, the increment exponent, min, max, increment, decimals and spin
      // enabled, with the text last.
      out << "spin " << name << " " << Num(s->Value()) << " " << s->IncExponent() << " "
          << Num(s->MinValue()) << " " << Num(s->MaxValue()) << " " << Num(s->Increment())
          << " " << s->Decimals() << " " << int(s->SpinEnabled()) << " " << s->Text() << "\n";
    } else if (auto *l = qobject_cast<QComboBox *>(c)) {
      QStringList items;
      for (int i = 0; i < l->count(); ++i) items << l->itemText(i);
      // The current index is -1 for an empty list. The items follow on their own line, joined by
      // '|'.
      out << "combo " << name << " " << l->currentIndex() << " " << l->currentText() << "\n";
      out << "items " << name << " " << items.join('|') << "\n";
    } else if (auto *b = qobject_cast<QCheckBox *>(c)) {
      out << "check " << name << " " << int(b->isChecked()) << "\n";
    } else if (auto *m = qobject_cast<QListWidget *>(c)) {
      for (int i = 0; i < m->count(); ++i) {
        QListWidgetItem *it = m->item(i);
        // An item counts as checked only when fully Checked, so a partial check writes 0.
        out << "item " << name << " " << i << " " << Rect(m->viewport(), m->visualItemRect(it))
            << " " << int(it->checkState() == Qt::Checked) << " " << it->text() << "\n";
      }
    } else if (auto *t = qobject_cast<QTabWidget *>(c)) {
      out << "current " << name << " " << t->currentIndex() << "\n";
      // Each tab's rect comes from the tab bar, followed by the object name of that tab's page.
      for (int i = 0; i < t->count(); ++i)
        out << "tab " << name << " " << i << " " << Rect(t->tabBar(), t->tabBar()->tabRect(i))
            << " " << t->widget(i)->objectName() << "\n";
    } else if (auto *lb = qobject_cast<QLabel *>(c)) {
      // Line breaks become blanks so the label stays on one line.
      out << "label " << name << " " << lb->text().replace('\n', ' ') << "\n";
    } else if (auto *te = qobject_cast<QTextEdit *>(c)) {
      // Each line of the text becomes its own "textline". An empty editor still writes one
      // textline with no text.
      for (const QString &line : te->toPlainText().split('\n'))
        out << "textline " << name << " " << line << "\n";
    } else if (auto *bar = qobject_cast<QMenuBar *>(c)) {
      // Menu titles, and the items of an open menu, for clicks by position.
      for (QAction *a : bar->actions())
        if (a->menu()) out << "menu " << a->menu()->objectName() << " " << Rect(bar, bar->actionGeometry(a)) << "\n";
    }
    // This is a separate test rather than a branch of the chain above, and it lists only open
    // menus. A submenu entry is named by its submenu's object name, and actions that are unnamed
    // or hidden are skipped.
    if (auto *m = qobject_cast<QMenu *>(c); m && m->isVisible()) {
      for (QAction *a : m->actions()) {
        const QString id = a->menu() ? a->menu()->objectName() : a->objectName();
        if (!id.isEmpty() && a->isVisible()) out << "action " << id << " " << Rect(m, m->actionGeometry(a)) << "\n";
      }
    }
  }
  // Each system setting gets its own "sys <name> <value>" line.
  const vm::TSystemParameters &s = instrument.System();
  out << "sys Period " << Num(s.Period) << "\nsys Mode " << s.Mode << "\nsys BurstCount "
      << s.BurstCount << "\nsys DutyOnCount " << s.DutyOnCount << "\nsys DutyOffCount "
      << s.DutyOffCount << "\nsys CycleCount " << s.CycleCount << "\nsys TrigMode " << s.TrigMode
      << "\nsys TrigEdge " << s.TrigEdge << "\nsys GatePolarity " << s.GatePolarity
      << "\nsys Threshold " << Num(s.Threshold) << "\nsys Debounce " << s.Debounce
      << "\nsys AutoStart " << s.AutoStart << "\nsys CounterEnabled " << s.CounterEnabled
      << "\nsys CounterSource " << s.CounterSource << "\nsys InputClock " << s.InputClock
      << "\nsys OutputClock " << s.OutputClock << "\n";
  // Channels 1 to 8 are always written, whatever ChannelCount reports, and Channels() is indexed
  // by channel number.
  for (int n = 1; n <= 8; ++n) {
    const vm::TChannelParameters &p = instrument.Channels()[size_t(n)];
    out << "ch " << n;
    // For each descriptor, the real member pointer is used when it is set; otherwise the integer
    // member pointer is used.
    for (const vm::ChannelDescriptor &d : vm::kChannelSettings) {
      out << " " << d.name << " ";
      if (d.real)
        out << Num(p.*d.real);
      else
        out << p.*d.integer;
    }
    out << "\n";
  }
  const vm::OperatingLimits &l = instrument.Limits();
  out << "limits " << Num(l.PeriodResolution) << " " << Num(l.DelayResolution) << " "
      << Num(l.WidthResolution) << "\n";
  // The fields are the pending command count, port in use, status poll running, commands disabled
  // and the channel count.
  out << "queue " << instrument.Tasks().PendingCommands().size() << " "
      << int(instrument.ComPort()->InUse()) << " " << int(instrument.Running(vm::Work::StatusPoll)) << " "
      << int(instrument.CommandsDisabled()) << " " << instrument.ChannelCount() << "\n";
  // Check-mark menu items (the logging switch, the remote-control indicator).
  for (QAction *a : w->findChildren<QAction *>())
    if (a->isCheckable() && !a->objectName().isEmpty())
      out << "checked " << a->objectName() << " " << int(a->isChecked()) << " " << a->text() << "\n";
  // The timing diagram's window once it exists, through its own probe text
  // ("diagram view ...", "diagram edges ChA <t>:<level> ...", "diagram
  // problem ..."): reached by name, so this layer needs none of its headers.
  for (QWidget *top : QApplication::topLevelWidgets()) {
    // The diagram window is found by object name among the top-level windows.
    if (top->objectName() != QLatin1String("TimingDiagramForm")) continue;
    out << "diagramwindow " << Rect(top, top->rect()) << " " << int(top->isVisible()) << "\n";
    QString text;
    // invokeMethod returns false when the window has no invokable ProbeText, and then no diagram
    // lines are written. Empty lines in the returned text are dropped.
    if (QMetaObject::invokeMethod(top, "ProbeText", Qt::DirectConnection, Q_RETURN_ARG(QString, text)))
      for (const QString &line : text.split('\n', Qt::SkipEmptyParts)) out << "diagram " << line << "\n";
  }
}

}  // namespace

// The function returns when the variable is unset or empty, or when a ProbeTimer already exists,
// so repeated calls install a single timer.
void InstallWindowProbe(TMainForm &window, const TInstrument &instrument) {
  TMainForm *w = &window;
  const QString dir = qEnvironmentVariable("VM5200_PROBE_DIR");
  if (dir.isEmpty() || w->findChild<QTimer *>(QStringLiteral("ProbeTimer"))) return;
  QDir().mkpath(dir);
  // The timer is a child of the window, so it ends with the window. The instrument is captured by
  // reference and must outlive the window.
  auto *timer = new QTimer(w);
  timer->setObjectName(QStringLiteral("ProbeTimer"));
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, w, [w, &instrument, dir] {
    const QString request = dir + "/request";
    // Without a request, the tick does nothing.
    if (!QFile::exists(request)) return;
    const QString target = dir + "/window.txt";
    QFile file(target + ".tmp");
    // If the temporary file cannot be opened, nothing is written, but the request is still removed
    // below.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
      QTextStream out(&file);
      WriteWindow(w, instrument, out);
      out.flush();
      file.close();
      // The old file is removed first because QFile::rename does not overwrite an existing target.
      QFile::remove(target);
      QFile::rename(target + ".tmp", target);
    }
    // The request disappears only after window.txt is in place, so a reader waiting for that finds
    // a complete file.
    QFile::remove(request);
  });
  timer->start();
}

namespace {
// Attached to every main window of this build of the program.
const bool kProbeHooked = (TMainForm::StartupHook = &InstallWindowProbe, true);
}  // namespace
