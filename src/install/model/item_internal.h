// Helpers shared by the install item classes; used only inside src/install/model.
#pragma once

#include <string>

#include "install/model/custom_item.h"
#include "platform/expander.h"

namespace kestrom::internal {

// Replaces the path macros in `field`, in place.
inline void ExpandField(std::string& field) { field = Expand(field); }

// Appends `item` to the owner's Items (which then owns it); nothing when `owner` is null.
void AppendToOwner(TXCustomUI* owner, TXUICustomItem* item);

// The common part of the program-side constructors: a new item of class E with `error_options` and
// `section`, or, when `fields` is given, the section, language, component, undo flag and condition from there;
// appended to `owner` when one is given. The caller fills in the class's own fields; while it does, the item
// is owned by `owner`, or by the caller when there is none.
template <class E>
E* NewProgramItem(TXCustomUI* owner, TXUIErrorOptions error_options, TXUISection section,
                  const TXUIItemFields* fields) {
  XOwned<E> item = XMakeOwned<E>();
  item->ErrorOptions = error_options;
  item->Section = section;
  if (fields != nullptr) {
    item->Section = fields->Section;
    item->SetLgID(fields->LgID);
    item->Component = fields->Component;
    item->IsUndo = fields->IsUndo;
    item->Condition = fields->Condition;
  }
  E* made = item.release();
  AppendToOwner(owner, made);
  return made;
}

}  // namespace kestrom::internal
