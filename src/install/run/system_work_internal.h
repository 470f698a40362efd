// Shared by the work of the group, shortcut, registry, profile, execute, system and message items.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "install/model/custom_item.h"
#include "install/model/enums.h"
#include "install/model/item_work.h"
#include "platform/registry.h"

namespace kestrom::internal {

// Register the work of one family; RegisterSystemItemWork calls each once.
void RegisterShortcutItemWork();  // TXUIGroupItem, TXUIDelGroupItem, TXUIIconItem, TXUIDelIconItem
void RegisterRegistryItemWork();  // TXUIRegKeyItem, TXUIDelRegKeyItem, TXUIRegValItem, TXUIDelRegValItem
void RegisterProfileItemWork();   // TXUISysProfilesItem, TXUIXIniItem, TXUIDelXIniItem
void RegisterProcessItemWork();   // TXUIExecuteItem, TXUISysParametersItem
void RegisterMessageItemWork();   // TXUIMessageItem

// Registers `Work` for the class `Item` (and the descendants that have no work of their own). The work table
// only hands an item to the work of its own class or an ancestor, so the downcast is sound.
template <class Item, bool (*Work)(Item&, XOwned<TXUICustomItem>&)>
void RegisterWorkFor() {
  RegisterItemWork(Item::StaticClass(), [](TXUICustomItem& item, XOwned<TXUICustomItem>& undo_item) {
    return Work(static_cast<Item&>(item), undo_item);
  });
}

// A registry with full access rooted at `root_id`, in the store file `store_path` (empty: the default store).
XOwned<TXRegistry> RegistryAt(HKEY root_id, const std::string& store_path = {});

// A registry value item's Value converted for writing: a Boolean (optrBoolean), a text (optrString), a 32-bit
// integer (optrInteger) or a double (optrFloat, and the date-time values optrDate, optrTime and optrDateTime:
// days since 1899-12-30, the fraction being the time of day).
using XRegItemValue = std::variant<bool, std::string, std::int32_t, double>;

// Converts `text` as a value of `type`; never fails (malformed text gives the type's zero):
//   optrBoolean   empty: false; first character "T"/"t": true, "F"/"f": false; otherwise whether the text is
//                 a non-zero integer (so "yes" is false and "2" true)
//   optrString    the text as it stands
//   optrFloat     "[sign]digits.digits", "." the only separator; a missing or malformed part is 0
//   optrInteger   a 32-bit decimal integer ("[blanks][sign]digits"), 0 when the text is not one
//   optrDate      the same integer, as a day count
//   optrTime      digits only: 0 followed by "." and the digits ("5" is noon, "25" is 06:00); any other text
//                 is read as optrFloat reads it
//   optrDateTime  as optrFloat (days and day fraction)
XRegItemValue ConvertRegItemValue(const std::string& text, TXUIRegValues type);

// The lines of a profile section item's Value: split at CR LF, LF, CR and NUL (the system's section format
// separates its lines with NUL), empty lines left out. Literal texts such as "#0" are kept as they are.
std::vector<std::string> ProfileSectionLines(std::string_view content);

}  // namespace kestrom::internal
