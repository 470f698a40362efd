// The package and log root: owned parts, copying with cloned items, resetting and the main application.
#include "install/model/custom_ui.h"

namespace kestrom {

void TXCustomUI::DescribeProperties(XPropertyBuilder<TXCustomUI>& p) {
  p.Object("Design", &TXCustomUI::design_);
  p.Object("AppItems", [](TXCustomUI& self) { return &self.app_items_; });
  p.Boolean("optAdminRequired", &TXCustomUI::optAdminRequired).WithDefault(0);
  p.Boolean("optSilent", &TXCustomUI::optSilent).WithDefault(0);
  p.Boolean("optRestart", &TXCustomUI::optRestart).WithDefault(0);
}

TXUIAppItem* TXCustomUI::MainAppItem() {
  // Calling this on an empty collection adds a default item, so this getter can change the
  // package. Afterwards Count() is at least 1.
  if (app_items_.Count() == 0) app_items_.Add();
  return app_items_[0];
}

void TXCustomUI::InitDefaults() {
  TXLocalizedPersistent::InitDefaults();
  // design_ is created only here. AssignFrom and DoClear dereference it, so both rely on
  // InitDefaults having run first.
  design_ = XMakeOwned<TXUIDesignObject>();
}

bool TXCustomUI::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXCustomUI*>(source); from != nullptr && from != this) {
    optAdminRequired = from->optAdminRequired;
    optSilent = from->optSilent;
    optRestart = from->optRestart;
    design_->Assign(from->design_.get());
    app_items_.Assign(&from->app_items_);
    // The clones go into a separate owning list before items_ is cleared. If a clone fails, items_
    // is untouched and the owning temporary frees the clones already made.
    TXUIObjectList clones;
    for (TXUICustomItem* item : from->items_) clones.Add(item->Clone().release());
    items_.Clear();
    while (clones.Count() > 0) items_.Add(clones.Extract(0));
  }
  return TXLocalizedPersistent::AssignFrom(source);
}

void TXCustomUI::DoClear() {
  TXLocalizedPersistent::DoClear();
  optAdminRequired = false;
  optSilent = false;
  optRestart = false;
  design_->Clear();
  app_items_.ClearItems();
  // items_ owns its items, so clearing it frees every item.
  items_.Clear();
}

}  // namespace kestrom
