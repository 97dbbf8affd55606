// How assistive technology and GUI test tools read and set a TPlusSpinEdit:
// a spin box whose value, limits and step come from the control itself, and
// whose text is the number as shown.
#include <QAccessible>
#include <QAccessibleWidget>

#include "controls/plussped.h"

namespace {

class TSpinEditAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
  explicit TSpinEditAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::SpinBox) {}

  TPlusSpinEdit *Spin() const { return static_cast<TPlusSpinEdit *>(widget()); }

  void *interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return Spin()->Text().trimmed();
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // Switched off, it still takes the focus but refuses every change.
    if (!Spin()->SpinEnabled()) s.readOnly = true;
    return s;
  }

  // A value set from outside is a user's edit: it goes out to the instrument
  // like typed digits, and a switched-off control refuses it likewise.
  void setCurrentValue(const QVariant &value) override {
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (ok && Spin()->SpinEnabled()) Spin()->AssignValue(v);
  }
  QVariant currentValue() const override { return Spin()->Value(); }
  QVariant maximumValue() const override { return Spin()->MaxValue(); }
  QVariant minimumValue() const override { return Spin()->MinValue(); }
  QVariant minimumStepSize() const override { return Spin()->Increment(); }
};

QAccessibleInterface *SpinEditFactory(const QString &className, QObject *object) {
  if (className == QLatin1String("TPlusSpinEdit") && object && object->isWidgetType())
    return new TSpinEditAccessible(static_cast<QWidget *>(object));
  return nullptr;
}

}  // namespace

void TPlusSpinEdit::InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(SpinEditFactory);
    return true;
  }();
  (void)installed;
}

