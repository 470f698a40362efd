// The work of the file and folder items: embedded data, text, copy, rename and delete of one file, folders.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/ascii_text.h"
#include "core/error.h"
#include "core/event_log.h"
#include "install/model/file_items.h"
#include "install/model/folder_items.h"
#include "install/run/file_work_internal.h"
#include "install/run/item_work.h"
#include "install/run/item_work_internal.h"
#include "install/run/overwrite.h"
#include "platform/file_change_watch.h"
#include "platform/file_ops.h"
#include "platform/file_stream.h"
#include "platform/file_version.h"
#include "platform/files.h"
#include "platform/storage_failure.h"

namespace kestrom {

namespace {

namespace fs = std::filesystem;

// Error codes of the item work: creating a folder failed, writing a file failed; the text is the path.
constexpr std::int32_t kFolderCreateFailed = 20;
constexpr std::int32_t kFileWriteFailed = 30;

// Whether a file starting with `head` looks like a program the system can run: an ELF image or a script with "#!".
bool LooksExecutable(std::string_view head) {
  return head.starts_with(
             "\x7F"
             "ELF") ||
         head.starts_with("#!");
}

// The same file path, spelled alike once made absolute and normal ("a/./b" and "a/b").
bool IsSamePath(const std::string& a, const std::string& b) {
  std::error_code error;
  const fs::path absolute_a = fs::absolute(a, error).lexically_normal();
  if (error) return a == b;
  const fs::path absolute_b = fs::absolute(b, error).lexically_normal();
  if (error) return a == b;
  return absolute_a == absolute_b;
}

// Refuses a relative `target` (error `code` with the target, and a log line); true when it is absolute.
bool AbsoluteOrRefused(const std::string& target, std::int32_t code) {
  if (internal::IsAbsoluteTarget(target)) return true;
  ThreadErrorData().SetError(code, 0, false, target);
  LogError("install", "\"" + target + "\" is not an absolute path: nothing is written relative to the working folder");
  return false;
}

// TXUIFileItem: the bytes of Data to FileName. They are read (for data left in the package: inflated and checked
// in pieces) straight into a temporary file beside the target, which takes the target's name only when every byte
// was written and the data checked; a failed write or damaged data leaves the old file as it was.
bool WriteEmbeddedFile(TXUIFileItem& item, XOwned<TXUICustomItem>& undo_item) {
  std::string target = item.FileName;
  if (!AbsoluteOrRefused(target, kFileWriteFailed)) return false;
  try {
    const TXStreamObject& data = item.Data();
    if (!CheckOverwrite(item.Options, target, item.ProtectedRelease, data.TimeStamp(), data.Version())) {
      return false;
    }
    item.FileName = target;
    const bool replaces = internal::IsExistingFile(target);
    if (replaces) internal::DeleteHelpCompanions(target);
    internal::CreateFolderIgnoringFailure(ParentFolder(target));
    // The first bytes tell whether the file is a program.
    constexpr std::size_t kHeadSize = 4;
    std::string head;
    const auto write_data = [&data, &head](const XContentsWriter& write) {
      data.ReadData([&](const std::uint8_t* piece, std::size_t size) {
        if (head.size() < kHeadSize) {
          head.append(reinterpret_cast<const char*>(piece), std::min(size, kHeadSize - head.size()));
        }
        write(piece, size);
      });
    };
    // A new file is flushed with the others at the end of the run; a replaced one before it takes the name.
    std::string reason;
    bool written = false;
    try {
      written = ReplaceFileContentsFrom(target, write_data, &reason,
                                        replaces ? XFileDurability::kFlushNow : XFileDurability::kFlushLater);
    } catch (const EItemDataDamaged& damage) {
      ThreadErrorData().SetError(kErrorDamagedPackageData, 0, false, target);
      LogError("install", target + ": the package's data for this file is damaged (" + damage.what() +
                              "); the file is left as it was");
      return false;
    }
    if (!written) {
      ThreadErrorData().SetError(kFileWriteFailed, 0, false, target);
      LogError("install", reason);
      return false;
    }
    // Setting the date and the execute permission are best effort: the bytes are what counts.
    if (data.TimeStamp() != 0) (void)SetFileModificationDate(target, data.TimeStamp());
    if (LooksExecutable(head)) (void)MakeFileExecutable(target);
    return item.CompleteExecute(true, undo_item);
  } catch (const std::exception& error) {
    ThreadErrorData().SetError(kFileWriteFailed, 0, false, target);
    LogError("install", target + ": " + error.what());
    return false;
  }
}

// TXUITextFileItem: Content to FileName, as it is (UTF-8, the system's code page), without a byte-order mark.
// Without version and date, an existing text file counts as older under optfIfNewer and optfConfirmIfOlder.
bool WriteTextFile(TXUITextFileItem& item, XOwned<TXUICustomItem>& undo_item) {
  std::string target = item.FileName;
  if (!AbsoluteOrRefused(target, kFileWriteFailed)) return false;
  try {
    if (!CheckOverwrite(item.Options, target, {}, 0, {})) return false;
    item.FileName = target;
    const bool replaces = internal::IsExistingFile(target);
    internal::CreateFolderIgnoringFailure(ParentFolder(target));
    std::string reason;
    if (!ReplaceFileContents(target, item.Content.data(), item.Content.size(), &reason,
                             replaces ? XFileDurability::kFlushNow : XFileDurability::kFlushLater)) {
      ThreadErrorData().SetError(kFileWriteFailed, 0, false, target);
      LogError("install", reason);
      return false;
    }
    return item.CompleteExecute(true, undo_item);
  } catch (const std::exception& error) {
    ThreadErrorData().SetError(kFileWriteFailed, 0, false, target);
    LogError("install", target + ": " + error.what());
    return false;
  }
}

bool CopyFileWork(TXUICopyFileItem& item, XOwned<TXUICustomItem>& undo_item) {
  std::string target = item.FileName;
  if (!AbsoluteOrRefused(target, kFileWriteFailed)) return false;
  const bool copied = internal::CopyOneFile(item.SourceName, target, item.Options);
  item.FileName = target;
  return item.CompleteExecute(copied, undo_item);
}

bool RenameFileWork(TXUIRenameFileItem& item, XOwned<TXUICustomItem>& undo_item) {
  std::string target = item.FileName;
  if (!AbsoluteOrRefused(target, kFileWriteFailed)) return false;
  const bool moved = internal::RenameOneFile(item.SourceName, target, item.Options);
  item.FileName = target;
  return item.CompleteExecute(moved, undo_item);
}

bool DeleteFileWork(TXUIDelFileItem& item, XOwned<TXUICustomItem>& undo_item) {
  return item.CompleteExecute(internal::DeleteOneFile(item.FileName), undo_item);
}

// TXUIFolderItem: FolderName and its missing parents; an existing folder is fine.
bool CreateFolderWork(TXUIFolderItem& item, XOwned<TXUICustomItem>& undo_item) {
  if (!AbsoluteOrRefused(item.FolderName, kFolderCreateFailed)) return false;
  bool created = false;
  std::string reason;
  try {
    int failure = 0;
    created = CreateFolderPath(item.FolderName, &failure);
    if (failure != 0) reason = std::strerror(failure);
    if (!created && reason.empty()) reason = item.FolderName.empty() ? "no folder name" : "not a folder";
  } catch (const std::exception& error) {
    created = false;
    reason = error.what();
  }
  if (!created) {
    ThreadErrorData().SetError(kFolderCreateFailed, 0, false, item.FolderName);
    LogError("install", "the folder \"" + item.FolderName + "\" cannot be created: " + reason);
    return false;
  }
  return item.CompleteExecute(true, undo_item);
}

// TXUIDelFolderItem: removes FolderName when it is an empty folder (never a file, never through a link).
bool DeleteFolderWork(TXUIDelFolderItem& item, XOwned<TXUICustomItem>& undo_item) {
  std::error_code error;
  const bool removed = fs::is_directory(fs::symlink_status(item.FolderName, error)) &&
                       fs::is_empty(item.FolderName, error) && WatchBeforeFolderRemove(item.FolderName) &&
                       fs::remove(item.FolderName, error) && !error;
  return item.CompleteExecute(removed, undo_item);
}

}  // namespace

namespace internal {

bool IsAbsoluteTarget(const std::string& path) { return !path.empty() && path.front() == '/'; }

bool IsExistingFile(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

void CreateFolderIgnoringFailure(const std::string& folder) {
  // The write that follows fails too, and reports; a full or read-only file system is noted here already.
  if (!folder.empty()) (void)CreateFolderPath(folder);
}

void DeleteHelpCompanions(const std::string& path) {
  const std::size_t name_start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < name_start) return;
  if (!EqualsIgnoringAsciiCase(std::string_view(path).substr(dot), ".hlp")) return;
  const std::string stem = path.substr(0, dot);
  for (const char* extension : {".GID", ".FTS", ".gid", ".fts"}) (void)DeleteFileClearingAttributes(stem + extension);
}

bool DeleteOneFile(const std::string& path) {
  DeleteHelpCompanions(path);
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (!fs::exists(status) || fs::is_directory(status)) return true;
  return DeleteFileClearingAttributes(path);
}

bool CopyOneFile(const std::string& source, std::string& target, TXUIFileOptions options) {
  if (!CheckOverwrite(options, target, {}, FileModificationDate(source), GetFileVersion(source).ToString())) {
    return false;
  }
  CreateFolderIgnoringFailure(ParentFolder(target));
  return CopyFileReplacing(source, target);
}

bool RenameOneFile(const std::string& source, std::string& target, TXUIFileOptions options) {
  // Replacing a file by itself would first delete the only copy.
  if (IsSamePath(source, target)) return IsExistingFile(source);
  if (!CheckOverwrite(options, target, {}, FileModificationDate(source), GetFileVersion(source).ToString())) {
    return false;
  }
  if (IsExistingFile(target)) DeleteHelpCompanions(target);
  return MoveFileReplacing(source, target);
}

void RegisterFileItemWork() {
  RegisterFileWork<TXUIFileItem, &WriteEmbeddedFile>();
  RegisterFileWork<TXUITextFileItem, &WriteTextFile>();
  RegisterFileWork<TXUICopyFileItem, &CopyFileWork>();
  RegisterFileWork<TXUIRenameFileItem, &RenameFileWork>();
  RegisterFileWork<TXUIDelFileItem, &DeleteFileWork>();
  RegisterFileWork<TXUIFolderItem, &CreateFolderWork>();
  RegisterFileWork<TXUIDelFolderItem, &DeleteFolderWork>();
  RegisterFileSetWork();
}

}  // namespace internal
}  // namespace kestrom
