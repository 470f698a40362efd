// TXInstallComponentsFrm: building the application and component rows and storing the ticked selection.
#include "wizard/views/components_frame.h"

#include <array>

#include "install/model/app_item.h"
#include "install/model/content_items.h"
#include "install/model/install.h"
#include "install/model/install_state.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "wizard/install_wizard_engine.h"

namespace kestrom {

namespace {

// English is the last language tried by TitleExtensionText, after the wanted one, its primary
// language, the application's own and 0.
constexpr std::uint32_t kEnglishLgID = 9;
constexpr std::uint32_t kPrimaryLanguageMask = 0xFF;

}  // namespace

TXInstallComponentsFrm::TXInstallComponentsFrm(TXInstallWizardEngine* engine) : TXCustomInstallFrame(engine) {
  PublishHandlers({kProcessInitPageDataNotification, kProcessUpdatePageDataNotification});
}

void TXInstallComponentsFrm::LanguageChanged() {
  TXCustomInstallFrame::LanguageChanged();
  MainTitle = LgText(kWordComponentsPageTitle);
  NotifyViewChanged(*this);
}

std::string TXInstallComponentsFrm::TitleExtensionText(const TXUIAppItem& application, std::uint32_t lg_id) {
  const TXStringCollection& extension = application.TitleExtension;
  // With lg_id 0x0407 the order is 0x0407, 0x07, the application's LgID, 0, 9. Repeated values, as
  // with lg_id 9, only cost a second scan.
  const std::array<std::uint32_t, 5> preference = {lg_id, lg_id & kPrimaryLanguageMask, application.LgID(), 0,
                                                   kEnglishLgID};
  // Preference is the outer loop, so a better language wins over an earlier entry; within one
  // language the first entry wins.
  for (std::uint32_t wanted : preference) {
    for (std::int32_t i = 0; i < extension.Count(); ++i) {
      if (extension[i]->LgID() == wanted) return extension[i]->S();
    }
  }
  return {};
}

bool TXInstallComponentsFrm::SetApplicationChecked(std::int32_t group, bool checked) {
  const bool done = ComponentsList.SetGroupChecked(group, checked);
  NotifyViewChanged(*this);  // also when refused: the window shows the row ticked again
  return done;
}

bool TXInstallComponentsFrm::SetComponentChecked(std::int32_t group, std::int32_t item, bool checked) {
  const bool done = ComponentsList.SetItemChecked(group, item, checked);
  NotifyViewChanged(*this);
  return done;
}

void TXInstallComponentsFrm::ProcessInitPageDataNotification(IXNotification& notification) {
  TXCustomInstallFrame::ProcessInitPageDataNotification(notification);
  // Later visits keep the list and its ticks; only the first init of a run fills it.
  if (!FirstInit()) return;
  FillList();
  NotifyViewChanged(*this);
}

void TXInstallComponentsFrm::FillList() {
  // The list is cleared first so that a refill after Reset does not add groups to the old ones.
  ComponentsList.Clear();
  const TXInstall& package = Engine()->Install();
  const std::uint32_t lg_id = InstallState().InstallLgID;
  for (std::int32_t a = 0; a < package.AppItems().Count(); ++a) {
    const TXUIAppItem& application = *package.AppItems()[a];
    std::string extension = TitleExtensionText(application, lg_id);
    if (application.optRequired) {
      // For example, the extension "Pro" gives "Pro (required)", while an empty extension gives
      // "(required)" alone, with no leading blank.
      if (!extension.empty()) extension += ' ';
      extension += "(" + LgText(kWordRequiredSuffix) + ")";
    }
    // The group starts ticked and stays ticked when required. Its data carries AppIdx, item 0 and
    // the plain Title, which the page update reads back.
    const std::int32_t group =
        ComponentsList.AddGroup(application.Title + " " + extension, true, application.optRequired,
                                XCheckListData{application.AppIdx, 0, application.Title});
    const TXUIObjectList& components = package.ComponentItems();
    for (std::int32_t c = 0; c < components.Count(); ++c) {
      // Entries that are not component items are skipped, and the whole list is scanned again for
      // each application.
      const auto* component = dynamic_cast<const TXUIComponentItem*>(components[c]);
      if (component == nullptr || component->AppIdx != application.AppIdx) continue;
      // An LgID of 0 marks a component for every language.
      if (component->LgID() != 0 && component->LgID() != lg_id) continue;
      ComponentsList.AddItem(group, component->Title, true, component->Required,
                             XCheckListData{component->AppIdx, component->Idx, component->Title});
    }
  }
}

void TXInstallComponentsFrm::ProcessUpdatePageDataNotification(IXNotification& notification) {
  TXCustomInstallFrame::ProcessUpdatePageDataNotification(notification);
  // Without an engine, neither the titles nor the selection is touched.
  if (Engine() == nullptr) return;
  std::vector<std::string>& titles = Engine()->SelectedTitles;
  TXComponentSet& selected = InstallState().SelectedComponents;
  titles.clear();
  // The previous selection is dropped, and the set restarts with component 0 alone.
  selected = TXComponentSet{1};
  for (const XCheckListGroup& group : ComponentsList.Groups()) {
    // An unticked application skips its rows, so their ticks never reach the selection.
    if (!group.Row.Checked) continue;
    selected.set(group.Row.Data.AppIdx);
    titles.push_back(group.Row.Data.Title);
    for (const XCheckListRow& item : group.Items) {
      // Items whose AppIdx differs from their group's are skipped here as well.
      if (!item.Checked || item.Data.AppIdx != group.Row.Data.AppIdx) continue;
      selected.set(item.Data.Idx);
      titles.push_back(item.Data.Title);
    }
  }
}

}  // namespace kestrom
