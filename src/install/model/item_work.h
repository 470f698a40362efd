// The work table: what each install item class does when performed, registered by the install execution.
#pragma once

#include "core/class_info.h"
#include "core/object.h"

namespace kestrom {

class TXUICustomItem;

// Performs `item` (already expanded) and answers its success; on success with SaveUndo it may set `undo_item`
// (usually through TXUICustomItem::CompleteExecute). Runs on the thread that called Execute.
using XItemWork = bool (*)(TXUICustomItem& item, XOwned<TXUICustomItem>& undo_item);

// The model only describes items; the install execution registers, once at start-up, the work of each class.
// TXUICustomItem::Execute performs the work registered for the item's own class or its nearest ancestor, and
// succeeds without doing anything when there is none (the text, component and search items).
//
// Thread-safety: registration and lookup are guarded by one lock; registering again replaces the work.
void RegisterItemWork(const XClassInfo* item_class, XItemWork work);
// The work for `item_class` or its nearest registered ancestor; null when none.
XItemWork FindItemWork(const XClassInfo* item_class);

}  // namespace kestrom
