// Item selection for the install run (ShouldRun) and the default component selection.
#pragma once

namespace kestrom {

class TXInstall;
class TXUICustomItem;

// Whether the install run performs `item`, under the install state's InstallLgID, SelectedComponents and
// RunConditions. The first rule that decides wins:
//   1. Condition [] never runs.
//   2. LgID not 0 and not InstallLgID: does not run.
//   3. Component not in SelectedComponents: does not run.
//   4. RunConditions contains cdDemo: runs exactly when Condition contains cdDemo.
//   5. Condition contains cdAlways: runs.
//   6. Condition exactly [cdDemo]: does not run.
//   7. Runs when every pair holds: cdReinstall/cdNotReinstall, cdOld/cdNotOld, cdCardMode/cdNotCardMode,
//      cdAllUsers/cdSingleUser. A pair holds when its positive flag is in Condition and in RunConditions, or,
//      with the positive flag absent, its negative flag is in Condition and not in RunConditions, or neither
//      flag is in Condition.
bool ShouldRun(const TXUICustomItem& item);

// SelectedComponents := {0} plus the Idx of every component item in the package's ComponentItems whose LgID
// is 0 or InstallLgID. The section lists must be built (TXInstall::BuildSectionLists).
void SelectDefaultComponents(const TXInstall& package);

}  // namespace kestrom
