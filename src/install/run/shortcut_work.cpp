// The work of the Start Menu items: group folders and shortcuts, made and removed.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/error.h"
#include "install/model/install_state.h"
#include "install/model/shortcut_items.h"
#include "install/run/file_work_internal.h"
#include "install/run/system_work_internal.h"
#include "platform/file_change_watch.h"
#include "platform/shortcut.h"

namespace kestrom::internal {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kErrorFolderCreation = 20;
constexpr std::int32_t kErrorFileWriting = 30;

// Creates the group folder with its missing parents. Error 20 with the folder's path when it cannot be made,
// also when the special folder is unknown: the bare group name would otherwise land in the current folder.
bool CreateGroup(TXUIGroupItem& item, XOwned<TXUICustomItem>& undo_item) {
  const std::string folder = item.Folder();
  const std::string group_folder = folder + item.GroupName;
  bool created = false;
  if (internal::IsAbsoluteTarget(folder)) {
    created = CreateFolderPath(group_folder);
  }
  if (!created) {
    ThreadErrorData().SetError(kErrorFolderCreation, 0, false, group_folder);
    return false;
  }
  return item.CompleteExecute(true, undo_item);
}

// Removes the group folder when it is there (only an empty folder goes); succeeds when it is not. Without a
// group name there is no group folder: the special folder itself is never removed.
bool DeleteGroup(TXUIDelGroupItem& item, XOwned<TXUICustomItem>& undo_item) {
  const std::string folder = item.Folder();
  if (folder.empty() || item.GroupName.empty()) return item.CompleteExecute(true, undo_item);
  const std::string group_folder = folder + item.GroupName;
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(group_folder, error))) return item.CompleteExecute(true, undo_item);
  const bool removed = fs::remove(group_folder, error) && !error;
  return item.CompleteExecute(removed, undo_item);
}

// Writes the shortcut. Nothing (and no undo entry) for a desktop shortcut while none are wanted. Error 30 with
// the link path when it cannot be written, also when the special folder is unknown.
bool CreateIcon(TXUIIconItem& item, XOwned<TXUICustomItem>& undo_item) {
  if (item.IsDesktop && !InstallState().CreateDesktopShortcut) return true;
  const std::string folder = item.Folder();
  const std::string link_path = folder + item.LinkName;
  bool written = false;
  if (internal::IsAbsoluteTarget(folder)) {
    try {
      CreateShortcut(link_path, item.Description, item.FileName, item.IconIndex, std::string(), item.WorkingFolder,
                     item.Parameters);
      written = true;
    } catch (const std::exception&) {
      written = false;
    }
  }
  if (!written) {
    ThreadErrorData().SetError(kErrorFileWriting, 0, false, link_path);
    return false;
  }
  return item.CompleteExecute(true, undo_item);
}

// Deletes the shortcut when it is there; succeeds when it is not.
bool DeleteIcon(TXUIDelIconItem& item, XOwned<TXUICustomItem>& undo_item) {
  const std::string folder = item.Folder();
  if (folder.empty()) return item.CompleteExecute(true, undo_item);
  const std::string link_path = folder + item.LinkName;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(link_path, error);
  if (!fs::exists(status) || fs::is_directory(status)) return item.CompleteExecute(true, undo_item);
  const bool removed = fs::remove(link_path, error) && !error;
  return item.CompleteExecute(removed, undo_item);
}

}  // namespace

void RegisterShortcutItemWork() {
  RegisterWorkFor<TXUIGroupItem, CreateGroup>();
  RegisterWorkFor<TXUIDelGroupItem, DeleteGroup>();
  RegisterWorkFor<TXUIIconItem, CreateIcon>();
  RegisterWorkFor<TXUIDelIconItem, DeleteIcon>();
}

}  // namespace kestrom::internal
