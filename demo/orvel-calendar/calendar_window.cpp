// CalendarWindow: the widgets, the note kept per day, the marked days and the options from orvel.ini.
#include "calendar_window.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace orvel {

namespace {

// The same red marks holidays twice: in the holiday label's style sheet and in the calendar's date
// formats.
const QColor kHolidayColor(0xB0, 0x1E, 0x1E);
const QColor kNoteTint(0xFF, 0xF1, 0xB8);

// Compares the trimmed name, ignoring case, with the English day names; the index plus one is the
// Qt::DayOfWeek value (Monday is 1, Sunday is 7). For example, " Sunday " matches index 6 and
// gives 7, Qt::Sunday. An empty or unknown name gives `fallback`.
Qt::DayOfWeek DayOfWeekNamed(const QString& name, Qt::DayOfWeek fallback) {
  static const char* const kNames[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
  for (int day = 0; day < 7; ++day) {
    if (name.trimmed().compare(QLatin1String(kNames[day]), Qt::CaseInsensitive) == 0) {
      return static_cast<Qt::DayOfWeek>(day + 1);
    }
  }
  return fallback;
}

}  // namespace

// A missing file or key keeps the default in CalendarOptions: a missing FirstDayOfWeek reads as an
// empty string, which DayOfWeekNamed answers with the default.
CalendarOptions ReadCalendarOptions(const QString& ini_path) {
  CalendarOptions options;
  const QSettings ini(ini_path, QSettings::IniFormat);
  options.FirstDayOfWeek =
      DayOfWeekNamed(ini.value(QStringLiteral("Calendar/FirstDayOfWeek")).toString(), options.FirstDayOfWeek);
  options.ShowWeekNumbers = ini.value(QStringLiteral("Calendar/ShowWeekNumbers"), options.ShowWeekNumbers).toBool();
  return options;
}

// `day_` stays invalid until ShowDay runs at the end, so a KeepNote before that stores nothing.
CalendarWindow::CalendarWindow(NoteStore& store, QList<Holiday> holidays, const CalendarOptions& options)
    : store_(store), holidays_(std::move(holidays)) {
  setWindowTitle(QStringLiteral("Orvel Calendar"));

  calendar_ = new QCalendarWidget;
  calendar_->setFirstDayOfWeek(options.FirstDayOfWeek);
  calendar_->setVerticalHeaderFormat(options.ShowWeekNumbers ? QCalendarWidget::ISOWeekNumbers
                                                             : QCalendarWidget::NoVerticalHeader);
  calendar_->setGridVisible(true);
  calendar_->setMinimumSize(400, 300);
  auto* today = new QPushButton(QStringLiteral("Today"));
  connect(today, &QPushButton::clicked, this, [this] { calendar_->setSelectedDate(QDate::currentDate()); });
  auto* left = new QVBoxLayout;
  left->addWidget(calendar_, 1);
  left->addWidget(today, 0, Qt::AlignLeft);

  day_heading_ = new QLabel;
  QFont heading_font = day_heading_->font();
  heading_font.setPointSizeF(heading_font.pointSizeF() * 1.4);
  heading_font.setBold(true);
  day_heading_->setFont(heading_font);
  holiday_label_ = new QLabel;
  holiday_label_->setStyleSheet(QStringLiteral("color: %1;").arg(kHolidayColor.name()));
  note_ = new QPlainTextEdit;
  note_->setPlaceholderText(QStringLiteral("A note for this day"));
  auto* hint = new QLabel(QStringLiteral("The note is saved when you choose another day or close the calendar."));
  hint->setWordWrap(true);
  hint->setEnabled(false);
  auto* right = new QVBoxLayout;
  right->addWidget(day_heading_);
  right->addWidget(holiday_label_);
  right->addWidget(note_, 1);
  right->addWidget(hint);

  auto* central = new QWidget;
  auto* columns = new QHBoxLayout(central);
  columns->setContentsMargins(12, 12, 12, 12);
  columns->setSpacing(16);
  // The calendar column gets three parts of the width and the note column two.
  columns->addLayout(left, 3);
  columns->addLayout(right, 2);
  setCentralWidget(central);
  resize(780, 420);

  // A new selection first stores and saves the note of the day shown so far, then shows the new
  // day.
  connect(calendar_, &QCalendarWidget::selectionChanged, this, &CalendarWindow::OnDayChosen);
  // Turning the page can change yearShown, so the marks are rebuilt for the new year range.
  connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this] { MarkDays(); });
  // A day picked with the mouse is picked to write its note; the keys keep moving through the calendar.
  connect(calendar_, &QCalendarWidget::clicked, this, [this] { note_->setFocus(); });
  MarkDays();
  ShowDay(calendar_->selectedDate());
  note_->setFocus();
}

// The status bar is made with the first problem: a window without problems shows none.
void CalendarWindow::ShowProblem(const QString& text) {
  statusBar()->setSizeGripEnabled(false);
  statusBar()->showMessage(text);
}

void CalendarWindow::closeEvent(QCloseEvent* event) {
  // The window closes even when the save fails: the warning is shown, and the event is accepted in
  // either case.
  KeepNote();
  if (!store_.Save()) QMessageBox::warning(this, windowTitle(), store_.Problem());
  event->accept();
}

void CalendarWindow::OnDayChosen() {
  // Must come before ShowDay, which replaces `day_` and the editor's text with the new day's.
  // MarkDays runs after the store has taken the old note.
  KeepNote();
  if (!store_.Save()) ShowProblem(store_.Problem());
  MarkDays();
  ShowDay(calendar_->selectedDate());
}

void CalendarWindow::KeepNote() {
  if (day_.isValid()) store_.SetNote(day_, note_->toPlainText());
}

void CalendarWindow::ShowDay(QDate day) {
  day_ = day;
  day_heading_->setText(locale().toString(day, QStringLiteral("dddd, d MMMM yyyy")));
  const QString holiday = HolidayNames(holidays_, day);
  holiday_label_->setText(holiday);
  holiday_label_->setVisible(!holiday.isEmpty());
  note_->setPlainText(store_.Note(day));
  // Places the cursor after the last character of the loaded note.
  note_->moveCursor(QTextCursor::End);
}

// The page shows parts of the months before and after: holidays are marked for the year on either side too.
void CalendarWindow::MarkDays() {
  // A null QDate clears every date's format, so marks from the previous page or removed notes do
  // not stay.
  calendar_->setDateTextFormat(QDate(), QTextCharFormat());
  const int year = calendar_->yearShown();
  for (const Holiday& holiday : holidays_) {
    // Covers the shown year and the years on either side. A date that does not exist in one of
    // them, such as 29 February in a year that is not a leap year, is skipped.
    for (int shown = year - 1; shown <= year + 1; ++shown) {
      const QDate date(shown, holiday.Month, holiday.Day);
      if (!date.isValid()) continue;
      // Starts from the format the date already has, so two holidays on one day share one format.
      // The tooltip lists all their names.
      QTextCharFormat format = calendar_->dateTextFormat(date);
      format.setFontWeight(QFont::Bold);
      format.setForeground(kHolidayColor);
      format.setToolTip(HolidayNames(holidays_, date));
      calendar_->setDateTextFormat(date, format);
    }
  }
  for (const QDate& date : store_.Days()) {
    // The note tint is added to any holiday format already set on that day rather than replacing
    // it.
    QTextCharFormat format = calendar_->dateTextFormat(date);
    format.setBackground(kNoteTint);
    calendar_->setDateTextFormat(date, format);
  }
}

}  // namespace orvel
