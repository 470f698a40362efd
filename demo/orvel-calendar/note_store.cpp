// NoteStore: reading the notes file strictly, moving a damaged one aside, and replacing it whole on save.
#include "note_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace orvel {

namespace {

// Far more than a lifetime of notes; a larger file is not read into memory.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// The notes of a file's bytes; false when they are not a notes document (an object whose "notes" is an object
// of ISO dates to strings).
bool ParseNotes(const QByteArray& bytes, QMap<QString, QString>& notes, QString& reason) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) {
    reason = QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset);
    return false;
  }
  if (!document.isObject() || !document.object().value(QStringLiteral("notes")).isObject()) {
    reason = QStringLiteral("no \"notes\" object");
    return false;
  }
  const QJsonObject days = document.object().value(QStringLiteral("notes")).toObject();
  for (auto day = days.begin(); day != days.end(); ++day) {
    if (!QDate::fromString(day.key(), Qt::ISODate).isValid() || !day.value().isString()) {
      reason = QStringLiteral("the entry \"%1\" is not a date with a text").arg(day.key());
      return false;
    }
    notes.insert(day.key(), day.value().toString());
  }
  return true;
}

// A free name beside `path` for a damaged copy.
QString DamagedName(const QString& path) {
  const QString stem =
      path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
  QString name = stem;
  for (int counter = 2; QFileInfo::exists(name); ++counter) name = stem + QStringLiteral("-%1").arg(counter);
  return name;
}

}  // namespace

NoteStore::NoteStore(QString path) : path_(std::move(path)) {}

QString NoteStore::DefaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/orvel/calendar-notes.json");
}

bool NoteStore::Load() {
  notes_.clear();
  changed_ = false;
  save_blocked_ = false;
  problem_.clear();
  QFile file(path_);
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) {
    save_blocked_ = true;
    problem_ =
        QStringLiteral("The notes in %1 cannot be read (%2); new notes are not saved.").arg(path_, file.errorString());
    return false;
  }
  QString reason;
  QMap<QString, QString> notes;
  if (file.size() > kMaxFileBytes) {
    reason = QStringLiteral("larger than %1 MiB").arg(kMaxFileBytes / (1024 * 1024));
  } else if (ParseNotes(file.readAll(), notes, reason)) {
    notes_ = std::move(notes);
    return true;
  }
  file.close();
  const QString aside = DamagedName(path_);
  if (!QFile::rename(path_, aside)) {
    save_blocked_ = true;
    problem_ = QStringLiteral("The notes file %1 is damaged (%2) and cannot be moved aside; new notes are not saved.")
                   .arg(path_, reason);
    return false;
  }
  problem_ = QStringLiteral("The notes file was damaged (%1). It was kept as %2; the calendar starts with no notes.")
                 .arg(reason, aside);
  return false;
}

QString NoteStore::Note(QDate day) const { return notes_.value(day.toString(Qt::ISODate)); }

QList<QDate> NoteStore::Days() const {
  QList<QDate> days;
  for (const QString& key : notes_.keys()) days.append(QDate::fromString(key, Qt::ISODate));
  return days;
}

void NoteStore::SetNote(QDate day, const QString& text) {
  const QString key = day.toString(Qt::ISODate);
  if (text.trimmed().isEmpty()) {
    changed_ = notes_.remove(key) > 0 || changed_;
    return;
  }
  if (notes_.value(key) == text) return;
  notes_.insert(key, text);
  changed_ = true;
}

bool NoteStore::Save() {
  if (!changed_) return true;
  if (save_blocked_) return false;  // problem_ already says why
  QJsonObject days;
  for (auto note = notes_.cbegin(); note != notes_.cend(); ++note) days.insert(note.key(), note.value());
  const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("notes"), days}}).toJson(QJsonDocument::Indented);

  QDir().mkpath(QFileInfo(path_).absolutePath());
  const bool is_new = !QFileInfo::exists(path_);
  QSaveFile file(path_);
  // Only the rename may replace the old notes: never fall back to writing over them in place.
  file.setDirectWriteFallback(false);
  bool written = file.open(QIODevice::WriteOnly);
  // A new notes file is the user's alone; an existing one keeps the permissions it has.
  if (written && is_new) written = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  written = written && file.write(bytes) == bytes.size() && file.commit();
  if (!written) {
    problem_ = QStringLiteral("The notes cannot be saved to %1 (%2).").arg(path_, file.errorString());
    return false;
  }
  changed_ = false;
  problem_.clear();
  return true;
}

}  // namespace orvel
