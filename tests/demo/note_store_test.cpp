// Orvel Calendar's own files: notes that outlive the store that wrote them, a damaged notes file kept aside,
// and the holiday list.
#include "note_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "holidays.h"

namespace orvel {
namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// bytes.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing ASSERT here ends only this helper, not the calling test, but the failed open or short
// write is still recorded as a test failure.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(OrvelNoteStoreTest, NotesOutliveTheStoreAndABlankNoteIsRemoved) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The "orvel" subfolder does not exist yet, so the first Save is expected to create it.
  const QString path = folder.filePath(QStringLiteral("orvel/calendar-notes.json"));
  const QDate march_first(2026, 3, 1);
  const QDate march_fourth(2026, 3, 4);
  {
    // Each block uses a new store, so whatever is read back comes from the file and not from
    // memory.
    NoteStore store(path);
    ASSERT_TRUE(store.Load());  // no file yet: no notes
    // The newline and quotes check that such characters survive the saved format unchanged.
    store.SetNote(march_first, QStringLiteral("Dentist at nine\nthen \"work\""));
    store.SetNote(march_fourth, QStringLiteral("Call Ana"));
    ASSERT_TRUE(store.Save()) << store.Problem().toStdString();
  }
  {
    NoteStore store(path);
    ASSERT_TRUE(store.Load()) << store.Problem().toStdString();
    EXPECT_EQ(store.Note(march_first), QStringLiteral("Dentist at nine\nthen \"work\""));
    // Both saved days are expected back, March 1 first.
    EXPECT_EQ(store.Days(), (QList<QDate>{march_first, march_fourth}));
    // A note of only spaces and newlines counts as blank: after this save, March 4 no longer
    // appears among the days.
    store.SetNote(march_fourth, QStringLiteral("  \n "));
    ASSERT_TRUE(store.Save());
  }
  NoteStore store(path);
  ASSERT_TRUE(store.Load());
  EXPECT_EQ(store.Days(), QList<QDate>{march_first});
  // The notes are the user's alone.
  EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
  // Saving replaced the file by rename: no temporary file is left beside it.
  EXPECT_EQ(QDir(folder.filePath(QStringLiteral("orvel"))).entryList(QDir::Files),
            QStringList{QStringLiteral("calendar-notes.json")});
}

// For each malformed file, Load must fail, set aside one copy named
// "calendar-notes.json.damaged-*" that keeps the original bytes and is named in Problem, and a
// later Save must write a fresh file while leaving that copy untouched.
TEST(OrvelNoteStoreTest, ADamagedNotesFileIsKeptAsideAndNeverOverwritten) {
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"not JSON", "{\"notes\": {\"2026-03-01\": \"Dent"},
      {"no notes object", "[\"2026-03-01\"]"},
      {"a key that is no date", "{\"notes\": {\"soon\": \"Dentist\"}}"},
      {"a note that is no text", "{\"notes\": {\"2026-03-01\": 7}}"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // A fresh folder per case means exactly one set-aside copy is expected in it.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("calendar-notes.json"));
    WriteAll(path, entry.bytes);
    NoteStore store(path);
    EXPECT_FALSE(store.Load());
    EXPECT_FALSE(store.Problem().isEmpty());
    const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("calendar-notes.json.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(store.Problem().contains(aside[0]));
    EXPECT_EQ(ReadAll(folder.filePath(aside[0])), entry.bytes);

    store.SetNote(QDate(2026, 3, 2), QStringLiteral("New"));
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadAll(folder.filePath(aside[0])), entry.bytes);
    NoteStore reread(path);
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.Note(QDate(2026, 3, 2)), QStringLiteral("New"));
  }
}

// Lines take the form "MM-DD name" with a space or tab. Comments, blank lines, impossible dates
// such as 13-01 and 02-30, and the one-digit "1-6" are skipped, which leaves four holidays. The
// trailing CR is dropped from the name.
TEST(OrvelHolidaysTest, ReadsDaysAndSkipsLinesThatDoNotParse) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("holidays.txt"));
  WriteAll(path,
           "# Public holidays\n"
           "01-01 New Year's Day\n"
           "\n"
           "02-29\tLeap Day\n"
           "13-01 No such month\n"
           "02-30 No such day\n"
           "1-6 Short\n"
           "12-25 Christmas Day\r\n"
           "12-25 Family Day\n");
  const QList<Holiday> holidays = ReadHolidays(path);
  ASSERT_EQ(holidays.size(), 4);
  // Holidays carry only month and day, so they match in any year: 2027 here, and the leap year
  // 2028 for February 29.
  EXPECT_EQ(HolidayNames(holidays, QDate(2027, 1, 1)), QStringLiteral("New Year's Day"));
  EXPECT_EQ(HolidayNames(holidays, QDate(2028, 2, 29)), QStringLiteral("Leap Day"));
  // Two entries on the same day are joined with ", " in file order.
  EXPECT_EQ(HolidayNames(holidays, QDate(2026, 12, 25)), QStringLiteral("Christmas Day, Family Day"));
  // "1-6" was refused, so January 6 has no name.
  EXPECT_EQ(HolidayNames(holidays, QDate(2026, 1, 6)), QString());
  // A missing file yields an empty list rather than an error.
  EXPECT_TRUE(ReadHolidays(folder.filePath(QStringLiteral("missing.txt"))).isEmpty());
}

}  // namespace
}  // namespace orvel
