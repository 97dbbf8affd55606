/*
 * Writes bytes in one piece two ways: WriteWholeFile leaves the writing and committing to
 * QSaveFile, and ReplaceWholeFile writes a hidden temporary file in the target's folder and
 * renames it onto the path. Both return an empty string on success or the reason.
 */
#include "main/WholeFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ui/Dialogs.h"

namespace vm {

QString WriteWholeFile(const QString &path, const QByteArray &bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(bytes) != bytes.size()) {
    const QString reason = file.errorString();
    // The reason is read before cancelWriting, which leaves the target untouched.
    file.cancelWriting();
    return reason;
  }
  if (!file.commit()) return file.errorString();
  return {};
}

QString ReplaceWholeFile(const QString &path, const QByteArray &bytes) {
  QTemporaryFile file(QFileInfo(path).absolutePath() + QStringLiteral("/.") + QFileInfo(path).fileName() +
                      QStringLiteral(".XXXXXX"));
  if (!file.open()) return file.errorString();
  // Readable as an ordinary new file would be, not only by us.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(file.handle(), 0666 & ~mask);
  if (file.write(bytes) != bytes.size() || !file.flush()) return file.errorString();
  file.close();
  if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
    return QString::fromLocal8Bit(std::strerror(errno));
  file.setAutoRemove(false);  // it is the target now
  return {};
}

void ShowFileError(QWidget *parent, const QString &text) {
  MessageRequest box;
  box.icon = QMessageBox::Critical;
  box.title = QStringLiteral("Error");
  box.text = text;
  ShowMessage(parent, box);
}

}  // namespace vm
