// CalendarWindow: Orvel Calendar's main window, a month calendar with the note of the chosen day beside it.
#pragma once

#include <QDate>
#include <QList>
#include <QMainWindow>
#include <QString>

#include "holidays.h"
#include "note_store.h"

class QCalendarWidget;
class QLabel;
class QPlainTextEdit;

namespace orvel {

// How the calendar looks, from the [Calendar] section of orvel.ini beside the program (written by its setup):
//   FirstDayOfWeek=Monday      (a day name in English; Monday when missing or unknown)
//   ShowWeekNumbers=true
struct CalendarOptions {
  Qt::DayOfWeek FirstDayOfWeek = Qt::Monday;
  bool ShowWeekNumbers = true;
};
CalendarOptions ReadCalendarOptions(const QString& ini_path);

// The window: the calendar on the left (holidays in bold red, days with a note tinted), the chosen day's
// heading, holiday and note on the right. The note of a day is kept in `store` and saved when another day is
// chosen and when the window closes; a failed save is reported in the status bar (on close, in a message box).
// Main thread only; `store` must outlive the window.
class CalendarWindow : public QMainWindow {
 public:
  CalendarWindow(NoteStore& store, QList<Holiday> holidays, const CalendarOptions& options);

  // Shows a problem (a damaged notes file, a failed save) in the status bar until the next one.
  void ShowProblem(const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnDayChosen();
  void KeepNote();
  void ShowDay(QDate day);
  void MarkDays();

  NoteStore& store_;
  QList<Holiday> holidays_;
  QDate day_;
  QCalendarWidget* calendar_ = nullptr;
  QLabel* day_heading_ = nullptr;
  QLabel* holiday_label_ = nullptr;
  QPlainTextEdit* note_ = nullptr;
};

}  // namespace orvel
