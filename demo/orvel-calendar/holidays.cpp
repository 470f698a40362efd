// Holidays: parsing holidays.txt line by line, bounded, skipping what does not parse.
#include "holidays.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

namespace orvel {

namespace {

// Files larger than this are not read at all; ReadHolidays then answers an empty list.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

}  // namespace

QList<Holiday> ReadHolidays(const QString& path) {
  QList<Holiday> holidays;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) return holidays;
  // The pattern checks only the shape; the date check below rejects lines that have the shape but
  // no real date, such as "13-01" or "02-30".
  static const QRegularExpression kLine(QStringLiteral("^(\\d{2})-(\\d{2})\\s+(\\S.*)$"));
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  for (qsizetype number = 0; number < lines.size(); ++number) {
    // Trimming also drops a trailing carriage return, so files with CRLF line ends parse the same.
    const QString line = lines[number].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QRegularExpressionMatch match = kLine.match(line);
    // A line that does not match leaves Month and Day at 0, which QDate rejects, so one check
    // reports both bad shapes and impossible dates.
    Holiday holiday;
    if (match.hasMatch()) {
      holiday.Month = match.captured(1).toInt();
      holiday.Day = match.captured(2).toInt();
      holiday.Name = match.captured(3);
    }
    // 2000 is a leap year: 02-29 counts as a day.
    if (!QDate(2000, holiday.Month, holiday.Day).isValid()) {
      QTextStream(stderr) << "orvel-calendar: " << path << ":" << number + 1
                          << ": not \"MM-DD name\"; the line is skipped\n";
      continue;
    }
    holidays.append(holiday);
  }
  return holidays;
}

QString HolidayNames(const QList<Holiday>& holidays, QDate day) {
  QStringList names;
  for (const Holiday& holiday : holidays) {
    if (holiday.Month == day.month() && holiday.Day == day.day()) names.append(holiday.Name);
  }
  return names.join(QStringLiteral(", "));
}

}  // namespace orvel
