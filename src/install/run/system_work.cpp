// RegisterSystemItemWork: the work of the group, shortcut, registry, profile, execute, system and message items.
#include "install/run/item_work_internal.h"
#include "install/run/system_work_internal.h"

namespace kestrom::internal {

void RegisterSystemItemWork() {
  RegisterShortcutItemWork();
  RegisterRegistryItemWork();
  RegisterProfileItemWork();
  RegisterProcessItemWork();
  RegisterMessageItemWork();
}

}  // namespace kestrom::internal
