#pragma once
// The table of what a file would change (a settings file, a calibration
// file): one row per setting that differs, the file's note, warnings about
// the file and the lines nothing could be made of.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

namespace vm {

struct CompareRow {
  QString setting, now, fromFile;
};

struct CompareView {
  QString title = QStringLiteral("Compare With File");
  QString file;             // shown above the table
  QString note;             // the file's note, "" when none
  QStringList warnings;     // shown in red (a file of another model)
  QList<CompareRow> rows;   // empty: "nothing to change" is said instead
  QStringList unmapped;     // "Line <n>: <text>"
  QString firstColumn = QStringLiteral("Setting");
  QString nowColumn = QStringLiteral("Now");
  QString otherColumn = QStringLiteral("From File");
  QString accept = QStringLiteral("Restore These Settings");
  QString reject = QStringLiteral("Close");
  QString nothingToChange;  // the text shown when `rows` is empty
};

// Runs the dialog (object name "CompareDialog"); true when the user chose
// the accepting button ("Restore These Settings"), false for "Close".
bool ExecCompareDialog(QWidget *parent, const CompareView &view);

// Tests answer the dialog instead of a person (the dialog is built and
// filled, not shown). An empty function removes the hook; returns the old one.
using CompareDialogHook = std::function<bool(QDialog *dialog)>;
CompareDialogHook SetCompareDialogHook(CompareDialogHook hook);

}  // namespace vm
