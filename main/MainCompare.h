#pragma once
// Shared by the settings file's handlers (MainSettings.cpp) and the compare,
// preview, note and recent-file additions (MainCompare.cpp).
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QPlainTextEdit;
class TMainForm;

namespace vm {

// Whether a settings file's work (save, restore, compare) may start now;
// `retry` runs shortly when it must wait for an exchange to end.
bool MayStartSettingsFile(TMainForm &f, std::function<void()> retry);

// The save dialog's optional note field (a few lines, below the dialog's own
// fields).
QPlainTextEdit *AddNoteField(QFileDialog &dialog);

// `lines` with the note's comment lines after the leading comments.
QStringList WithNote(const QStringList &lines, const QString &note);

}  // namespace vm
