// SystemParametersInfo: requests recorded in the registry store.
#include "platform/system_parameters.h"

#include "core/object.h"
#include "platform/registry.h"

namespace kestrom {

// Action 20 is recorded under the sub-key "Software\Kestrom\SystemParameters\20".
bool SystemParametersInfo(std::uint32_t action, std::uint32_t ui_param, const std::string* data, std::uint32_t flags) {
  XOwned<TXRegistry> registry = XMakeOwned<TXRegistry>(KEY_ALL_ACCESS);
  registry->SetRootKey(HKEY_CURRENT_USER);
  try {
    if (!registry->OpenKey(std::string(kSystemParametersKey) + "\\" + std::to_string(action), true)) return false;
    // The casts keep the bits: a ui_param of 4294967295 is written as -1.
    registry->WriteInteger("uiParam", static_cast<std::int32_t>(ui_param));
    registry->WriteInteger("Flags", static_cast<std::int32_t>(flags));
    if (data != nullptr) {
      registry->WriteString("Data", *data);
    } else if (registry->ValueExists("Data")) {
      if (!registry->DeleteValue("Data")) return false;
    }
    return true;
  } catch (const ERegistryException&) {
    return false;
  }
}

}  // namespace kestrom
