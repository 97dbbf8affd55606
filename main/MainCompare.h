#pragma once
// Shared by the settings file's handlers (MainSettings.cpp) and the compare,
// preview, note and recent-file additions (MainCompare.cpp).
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "instrument/core/BusyModel.h"

class QFileDialog;
class QPlainTextEdit;
class TMainForm;

namespace vm {

// Starts a settings file's work (save, restore, compare) when it may run now;
// refused (the user is told) while another or a readback runs; `retry` runs
// shortly when it must wait for an exchange to end.
std::optional<BusyModel::Guard> StartSettingsFile(TMainForm &f, std::function<void()> retry);

// The save dialog's optional note field (a few lines, below the dialog's own
// fields).
QPlainTextEdit *AddNoteField(QFileDialog &dialog);

// `lines` with the note's comment lines after the leading comments.
QStringList WithNote(const QStringList &lines, const QString &note);

}  // namespace vm
