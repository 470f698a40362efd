// The process-wide install state and its reset.
#include "install/model/install_state.h"

namespace kestrom {

TXInstallState& InstallState() {
  static TXInstallState* const state = new TXInstallState;  // lives for the whole program
  return *state;
}

void ResetInstallState() {
  TXInstallState& state = InstallState();
  const std::uint32_t lg_id = state.InstallLgID;
  state = TXInstallState{};
  state.InstallLgID = lg_id;
}

HKEY EffectiveRootID(HKEY root_id) {
  if (root_id == HKEY_LOCAL_MACHINE && !InstallState().Elevated) return HKEY_CURRENT_USER;
  return root_id;
}

}  // namespace kestrom
