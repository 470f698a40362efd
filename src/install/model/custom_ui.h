// TXCustomUI, the common root of install packages and uninstall logs, with TXUndo and the item lists.
#pragma once

#include "core/containers.h"
#include "core/persistent.h"
#include "install/model/app_item.h"
#include "install/model/custom_item.h"
#include "install/model/design_object.h"

namespace kestrom {

// An ordered list of install items; owns them unless made with `owns_objects` false (the section lists).
// Reverse (inherited) reverses the order without freeing anything.
class TXUIObjectList : public TXObjectList<TXUICustomItem> {
 public:
  explicit TXUIObjectList(bool owns_objects = true) : TXObjectList<TXUICustomItem>(owns_objects) {}
};

// The root shared by an install package (TXInstall) and an uninstall log (TXUndo): the window design, the
// applications, three options and the ordered, owned item list (not published: the filers store it beside
// the object). Published, after Name and LgID: Design, AppItems, optAdminRequired, optSilent, optRestart.
//
// Thread-safety: one thread at a time (the main thread, or a worker while it owns the package).
class TXCustomUI : public TXLocalizedPersistent {
 public:
  KX_CLASS(TXCustomUI, TXLocalizedPersistent)

  TXCustomUI() = default;

  static void DescribeProperties(XPropertyBuilder<TXCustomUI>& p);

  bool optAdminRequired = false;  // installs for all users: the logs go under the all-users program folder
  bool optSilent = false;         // carried only
  bool optRestart = false;        // copied into each uninstall log

  TXUIDesignObject& Design() { return *design_; }
  const TXUIDesignObject& Design() const { return *design_; }
  TXUIAppCollection& AppItems() { return app_items_; }
  const TXUIAppCollection& AppItems() const { return app_items_; }
  // The items in execution order.
  TXUIObjectList& Items() { return items_; }
  const TXUIObjectList& Items() const { return items_; }

  // The first application item; one is added first when there is none.
  TXUIAppItem* MainAppItem();

 protected:
  void InitDefaults() override;
  // From another TXCustomUI: copies the options, assigns Design and AppItems, and replaces the items by
  // clones of the source's items (Name and LgID through the base).
  bool AssignFrom(Persistent* source) override;
  // Options false, Design reset, no applications, every item freed.
  void DoClear() override;

 private:
  XOwned<TXUIDesignObject> design_;
  TXUIAppCollection app_items_;
  TXUIObjectList items_;
};

// The uninstall log of one application: its MainAppItem and the undo entries, in the order the install made
// them.
class TXUndo : public TXCustomUI {
 public:
  KX_CLASS(TXUndo, TXCustomUI)

  TXUndo() = default;
};

// The uninstall logs of a run, in the order of their applications; owns them.
class TXUndoList : public TXObjectList<TXUndo> {
 public:
  TXUndoList() : TXObjectList<TXUndo>(true) {}
};

}  // namespace kestrom
