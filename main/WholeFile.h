#pragma once
// Writing a file in one piece: the bytes go to a temporary file beside the
// target, which replaces the target only once everything is written. A
// failure leaves the old file (or none) and no half-written one.
#include <QByteArray>
#include <QString>

class QWidget;

namespace vm {

// Empty on success, else the reason. A path the user chose may be a link and
// is written through to its target.
QString WriteWholeFile(const QString &path, const QByteArray &bytes);
// The same for a fixed name in a folder others may write to: the temporary
// file is renamed onto `path` itself, so a link planted there is replaced,
// never followed.
QString ReplaceWholeFile(const QString &path, const QByteArray &bytes);

// The error box for a file that could not be read or written.
void ShowFileError(QWidget *parent, const QString &text);

}  // namespace vm
