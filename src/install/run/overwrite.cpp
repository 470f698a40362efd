// The overwrite decision: version and date comparison, and the overwrite and rename questions.
#include "install/run/overwrite.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/message_dialog.h"
#include "install/model/versions.h"
#include "install/run/file_work_internal.h"
#include "install/run/item_work_internal.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "platform/file_ops.h"
#include "platform/files.h"

namespace kestrom {

namespace {

namespace fs = std::filesystem;

std::uint32_t Unsigned(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// Something (file, folder, link, even a dangling one) is there under `path`.
bool IsNameTaken(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// A name the user may give a file in its folder: not empty, not "." or "..", no folder part.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A date as the questions print it: the date, then the time unless it is exactly midnight. The form is
// locale-neutral ("2026-12-12 14:03:05", "2026-12-12"); Linux desktops have no single short-date setting that
// both desktop kinds share. Values outside the years 1 to 9999 print as nothing.
std::string FormatQuestionDate(TDateTime value) {
  if (!std::isfinite(value) || value < EncodeDate(1, 1, 1) || value >= EncodeDate(10000, 1, 1)) return {};
  const XDateTimeParts parts = DecodeDateTime(value);
  char text[32];
  if (parts.Hour == 0 && parts.Minute == 0 && parts.Second == 0 && parts.Millisecond == 0) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.Year, parts.Month, parts.Day);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.Year, parts.Month, parts.Day, parts.Hour,
                  parts.Minute, parts.Second);
  }
  return text;
}

// What the questions say about the two files.
struct XOverwriteFacts {
  std::string Target;
  TNxVersion TargetVersion;
  TDateTime TargetDate = 0;
  std::string NewVersion;
  TDateTime NewDate = 0;

  std::string NewFileDetails() const {
    return internal::FormatWordText(kWordNewFileDetails, {NewVersion, FormatQuestionDate(NewDate)});
  }
  std::string ExistingFileWord(std::uint32_t word) const {
    return internal::FormatWordText(word, {Target, TargetVersion.ToString(), FormatQuestionDate(TargetDate)});
  }
};

bool IsNewer(const XOverwriteFacts& facts, const TNxVersion& protected_release) {
  const TNxVersion new_version = ParseVersion(facts.NewVersion);
  if (IsEmptyVersion(new_version) || IsEmptyVersion(facts.TargetVersion)) {
    if (facts.NewDate != 0 && facts.TargetDate != 0) return facts.NewDate >= facts.TargetDate;
    return true;
  }
  return ShouldReplace(facts.TargetVersion, protected_release, new_version);
}

bool AskYesNo(const XOverwriteFacts& facts) {
  const std::string text = facts.ExistingFileWord(kWordOverwriteQuestion) + "\n" + facts.NewFileDetails();
  return ShowMessageDialog(text, LgText(kWordReplaceFileCaption), kIconQuestion, XCommandFrame::kCmdYesNo, kMrYes) ==
         kMrYes;
}

// Rename, Overwrite or Cancel; a rename stores the new path in `target`.
bool AskRenameOrOverwrite(const XOverwriteFacts& facts, std::string& target) {
  // The rename word ends with its own line break; the new file's details follow it directly.
  const std::string text = facts.ExistingFileWord(kWordRenameQuestion) + facts.NewFileDetails();
  const int choice = ShowMessageDialog(text, LgText(kWordFileExistsCaption), kIconQuestion,
                                       XCommandFrame::kCmdRenameOverwriteCancel, kMrOk);
  if (choice == kMrRetry) return true;
  if (choice != kMrOk) return false;
  const std::string folder = ParentFolder(target);
  std::string name = target.substr(folder.size());
  do {
    if (!InputQuery(LgText(kWordRenameButton), LgText(kWordNewNamePrompt), name)) return false;
  } while (!IsPlainFileName(name) || IsNameTaken(folder + name));
  target = folder + name;
  return true;
}

}  // namespace

bool ShouldReplace(const TNxVersion& installed, const TNxVersion& protected_release, const TNxVersion& new_version) {
  const TNxVersion& t = installed;
  const TNxVersion& s = new_version;
  if (IsEmptyVersion(protected_release) || CompareVersions(t, protected_release) <= 0) {
    if (s.Major == t.Major && s.Minor == t.Minor) {
      if (Unsigned(s.Release) > Unsigned(t.Release)) return Unsigned(s.Build) >= Unsigned(t.Build);
      return Unsigned(s.Build) > Unsigned(t.Build);
    }
    return std::pair(s.Major, s.Minor) >= std::pair(t.Major, t.Minor);
  }
  if (s.Release == t.Release) return CompareVersions(s, t) >= 0;
  return Unsigned(s.Release) > Unsigned(t.Release);
}

bool CheckOverwrite(TXUIFileOptions options, std::string& target, const std::string& protected_release,
                    TDateTime new_date, const std::string& new_version) {
  if (!internal::IsExistingFile(target)) return true;
  XOverwriteFacts facts;
  facts.Target = target;
  facts.TargetDate = FileModificationDate(target);
  facts.TargetVersion = GetFileVersion(target);
  facts.NewVersion = new_version;
  facts.NewDate = new_date;
  bool may_write = false;  // also for a stored value outside the enumeration: the file is kept
  switch (options) {
    case optfNone: may_write = true; break;
    case optfFailIfExists: may_write = false; break;
    case optfConfirmOverwrite: may_write = AskYesNo(facts); break;
    case optfIfNewer: may_write = IsNewer(facts, ParseVersion(protected_release)); break;
    case optfConfirmIfOlder: may_write = IsNewer(facts, ParseVersion(protected_release)) || AskYesNo(facts); break;
    case optfRename: may_write = AskRenameOrOverwrite(facts, target); break;
  }
  if (may_write && internal::IsExistingFile(target)) MakeFileWritable(target);
  return may_write;
}

}  // namespace kestrom
