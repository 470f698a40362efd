// Holidays: the public holidays of the optional "Holidays" component, read from holidays.txt.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace orvel {

// A holiday on the same day every year.
struct Holiday {
  int Month = 0;
  int Day = 0;
  QString Name;
};

// The holidays listed in the UTF-8 text file at `path`, one a line:
//
//   # comment
//   01-01 New Year's Day
//
// (month and day, a blank, the name). Blank lines and lines starting with "#" are skipped; a line of any other
// form is skipped with a warning on standard error that names the file and the line. A missing or unreadable
// file (or one over 1 MiB) gives no holidays.
QList<Holiday> ReadHolidays(const QString& path);

// The names of the holidays that fall on `day`, joined by ", "; empty when none does.
QString HolidayNames(const QList<Holiday>& holidays, QDate day);

}  // namespace orvel
