// The install run's item selection rules and the default component selection.
#include "install/model/should_run.h"

#include "install/model/content_items.h"
#include "install/model/install.h"
#include "install/model/install_state.h"

namespace kestrom {

namespace {

// A pair of opposite conditions: the positive flag asks that the run condition holds, the negative one that
// it does not; the positive flag hides the negative one.
bool PairHolds(TXUIConditions item, TXUIConditions run, TXUICondition positive, TXUICondition negative) {
  if (item.Contains(positive)) return run.Contains(positive);
  if (item.Contains(negative)) return !run.Contains(positive);
  return true;
}

}  // namespace

bool ShouldRun(const TXUICustomItem& item) {
  const TXInstallState& state = InstallState();
  const TXUIConditions condition = item.Condition;
  const TXUIConditions run = state.RunConditions;
  if (condition.Empty()) return false;
  if (item.LgID() != 0 && item.LgID() != state.InstallLgID) return false;
  if (!state.SelectedComponents.test(item.Component)) return false;
  if (run.Contains(cdDemo)) return condition.Contains(cdDemo);
  if (condition.Contains(cdAlways)) return true;
  if (condition == TXUIConditions{cdDemo}) return false;
  return PairHolds(condition, run, cdReinstall, cdNotReinstall) && PairHolds(condition, run, cdOld, cdNotOld) &&
         PairHolds(condition, run, cdCardMode, cdNotCardMode) && PairHolds(condition, run, cdAllUsers, cdSingleUser);
}

void SelectDefaultComponents(const TXInstall& package) {
  TXInstallState& state = InstallState();
  state.SelectedComponents.reset();
  state.SelectedComponents.set(0);
  for (const TXUICustomItem* item : package.ComponentItems()) {
    const auto* component = dynamic_cast<const TXUIComponentItem*>(item);
    if (component == nullptr) continue;
    if (component->LgID() == 0 || component->LgID() == state.InstallLgID) state.SelectedComponents.set(component->Idx);
  }
}

}  // namespace kestrom
