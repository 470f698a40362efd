// The wizard engine: creation, the restarted copy's switches, runs, package loading and the finish actions.
#include "wizard/install_wizard_engine.h"

#include <chrono>
#include <exception>
#include <thread>

#include "core/event_log.h"
#include "install/model/app_item.h"
#include "install/model/install_filer.h"
#include "install/model/install_state.h"
#include "install/model/should_run.h"
#include "install/model/versions.h"
#include "net/tagged_text.h"
#include "persistence/filer.h"
#include "platform/expander.h"
#include "platform/files.h"
#include "platform/own_executable.h"
#include "platform/shell.h"
#include "wizard/install_engine_aspects.h"

namespace kestrom {

namespace {

constexpr std::uint32_t kEnglishLgID = 9;
constexpr std::uint32_t kCroatianLgID = 1050;

// The restarted copy waits this long before deleting the old executable, which the ending old process may
// still hold.
constexpr std::chrono::milliseconds kOldExecutableDeleteDelay{100};

// `text` as a decimal number of at most 32 bits; `fallback` for anything else (empty, a sign, other
// characters, too large).
std::uint32_t DecimalOr(std::string_view text, std::uint32_t fallback) {
  if (text.empty()) return fallback;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return fallback;
  }
  return static_cast<std::uint32_t>(value);
}

// A package's default folder as the install folder: macros expanded, ending with "/". An empty name stays
// empty: it must never turn into the file system's root.
std::string DefaultInstallFolder(const TXInstall& package) {
  return WithTrailingDelimiter(Expand(package.DefaultFolderName));
}

// The text after the last "/" of `path`.
std::string_view FileNamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The text between the first "<name>" of `text` and the next "</name>" after it; empty when either is missing.
std::string_view TaggedPart(std::string_view text, std::string_view name) {
  const std::string name_text(name);
  return FirstElement(text, "<" + name_text + ">", "</" + name_text + ">");
}

// `text` with every "#13#10" (the server's line-break marker) made a line break.
std::string WithLineBreaks(std::string_view text) {
  static constexpr std::string_view kMarker = "#13#10";
  std::string result;
  std::size_t start = 0;
  for (std::size_t found = text.find(kMarker); found != std::string_view::npos; found = text.find(kMarker, start)) {
    result.append(text.substr(start, found - start));
    result += '\n';
    start = found + kMarker.size();
  }
  result.append(text.substr(start));
  return result;
}

// Reads a package from `stream` (at its current position) into `package` with the install filer; false when
// it cannot be read, also when reading raised.
bool ReadPackage(XStream& stream, TXInstall& package) {
  try {
    return LoadObjectFromStream(stream, &NewFiler<TXInstallFiler>, &package);
  } catch (const std::exception&) {
    return false;
  }
}

// LoadPackage that never raises.
bool LoadPackageLeavingData(std::shared_ptr<XStream> stream, TXInstall& package) {
  try {
    return LoadPackage(std::move(stream), package);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TXInstallWizardEngine::~TXInstallWizardEngine() {
  // The view gear goes first: its page states and views may still read the engine while they are freed.
  ViewGear.reset();
  Images = nullptr;
  SelectedTitles.clear();
  install_.reset();
  Params.Clear();
}

void TXInstallWizardEngine::Initialize() {
  TXEngine::Initialize();
  // Params parsed the process's command line when it was constructed.
  SelectedTitles.clear();
  install_ = XMakeOwned<TXInstall>();
  ExecutablePath = OwnExecutablePath();
  Typical = true;
  CanCancel = true;
}

void TXInstallWizardEngine::SetLgID(std::uint32_t lg_id) { InstallState().InstallLgID = lg_id; }

bool TXInstallWizardEngine::IsRestartedCopy() const { return Params.HasSwitch("mode") && Params.HasSwitch("lg"); }

void TXInstallWizardEngine::ReadCommandLine() {
  if (!IsRestartedCopy()) return;
  Typical = Params.SwitchValue("mode") == "t";
  InstallState().InstallLgID = DecimalOr(Params.SwitchValue("lg"), kEnglishLgID);
  if (!Params.HasSwitch("d")) return;
  std::this_thread::sleep_for(kOldExecutableDeleteDelay);
  const std::string old_executable = TNxParams::Dequote(Params.SwitchValue("d"));
  if (old_executable.empty()) return;
  // A failure is ignored: the backup only takes room.
  const bool deleted = DeleteFileClearingAttributes(old_executable);
  LogInfo("update",
          std::string(deleted ? "the previous setup program was deleted: \"" : "the previous setup program stays: \"") +
              old_executable + "\"");
}

void TXInstallWizardEngine::Reset() {
  install_ = XMakeOwned<TXInstall>();
  SelectedTitles.clear();
  ResetInstallState();
  CanCancel = true;
  ServerSubtitle.clear();
  ServerTitle.clear();
  Link.clear();
  VersionInstalled = false;
  RunApplication = false;
  Finished = false;
  Notify(XMakeNotification<TXInstallInitAspect>(this));
}

bool TXInstallWizardEngine::LoadInstall(std::shared_ptr<XStream> stream) {
  install_ = XMakeOwned<TXInstall>();
  if (!LoadPackageLeavingData(std::move(stream), *install_)) return false;
  TXInstallState& state = InstallState();
  state.InstallFolder = !state.ReinstallFolder.empty() ? state.ReinstallFolder : DefaultInstallFolder(*install_);
  if (HasDefaultGroup()) {
    state.GroupName = install_->DefaultGroupName;
    state.CreateDesktopShortcut = install_->optShowCreateDesktopShortcut;
  }
  install_->BuildSectionLists();
  SelectDefaultComponents();
  return true;
}

bool TXInstallWizardEngine::AppendInstall(std::shared_ptr<XStream> stream) {
  try {
    XOwned<TXInstall> further = XMakeOwned<TXInstall>();
    if (!LoadPackageLeavingData(std::move(stream), *further)) return false;
    // Taken out of the further package first, so that each item has exactly one owner at every moment.
    TXUIObjectList& items = further->Items();
    std::vector<XOwned<TXUICustomItem>> moved;
    moved.reserve(static_cast<std::size_t>(items.Count()));
    while (items.Count() > 0) moved.emplace_back(items.Extract(items.Count() - 1));
    further.reset();
    for (auto item = moved.rbegin(); item != moved.rend(); ++item) {
      install_->Items().Add(item->get());
      static_cast<void>(item->release());  // the list owns the item now
    }
    install_->BuildSectionLists();
    SelectDefaultComponents();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TXInstallWizardEngine::IsVersionInstalled(XStream* stream, std::string_view version) {
  if (stream == nullptr) return false;
  try {
    XOwned<TXInstall> package = XMakeOwned<TXInstall>();
    stream->SetPosition(0);
    if (!ReadPackage(*stream, *package)) return false;
    TXInstallState& state = InstallState();
    state.InstallFolder = DefaultInstallFolder(*package);
    state.GroupName = package->DefaultGroupName;
    state.SelectedComponents = TXComponentSet{1};
    state.ReinstallFolder.clear();
    package->BuildSectionLists();
    package->SearchOldVersions();
    if (state.ReinstallFolder.empty() || package->AppItems().Count() == 0) return false;

    const TNxVersion offered = ParseVersion(version);
    const std::string launch = Expand(package->AppItems()[0]->Launch);
    const std::string_view file_name = FileNamePart(launch);
    if (file_name.empty()) return false;
    const TNxVersion installed = GetFileVersion(state.ReinstallFolder + std::string(file_name));
    return !IsEmptyVersion(installed) && installed == offered;
  } catch (const std::exception&) {
    return false;
  }
}

void TXInstallWizardEngine::SelectDefaultComponents() { kestrom::SelectDefaultComponents(*install_); }

bool TXInstallWizardEngine::HasComponentChoice() const {
  const std::int32_t applications = install_->AppItems().Count();
  return applications > 1 || (applications == 1 && install_->ComponentItems().Count() > 0);
}

bool TXInstallWizardEngine::HasDefaultFolder() const { return !install_->DefaultFolderName.empty(); }

bool TXInstallWizardEngine::HasDefaultGroup() const { return !install_->DefaultGroupName.empty(); }

std::string TXInstallWizardEngine::ExtractPlainValue(std::string_view name, std::string_view text) {
  return std::string(TaggedPart(text, name));
}

void TXInstallWizardEngine::ExtractLocalizedValue(std::string_view name, std::string_view text, std::string& value,
                                                  std::uint32_t lg_id) {
  const std::string whole = WithLineBreaks(TaggedPart(text, name));
  value.clear();
  if (lg_id == kCroatianLgID) value = TaggedPart(whole, "hr");
  if (value.empty()) value = TaggedPart(whole, "en");
  if (value.empty()) value = whole;
}

void TXInstallWizardEngine::RunFinishActions() {
  if (!Finished) return;
  if (!Link.empty()) ShellOpen(Link);
  if (!RunApplication || install_->AppItems().Count() == 0) return;
  const TXUIAppItem& application = *install_->AppItems()[0];
  if (application.Launch.empty()) return;
  // The platform's shell takes the file as one path, blanks and all: it needs no quotes around it.
  ShellExecute(application.LaunchOperation, application.Launch, std::string(), application.LaunchParams);
}

}  // namespace kestrom
