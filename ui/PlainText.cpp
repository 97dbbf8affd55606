#include "ui/PlainText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTextDocument>

namespace vm {

namespace {

// Sees every widget's first polish. Tool tips are left to PlainToolTip: their
// label must still read the escaped markup it makes.
class TPlainLabelFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() == QEvent::Polish)
      if (auto *l = qobject_cast<QLabel *>(o); l && l->textFormat() == Qt::AutoText && l->windowType() != Qt::ToolTip)
        l->setTextFormat(Qt::PlainText);
    return false;
  }
};

void InstallPlainLabelFilter() {
  QCoreApplication *app = QCoreApplication::instance();
  app->installEventFilter(new TPlainLabelFilter(app));
}

}  // namespace

QLabel *PlainLabel(QLabel *label) {
  label->setTextFormat(Qt::PlainText);
  return label;
}

void PlainLabels(QWidget *w) {
  for (QLabel *l : w->findChildren<QLabel *>()) PlainLabel(l);
}

QString PlainToolTip(const QString &text) {
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

// With the application of every program that shows a box of ui/: ShowMessage
// reaches this file, so it is linked wherever labels are shown.
Q_COREAPP_STARTUP_FUNCTION(InstallPlainLabelFilter)

}  // namespace vm
