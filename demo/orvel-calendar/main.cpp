// Orvel Calendar: a month calendar that keeps a note per day; the demo product that kestrom installs.
//
//   orvel-calendar
//
// While it runs it holds the named mutex "OrvelCalendarMutex" and publishes a "TPUtilWindow" titled "Orvel
// Calendar", so that its setup program sees it running and can ask it to close. A second start brings the
// running window to the front and ends with exit status 0. Notes: $XDG_CONFIG_HOME/orvel/calendar-notes.json;
// holidays.txt and orvel.ini are read from the program's own folder when present.
#include <memory>

#include <QApplication>
#include <QTextStream>

#include "app_presence.h"
#include "calendar_window.h"
#include "core/error.h"
#include "holidays.h"
#include "note_store.h"
#include "platform/message_loop.h"
#include "platform/named_mutex.h"

namespace {

constexpr const char* kMutexName = "OrvelCalendarMutex";
constexpr const char* kWindowTitle = "Orvel Calendar";
// XNamedMutex's error code for a mutex that another process holds.
constexpr int kMutexHeldElsewhere = 2;

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvel Calendar"));
  QApplication::setOrganizationName(QStringLiteral("Orvel"));
  QApplication::setApplicationVersion(QStringLiteral(ORVEL_CALENDAR_VERSION));
  kestrom::platform::InitializeMainThread();

  kestrom::ThreadErrorData().Clear();
  const std::unique_ptr<kestrom::XNamedMutex> mutex = kestrom::XNamedMutex::Create(kMutexName);
  if (!mutex) {
    if (kestrom::ThreadErrorData().Code == kMutexHeldElsewhere) {
      orvel::ApplicationPresence::ActivateRunningInstance(kWindowTitle);
      return 0;
    }
    // The calendar still works; only its setup cannot tell that it runs.
    QTextStream(stderr) << "orvel-calendar: " << QString::fromStdString(kestrom::ThreadErrorData().Text) << "\n";
  }

  orvel::NoteStore store(orvel::NoteStore::DefaultPath());
  store.Load();
  const QString folder = QApplication::applicationDirPath();
  orvel::CalendarWindow window(store, orvel::ReadHolidays(folder + QStringLiteral("/holidays.txt")),
                               orvel::ReadCalendarOptions(folder + QStringLiteral("/orvel.ini")));
  if (!store.Problem().isEmpty()) window.ShowProblem(store.Problem());
  const orvel::ApplicationPresence presence(window, kWindowTitle);
  window.show();
  return QApplication::exec();
}
