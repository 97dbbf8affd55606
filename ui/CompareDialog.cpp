/*
 * Builds a modal dialog from a CompareView and runs it. It shows the file name, an optional note,
 * warnings in red, either a read-only three-column table or the nothing-to-change text, any
 * unmapped lines, and an accepting and a closing button. A process-wide hook, when set, receives
 * the fully built dialog in place of exec and gives the answer.
 */
#include "ui/CompareDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vm {

namespace {

// The hook is a function-local static; it stays empty until SetCompareDialogHook fills it.
CompareDialogHook &Hook() {
  static CompareDialogHook h;
  return h;
}

// The label uses plain text so that file contents containing markup appear literally. The object
// name lets tests find it.
QLabel *Text(QWidget *parent, const char *name, const QString &text) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  l->setWordWrap(true);
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

// The new hook replaces the old one, which is returned so the caller can put it back.
CompareDialogHook SetCompareDialogHook(CompareDialogHook hook) {
  CompareDialogHook old = Hook();
  Hook() = std::move(hook);
  return old;
}

bool ExecCompareDialog(QWidget *parent, const CompareView &v) {
  // The dialog lives on the stack, and every widget below is parented to it, so all of them are
  // destroyed when the function returns.
  QDialog d(parent);
  d.setObjectName(QStringLiteral("CompareDialog"));
  d.setWindowTitle(v.title);
  auto *layout = new QVBoxLayout(&d);
  layout->addWidget(Text(&d, "CompareFile", v.file));
  if (!v.note.isEmpty()) layout->addWidget(Text(&d, "CompareNote", "Note: " + v.note));
  if (!v.warnings.isEmpty()) {
    QLabel *w = Text(&d, "CompareWarning", v.warnings.join(QLatin1Char('\n')));
    w->setStyleSheet(QStringLiteral("color: red"));
    layout->addWidget(w);
  }
  if (v.rows.isEmpty()) {
    layout->addWidget(Text(&d, "CompareNothing", v.nothingToChange));
  } else {
    // There is one table row per CompareRow, with the setting, its current value and the file's
    // value in that order.
    auto *table = new QTableWidget(int(v.rows.size()), 3, &d);
    table->setObjectName(QStringLiteral("CompareTable"));
    table->setHorizontalHeaderLabels({v.firstColumn, v.nowColumn, v.otherColumn});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    for (int r = 0; r < v.rows.size(); ++r) {
      const CompareRow &row = v.rows[r];
      table->setItem(r, 0, new QTableWidgetItem(row.setting));
      table->setItem(r, 1, new QTableWidgetItem(row.now));
      table->setItem(r, 2, new QTableWidgetItem(row.fromFile));
    }
    // Columns are sized to their contents first, then the last column stretches to fill the
    // remaining width.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setMinimumSize(460, 220);
    layout->addWidget(table);
  }
  if (!v.unmapped.isEmpty()) {
    layout->addWidget(Text(&d, "CompareUnmappedTitle",
                           QStringLiteral("Lines that set nothing this program knows:")));
    auto *list = new QPlainTextEdit(v.unmapped.join(QLatin1Char('\n')), &d);
    list->setObjectName(QStringLiteral("CompareUnmapped"));
    list->setReadOnly(true);
    list->setMaximumHeight(90);
    layout->addWidget(list);
  }
  auto *buttons = new QDialogButtonBox(&d);
  QPushButton *accept = buttons->addButton(v.accept, QDialogButtonBox::AcceptRole);
  accept->setObjectName(QStringLiteral("CompareAccept"));
  QPushButton *close = buttons->addButton(v.reject, QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("CompareClose"));
  close->setDefault(true);  // Enter never sends a file by mistake
  // Keyboard users start on Close too (not in the table, where Tab moves
  // between cells): Shift+Tab reaches the accepting button.
  close->setFocus();
  // The button box's role signals close the dialog, and exec maps the accepting role to Accepted.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  layout->addWidget(buttons);
  // When a hook is set, its result is returned and the dialog is never shown.
  if (Hook()) return Hook()(&d);
  return d.exec() == QDialog::Accepted;
}

}  // namespace vm
