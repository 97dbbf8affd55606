#include "ui/Accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace vm {

namespace {

// The interface of a TNamedComboBox. Asked for by the list's own class name,
// it comes before Qt's interface of QComboBox.
class TNamedListAccessible : public QAccessibleWidget {
public:
  explicit TNamedListAccessible(QComboBox *list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  QComboBox *List() const { return static_cast<QComboBox *>(widget()); }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return List()->currentText();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << showMenuAction() << pressAction();
  }
  void doAction(const QString &action) override {
    if (action == showMenuAction() || action == pressAction())
      List()->showPopup();
    else
      QAccessibleWidget::doAction(action);
  }
};

QAccessibleInterface *NamedListFactory(const QString &className, QObject *object) {
  if (className != QLatin1String(TNamedComboBox::staticMetaObject.className())) return nullptr;
  auto *list = qobject_cast<QComboBox *>(object);
  return list ? new TNamedListAccessible(list) : nullptr;
}

void InstallInterfaces() {
  static const bool installed = [] {
    QAccessible::installFactory(NamedListFactory);
    return true;
  }();
  (void)installed;
}

QString HintOf(const QWidget *w) {
  for (; w; w = w->parentWidget()) {
    const QString hint = w->property("hint").toString().trimmed();
    if (!hint.isEmpty()) return hint;
    // Only the control itself and the box it sits in speak for it.
    if (qobject_cast<const QGroupBox *>(w)) break;
  }
  return {};
}

// A control Tab stops at. Widgets that hand their focus to another (a tab
// control to its tab bar) are looked into instead.
bool TakesTab(const QWidget *w) {
  return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy();
}

struct Spot {
  QRect rect;                       // in the coordinates of the region ordered
  QWidget *control = nullptr;       // a control, or
  QStackedWidget *pages = nullptr;  // the pages of a tab control, in page order
};

void Gather(QWidget *w, QWidget *region, std::vector<Spot> &spots) {
  for (QObject *o : w->children()) {
    auto *c = qobject_cast<QWidget *>(o);
    if (!c || c->isWindow()) continue;
    const QRect r(c->mapTo(region, QPoint(0, 0)), c->size());
    if (auto *t = qobject_cast<QTabWidget *>(c)) {
      // Its tab bar, then its pages: a hidden tab control is not laid out
      // yet, so the places of its parts tell nothing.
      spots.push_back({r, t->tabBar(), nullptr});
      spots.push_back({r, nullptr, t->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly)});
    } else if (auto *s = qobject_cast<QStackedWidget *>(c))
      spots.push_back({r, nullptr, s});
    else if (TakesTab(c))
      spots.push_back({r, c, nullptr});
    else
      Gather(c, region, spots);
  }
}

void Order(QWidget *region, std::vector<QWidget *> &out) {
  std::vector<Spot> spots;
  Gather(region, region, spots);
  std::stable_sort(spots.begin(), spots.end(), [](const Spot &a, const Spot &b) {
    return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top() : a.rect.left() < b.rect.left();
  });
  for (size_t i = 0; i < spots.size();) {
    const int bottom = spots[i].rect.top() + spots[i].rect.height();
    size_t end = i + 1;
    while (end < spots.size() && spots[end].rect.top() < bottom) ++end;
    std::stable_sort(spots.begin() + i, spots.begin() + end,
                     [](const Spot &a, const Spot &b) { return a.rect.left() < b.rect.left(); });
    for (size_t k = i; k < end; ++k) {
      if (spots[k].control) {
        out.push_back(spots[k].control);
      } else if (spots[k].pages) {
        for (int p = 0; p < spots[k].pages->count(); ++p) Order(spots[k].pages->widget(p), out);
      }
    }
    i = end;
  }
}

}  // namespace

TNamedComboBox::TNamedComboBox(QWidget *parent) : QComboBox(parent) { InstallInterfaces(); }

void SetAccessibleText(QWidget *control, const QString &name, const QString &description) {
  if (!control) return;
  QString about = description;
  if (about.isEmpty()) about = HintOf(control);
  if (about.isEmpty()) about = name;
  control->setAccessibleName(name);
  control->setAccessibleDescription(about);
  if (auto *list = qobject_cast<QComboBox *>(control)) {
    if (QLineEdit *text = list->lineEdit()) {
      text->setAccessibleName(name);
      text->setAccessibleDescription(about);
    }
  }
}

void OrderFocusByPage(QWidget *root) {
  if (!root) return;
  std::vector<QWidget *> chain;
  Order(root, chain);
  for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

}  // namespace vm
