/*
 * Formats a stamp with the system locale's own pattern, passed through DatePatterns first to force
 * a four-digit year or drop the time-zone fields.
 */
#include "base/DateTimeText.h"

#include <QLocale>

#include "base/core/DatePatterns.h"

namespace vm {

QString UserDateText(const QDate &date) {
  const QLocale user = QLocale::system();
  return user.toString(date, QString::fromStdString(DatePatternWithFullYear(
                                 user.dateFormat(QLocale::ShortFormat).toStdString())));
}

QString UserTimeText(const QTime &time) {
  const QLocale user = QLocale::system();
  return user.toString(time, QString::fromStdString(TimePatternWithoutZone(
                                 user.timeFormat(QLocale::LongFormat).toStdString())));
}

}  // namespace vm
