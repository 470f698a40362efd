// TXInstallFolderFrm: the proposed folder and text, the tree's selection and the stored install folder.
#include "wizard/views/folder_frame.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "install/model/install.h"
#include "install/model/install_state.h"
#include "lang/lg.h"
#include "lang/word_format.h"
#include "lang/word_ids.h"
#include "platform/expander.h"
#include "platform/files.h"
#include "wizard/install_wizard_engine.h"

namespace kestrom {

namespace {

constexpr std::string_view kDestFolderTreeChange = "DestFolderTreeChange";

// The folder an update or add-on package proposes when no installation was found: the file system's root
// (where a drive's root is proposed on systems with drive letters).
constexpr const char* kUpdateFallbackFolder = "/";

// `word` formatted with the one text `argument`, or the word as it stands when it does not format.
std::string FormatWordOrPlain(std::uint32_t word, const std::string& argument) {
  const std::string format = LgText(word);
  const std::array<std::string, 1> arguments = {argument};
  return FormatWord(format, arguments).value_or(format);
}

// The folder above `path` for the tree search: a trailing "/" removed, then the text up to and including the
// last "/"; empty when there is none. Always shorter than `path`.
std::string ParentForSearch(std::string path) {
  if (!path.empty() && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

TXInstallFolderFrm::TXInstallFolderFrm(TXInstallWizardEngine* engine) : TXCustomInstallFrame(engine) {
  PublishHandlers({kProcessInitPageDataNotification, kProcessUpdatePageDataNotification, kDestFolderTreeChange});
}

std::optional<XHandler> TXInstallFolderFrm::PublishedHandler(std::string_view name) {
  if (name == kDestFolderTreeChange) return XHandler::Of<&TXInstallFolderFrm::OnDestFolderTreeChange>(this);
  return TXCustomInstallFrame::PublishedHandler(name);
}

void TXInstallFolderFrm::LanguageChanged() {
  TXCustomInstallFrame::LanguageChanged();
  MainTitle = LgText(kWordFolderPageTitle);
  NotifyViewChanged(*this);
}

bool TXInstallFolderFrm::IsUpdatePackage() const {
  const TXInstall& package = Engine()->Install();
  return package.optAppUpdate || package.optAppAddOn;
}

void TXInstallFolderFrm::ProcessInitPageDataNotification(IXNotification& notification) {
  TXCustomInstallFrame::ProcessInitPageDataNotification(notification);
  if (!FirstInit() || Engine()->Install().DefaultFolderName.empty()) return;
  tree_change_attached_ = false;
  const TXInstall& package = Engine()->Install();
  const std::string& reinstall_folder = InstallState().ReinstallFolder;
  if (IsUpdatePackage()) {
    DestFolderEdit = !reinstall_folder.empty() ? reinstall_folder : std::string(kUpdateFallbackFolder);
  } else {
    DestFolderEdit = !reinstall_folder.empty() ? reinstall_folder : Expand(package.DefaultFolderName);
  }
  if (!IsUpdatePackage()) {
    FolderAppLabel = FormatWordOrPlain(kWordFolderPageText, Engine()->ServerTitle);
  } else if (!reinstall_folder.empty()) {
    FolderAppLabel = FormatWordOrPlain(kWordFolderPageReinstallText, package.UpdateTitle);
  } else {
    FolderAppLabel = FormatWordOrPlain(kWordFolderPageUpdateText, package.UpdateTitle);
  }
  NotifyViewChanged(*this);
}

void TXInstallFolderFrm::Shown() {
  TXCustomInstallFrame::Shown();
  if (!tree_change_attached_ && !DestFolderEdit.empty()) SelectTreePathFromEdit();
  tree_change_attached_ = true;
  NotifyViewChanged(*this);
}

void TXInstallFolderFrm::SelectTreePathFromEdit() {
  for (std::string path = DestFolderEdit; !path.empty(); path = ParentForSearch(path)) {
    std::error_code error;
    const bool exists = std::filesystem::is_directory(path, error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
      return;  // an unreadable path ends the search
    }
    if (exists) {
      TreeSelectedPath = path;
      return;
    }
  }
}

void TXInstallFolderFrm::SetDestFolderEdit(std::string text) {
  DestFolderEdit = std::move(text);
  NotifyViewChanged(*this);
}

void TXInstallFolderFrm::DestFolderTreeChange(const std::string& path) {
  TreeSelectedPath = path;
  if (tree_change_attached_ && Engine() != nullptr) {
    DestFolderEdit = path;
    if (!IsUpdatePackage()) {
      if (DestFolderEdit.empty() || DestFolderEdit.back() != '/') DestFolderEdit += '/';
      DestFolderEdit += Engine()->Install().DefaultFolderExt;
    }
  }
  NotifyViewChanged(*this);
}

void TXInstallFolderFrm::OnDestFolderTreeChange(IXNotification& notification) {
  if (const auto* change = XAspectAs<TXShellTreeChangeAspect>(notification)) DestFolderTreeChange(change->Path);
}

void TXInstallFolderFrm::ProcessUpdatePageDataNotification(IXNotification& notification) {
  TXCustomInstallFrame::ProcessUpdatePageDataNotification(notification);
  InstallState().InstallFolder = WithTrailingDelimiter(DestFolderEdit);
}

}  // namespace kestrom
