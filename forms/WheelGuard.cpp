#include "forms/WheelGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace forms {

namespace {

class TWheelGuard : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *e) override {
    if (e->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    if (static_cast<QWidget *>(watched)->hasFocus()) return false;
    // Ignored and filtered: the control never sees it, and the application
    // offers it to the parents in turn.
    e->ignore();
    return true;
  }
};

QObject *Guard() {
  static QPointer<TWheelGuard> guard;
  if (!guard) guard = new TWheelGuard(QCoreApplication::instance());
  return guard;
}

}  // namespace

void TakeWheelOnlyWithFocus(QWidget *control) {
  if (!control) return;
  if ((control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
  control->installEventFilter(Guard());
}

}  // namespace forms
