// TXVoSystem: the Linux values of the system macros, its expander, and the shell verb names.
#include "platform/vo_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/expander.h"
#include "platform/files.h"
#include "platform/temporary_files.h"
#include "platform/text_internal.h"

#ifndef KESTROM_MULTIARCH
// An empty triplet makes SystemFolderPath skip the multiarch folder and return "/usr/lib/".
#define KESTROM_MULTIARCH ""
#endif

namespace kestrom {

namespace {

namespace text = platform_internal;

// Only the first instance to finish AfterCreate is stored here, and only that instance clears it
// again in its destructor.
std::atomic<TXVoSystem*> g_system_instance{nullptr};

// The order must match the indices AfterCreate writes and the header's accessors read: index 0 is
// "<win>", 3 is "<pf>", 12 is "<user>".
constexpr std::array<std::string_view, 13> kMacroNames = {"<win>",        "<sys>",  "<tmp>",     "<pf>",    "<wpf>",
                                                          "<home>",       "<desk>", "<appdata>", "<mydoc>", "<mymusic>",
                                                          "<mypictures>", "<com>",  "<user>"};

bool IsFolder(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// With a triplet such as "x86_64-linux-gnu", this returns "/usr/lib/x86_64-linux-gnu/" when that
// folder exists, otherwise "/usr/lib/".
std::string SystemFolderPath() {
  const std::string triplet = KESTROM_MULTIARCH;
  if (!triplet.empty()) {
    std::string path = "/usr/lib/" + triplet + "/";
    if (IsFolder(path)) return path;
  }
  return "/usr/lib/";
}

}  // namespace

TXVoSystem::TXVoSystem(XFolderScope scope) : scope_(scope) {
  macros_.reserve(kMacroNames.size());
  // Every value starts empty until AfterCreate fills it, so the table always has its 13 entries
  // and the accessors' indices stay valid even before then.
  for (const std::string_view name : kMacroNames) macros_.push_back({name, std::string()});
}

TXVoSystem::~TXVoSystem() {
  // AfterCreate may never have run, so the expander is removed only if it was registered.
  if (registered_) UnregisterExpander(&TXVoSystem::ExpandThunk, this);
  TXVoSystem* expected = this;
  // The exchange clears the global only while it still points here; a later instance that never
  // became Instance() leaves the first one in place.
  g_system_instance.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

TXVoSystem* TXVoSystem::Instance() { return g_system_instance.load(std::memory_order_acquire); }

void TXVoSystem::AfterCreate() {
  TXInitializableObject::AfterCreate();
  // kUser always gives false, kAllUsers always gives true, and only kProcess asks IsAllUsersRun.
  // The scope handed to SpecialFolder is therefore never kProcess.
  all_users_ = scope_ == XFolderScope::kAllUsers || (scope_ == XFolderScope::kProcess && IsAllUsersRun());
  const XFolderScope scope = all_users_ ? XFolderScope::kAllUsers : XFolderScope::kUser;

  std::string win;
  if (all_users_) {
    win = "/etc/opt/kestrom/";
  } else if (const std::string config = XdgConfigHome(); !config.empty()) {
    win = config + "kestrom/";
  }
  // "<mydoc>" is fetched first because "<home>", "<appdata>", "<mymusic>" and "<mypictures>" fall
  // back to it.
  const std::string mydoc = SpecialFolder(kFolderPersonal, scope);
  std::string pf = SpecialFolder(kFolderProgramFiles, scope);
  if (pf.empty()) pf = "/opt/";
  std::string home = UserHomeFolder();
  if (home.empty()) home = mydoc;
  std::string appdata = XdgConfigHome();
  if (appdata.empty()) appdata = mydoc;
  std::string music = SpecialFolder(kFolderMyMusic, scope);
  if (music.empty()) music = mydoc + "My Music/";
  std::string pictures = SpecialFolder(kFolderMyPictures, scope);
  if (pictures.empty()) pictures = mydoc + "My Pictures/";

  macros_[0].Value = win;
  macros_[1].Value = SystemFolderPath();
  macros_[2].Value = TemporaryFolder();
  macros_[3].Value = pf;
  macros_[4].Value = home + "Programs/";
  macros_[5].Value = home;
  macros_[6].Value = SpecialFolder(kFolderDesktop, scope);
  macros_[7].Value = appdata;
  macros_[8].Value = mydoc;
  macros_[9].Value = music;
  macros_[10].Value = pictures;
  macros_[11].Value = kestrom::ComputerName();
  macros_[12].Value = kestrom::UserName();

  // Every value is set before the expander is registered and before the release exchange below
  // publishes this object. A thread that loads Instance() with acquire therefore sees only
  // complete values.
  RegisterExpander(&TXVoSystem::ExpandThunk, this);
  registered_ = true;
  TXVoSystem* expected = nullptr;
  g_system_instance.compare_exchange_strong(expected, this, std::memory_order_acq_rel);
}

std::string TXVoSystem::MacroValue(std::string_view macro) const {
  for (const XSystemMacro& entry : macros_) {
    if (entry.Name == macro) return entry.Value;
  }
  return {};
}

std::string TXVoSystem::ExpandMacros(std::string_view input) const {
  std::string result(input);
  // Text without '<' cannot hold a macro, so it is returned without walking the table.
  if (result.find('<') == std::string::npos) return result;
  // Each replacement runs on the output of the one before, so a value inserted by an earlier entry
  // is seen by later entries.
  for (const XSystemMacro& entry : macros_) result = ReplaceMacro(result, entry.Name, entry.Value);
  return result;
}

std::string_view TXVoSystem::ShellVerb(int index) {
  // For example, 3 gives "explore", while -1 or 4 give an empty view.
  if (index < 0 || index >= static_cast<int>(kShellVerbs.size())) return {};
  return kShellVerbs[static_cast<std::size_t>(index)];
}

std::string TXVoSystem::ExpandThunk(void* owner, const std::string& input) {
  // `owner` is the `this` passed to RegisterExpander in AfterCreate.
  return static_cast<const TXVoSystem*>(owner)->ExpandMacros(input);
}

}  // namespace kestrom
