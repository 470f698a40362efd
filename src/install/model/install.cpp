// The install package: published properties, copying, resetting, section lists and text lookup.
#include "install/model/install.h"

#include "install/model/content_items.h"
#include "install/model/file_items.h"
#include "install/model/install_state.h"

namespace kestrom {

void TXInstall::DescribeProperties(XPropertyBuilder<TXInstall>& p) {
  // LgIDs is published as a list of lines through a getter and a setter rather than as a field
  // pointer.
  p.Strings(
      "LgIDs", [](const TXInstall& self) { return self.LgIDs.Lines(); },
      [](TXInstall& self, const std::vector<std::string>& lines) { self.LgIDs.SetLines(lines); });
  p.String("Title", &TXInstall::Title);
  p.String("UpdateTitle", &TXInstall::UpdateTitle);
  p.String("DefaultFolderName", &TXInstall::DefaultFolderName);
  p.String("DefaultGroupName", &TXInstall::DefaultGroupName);
  p.String("DefaultFolderExt", &TXInstall::DefaultFolderExt);
  p.String("UIExt", &TXInstall::UIExt);
  p.Boolean("optShowApps", &TXInstall::optShowApps).WithDefault(0);
  p.Boolean("optAppDemo", &TXInstall::optAppDemo).WithDefault(0);
  p.Boolean("optAppUpdate", &TXInstall::optAppUpdate).WithDefault(0);
  p.Boolean("optAppAddOn", &TXInstall::optAppAddOn).WithDefault(0);
  // The default 1 matches the true that DoClear sets, so a reset package writes no value for it.
  p.Boolean("optShowCreateDesktopShortcut", &TXInstall::optShowCreateDesktopShortcut).WithDefault(1);
}

void TXInstall::BuildSectionLists() {
  // The lists are emptied first, so calling this again does not add every item twice.
  ClearSectionLists();
  for (TXUICustomItem* item : Items()) {
    switch (item->Section) {
      case isText: text_items_.Add(item); break;
      case isComponent: component_items_.Add(item); break;
      case isSearch: search_items_.Add(item); break;
      case isUpgrade: upgrade_items_.Add(item); break;
      // Every other section, isNone and isTemp included, becomes an action item.
      default: action_items_.Add(item); break;
    }
  }
  // This second pass runs after all items are sorted, because FindText reads text_items_; a text
  // item placed after its text file item in Items is still found.
  for (TXUICustomItem* item : action_items_) {
    if (auto* text_file = dynamic_cast<TXUITextFileItem*>(item)) {
      text_file->Content = FindText(text_file->LgID(), text_file->TextName);
    }
  }
}

std::string TXInstall::FindText(std::uint32_t lg_id, std::string_view name) const {
  const std::uint32_t install_lg_id = InstallState().InstallLgID;
  for (const TXUICustomItem* item : text_items_) {
    const auto* text = dynamic_cast<const TXUITextItem*>(item);
    if (text == nullptr || text->TextName != name) continue;
    const std::uint32_t text_lg_id = text->LgID();
    // The first match in list order wins. Example: lg_id 0 with InstallLgID 9 accepts texts with
    // LgID 9 or 0 and skips LgID 7; a text with LgID 0 listed earlier shadows a later
    // exact-language one.
    if (text_lg_id == lg_id || text_lg_id == 0 || (lg_id == 0 && text_lg_id == install_lg_id)) return text->Text;
  }
  return {};
}

bool TXInstall::AssignFrom(Persistent* source) {
  auto* from = dynamic_cast<TXInstall*>(source);
  // A self-assignment returns at once, before the section lists are cleared.
  if (from == this) return true;
  ClearSectionLists();  // the base replaces the items they point to
  if (from != nullptr) {
    LgIDs = from->LgIDs;
    Title = from->Title;
    UpdateTitle = from->UpdateTitle;
    DefaultFolderName = from->DefaultFolderName;
    DefaultGroupName = from->DefaultGroupName;
    DefaultFolderExt = from->DefaultFolderExt;
    UIExt = from->UIExt;
    optShowApps = from->optShowApps;
    optAppDemo = from->optAppDemo;
    optAppUpdate = from->optAppUpdate;
    optAppAddOn = from->optAppAddOn;
    optShowCreateDesktopShortcut = from->optShowCreateDesktopShortcut;
  }
  // The base copy runs for any source, but the lists are rebuilt only from a package; after any
  // other source they stay empty.
  const bool handled = TXCustomUI::AssignFrom(source);
  if (from != nullptr) BuildSectionLists();
  return handled;
}

void TXInstall::DoClear() {
  // The lists are emptied before TXCustomUI resets Items, so they never point at items that the
  // reset removes.
  ClearSectionLists();
  TXCustomUI::DoClear();
  LgIDs.Clear();
  Title.clear();
  UpdateTitle.clear();
  DefaultFolderName.clear();
  DefaultGroupName.clear();
  DefaultFolderExt.clear();
  UIExt.clear();
  optShowApps = false;
  optAppDemo = false;
  optAppUpdate = false;
  optAppAddOn = false;
  optShowCreateDesktopShortcut = true;
}

void TXInstall::ClearSectionLists() {
  // The lists are constructed non-owning, so Clear drops only the pointers; the items stay in
  // Items.
  text_items_.Clear();
  component_items_.Clear();
  search_items_.Clear();
  upgrade_items_.Clear();
  action_items_.Clear();
}

}  // namespace kestrom
