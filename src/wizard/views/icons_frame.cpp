// TXInstallIconsFrm: the existing menu folders, the proposed group and the stored group and shortcut choice.
#include "wizard/views/icons_frame.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "install/model/install.h"
#include "install/model/install_state.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "platform/case_fold.h"
#include "platform/expander.h"
#include "platform/special_folders.h"
#include "wizard/install_wizard_engine.h"

namespace kestrom {

namespace {

// The name is listed in the constructor and matched in PublishedHandler. Both must use this same
// name for the click to be found.
constexpr std::string_view kExistingFoldersListClick = "ExistingFoldersListClick";

// The names of the folders directly inside `folder`, sorted as a sorted list box sorts: without regard to
// letter case, then by their bytes. Unreadable entries are skipped; an unreadable folder gives none.
std::vector<std::string> SubFolderNames(const std::string& folder) {
  // An empty path gives an empty list without touching the file system.
  if (folder.empty()) return {};
  std::vector<std::pair<std::string, std::string>> keyed;  // (folded name, name)
  std::error_code error;
  // The error_code overloads keep a missing or unreadable folder from throwing. An error while
  // stepping ends the loop and keeps the names found so far.
  std::filesystem::directory_iterator entries(folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    std::error_code type_error;
    // An entry whose type cannot be read is skipped, just like an entry that is not a folder.
    if (!entries->is_directory(type_error) || type_error) continue;
    std::string name = entries->path().filename().string();
    // When FoldCase answers no value, the name itself serves as the sort key.
    std::string folded = platform::FoldCase(name).value_or(name);
    keyed.emplace_back(std::move(folded), std::move(name));
  }
  // Pairs sort by the folded name first, and names that fold alike then sort by their own bytes.
  // If "Apps" and "apps" fold to the same key, "Apps" comes first because 'A' < 'a'.
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& [folded, name] : keyed) names.push_back(std::move(name));
  return names;
}

}  // namespace

TXInstallIconsFrm::TXInstallIconsFrm(TXInstallWizardEngine* engine) : TXCustomInstallFrame(engine) {
  // These names must match what PublishedHandler resolves; the base class resolves the two page
  // notifications.
  PublishHandlers({kProcessInitPageDataNotification, kProcessUpdatePageDataNotification, kExistingFoldersListClick});
}

std::optional<XHandler> TXInstallIconsFrm::PublishedHandler(std::string_view name) {
  // Any other name falls through to the base class.
  if (name == kExistingFoldersListClick) return XHandler::Of<&TXInstallIconsFrm::OnExistingFoldersListClick>(this);
  return TXCustomInstallFrame::PublishedHandler(name);
}

void TXInstallIconsFrm::LanguageChanged() {
  TXCustomInstallFrame::LanguageChanged();
  // Every text is refreshed on each language change, followed by a single view-changed
  // notification.
  MainTitle = LgText(kWordIconsPageTitle);
  Label1 = LgText(kWordIconsPageInstruction);
  Label2 = LgText(kWordIconsPageHint);
  Label3 = LgText(kWordMenuFolderLabel);
  Label4 = LgText(kWordExistingFoldersLabel);
  CreateShortcutCaption = LgText(kWordDesktopShortcutCheckBox);
  NotifyViewChanged(*this);
}

void TXInstallIconsFrm::ProcessInitPageDataNotification(IXNotification& notification) {
  TXCustomInstallFrame::ProcessInitPageDataNotification(notification);
  // The work runs only on the first init of a run and only when the package has a
  // DefaultGroupName. Coming back to the page later keeps the user's edit and selection.
  if (!FirstInit() || Engine()->Install().DefaultGroupName.empty()) return;
  const TXInstall& package = Engine()->Install();
  ExistingFoldersList = SubFolderNames(SpecialFolder(kFolderPrograms));
  // The list has just been rebuilt, so any earlier selection index is dropped.
  // CreateShortcutChecked is left untouched.
  ExistingFoldersIndex = -1;
  CreateShortcutVisible = package.optShowCreateDesktopShortcut;
  StartMenuFolderEdit = Expand(package.DefaultGroupName);
  NotifyViewChanged(*this);
}

void TXInstallIconsFrm::SetStartMenuFolderEdit(std::string text) {
  StartMenuFolderEdit = std::move(text);
  NotifyViewChanged(*this);
}

void TXInstallIconsFrm::SetCreateShortcutChecked(bool checked) {
  CreateShortcutChecked = checked;
  NotifyViewChanged(*this);
}

void TXInstallIconsFrm::ExistingFoldersListClick(std::int32_t index) {
  // Any index outside 0..size-1 clears the selection and leaves the edit as typed. With 3 entries,
  // both 3 and -1 give -1.
  const bool valid = index >= 0 && index < static_cast<std::int32_t>(ExistingFoldersList.size());
  ExistingFoldersIndex = valid ? index : -1;
  if (valid) StartMenuFolderEdit = ExistingFoldersList[static_cast<std::size_t>(index)];
  NotifyViewChanged(*this);
}

void TXInstallIconsFrm::OnExistingFoldersListClick(IXNotification& notification) {
  // A notification without a TXListClickAspect is ignored.
  if (const auto* click = XAspectAs<TXListClickAspect>(notification)) ExistingFoldersListClick(click->Index);
}

void TXInstallIconsFrm::ProcessUpdatePageDataNotification(IXNotification& notification) {
  TXCustomInstallFrame::ProcessUpdatePageDataNotification(notification);
  TXInstallState& state = InstallState();
  // The folder is stored exactly as typed, with no macro expansion or existence check. The tick is
  // stored even when the box is hidden.
  state.GroupName = StartMenuFolderEdit;
  state.CreateDesktopShortcut = CreateShortcutChecked;
}

}  // namespace kestrom
