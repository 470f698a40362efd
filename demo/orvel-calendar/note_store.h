// NoteStore: Orvel Calendar's notes, one text per day, in a JSON file that every save replaces whole.
#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

namespace orvel {

// The notes of the days, read from and written to one file:
//
//   {"notes": {"2026-03-01": "Dentist at nine", "2026-03-04": "Call Ana"}}
//
// Save writes the whole file to a temporary file beside it and renames that over the old one, so a crash
// leaves either the old notes or the new ones. A file that cannot be read as notes is never overwritten: Load
// moves it aside (its name gets ".damaged-" and the time) and starts empty; a file that cannot be opened at
// all blocks saving. Problem() then says what happened, in words for the user.
//
//   NoteStore store(NoteStore::DefaultPath());
//   store.Load();
//   store.SetNote(QDate::currentDate(), "Buy flowers");
//   store.Save();
//
// Thread-safety: one thread at a time.
class NoteStore {
 public:
  explicit NoteStore(QString path);

  // $XDG_CONFIG_HOME/orvel/calendar-notes.json (~/.config/... when unset).
  static QString DefaultPath();

  // Reads the file. True when it was read, or does not exist yet (no notes). False when it could not be opened
  // (saving stays blocked) or was damaged (moved aside; the store starts empty).
  bool Load();

  // The day's note; empty when it has none.
  QString Note(QDate day) const;
  // Sets the day's note; a text of blanks only removes it. Nothing is written until Save.
  void SetNote(QDate day, const QString& text);
  // The days that have a note, earliest first.
  QList<QDate> Days() const;

  // Writes the file (creating its folder) when a note changed since the last Load or Save. False, with
  // Problem() set, when it cannot be written; the notes stay in memory for the next try.
  bool Save();

  const QString& Path() const { return path_; }
  // What went wrong last, for the user; empty when nothing did.
  const QString& Problem() const { return problem_; }

 private:
  QString path_;
  QMap<QString, QString> notes_;  // ISO date ("2026-03-01") to text
  bool changed_ = false;
  bool save_blocked_ = false;
  QString problem_;
};

}  // namespace orvel
