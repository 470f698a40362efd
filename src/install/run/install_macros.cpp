// The install expander and the uninstall log folder.
#include "install/run/install_macros.h"

#include <mutex>

#include "install/model/install.h"
#include "install/model/install_state.h"
#include "platform/expander.h"
#include "platform/files.h"

namespace kestrom {

namespace {

// Only its address matters: it is the owner given with ExpandThrough at registration and at
// unregistration, so both calls name the same pair.
xInstallPath g_owner;
std::mutex g_registration_mutex;  // guards g_registered
bool g_registered = false;

// Adapts ExpandInstallMacros to the registry's callback form; the owner pointer is ignored.
std::string ExpandThrough(void*, const std::string& text) { return ExpandInstallMacros(text); }

}  // namespace

void InitializeInstallMacros() {
  std::lock_guard lock(g_registration_mutex);
  // Repeated initialisation returns here, so the expander is never registered twice.
  if (g_registered) return;
  RegisterExpander(&ExpandThrough, &g_owner);
  g_registered = true;
}

void FinalizeInstallMacros() {
  std::lock_guard lock(g_registration_mutex);
  if (!g_registered) return;
  UnregisterExpander(&ExpandThrough, &g_owner);
  g_registered = false;
}

std::string ExpandInstallMacros(const std::string& text) {
  const TXInstallState& state = InstallState();
  // Replacements run in sequence, so a macro inside an earlier value is expanded too:
  // InstallFolder "/opt/<group>" with GroupName "g" gives "/opt/g".
  std::string result = ReplaceMacro(text, "<install>", state.InstallFolder);
  result = ReplaceMacro(result, "<group>", state.GroupName);
  result = ReplaceMacro(result, "<old>", state.OldFolder);
  return ReplaceMacro(result, "<ui>", state.UninstallFolder);
}

std::string UninstallFolderFor(const TXInstall& package, bool all_users_run) {
  // The ternary binds after ||, so either condition selects "<pf>".
  const std::string base = all_users_run || package.optAdminRequired ? "<pf>" : "<wpf>";
  return WithTrailingDelimiter(Expand(base + "Uninstall Information/" + package.UIExt));
}

}  // namespace kestrom
