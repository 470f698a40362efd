// TXInstallWizardEngine::ApplyChoices: the command line's folder, menu folder and components for the loaded product.
#include <string>

#include "install/model/app_item.h"
#include "install/model/content_items.h"
#include "install/model/install.h"
#include "install/model/install_state.h"
#include "wizard/install_wizard_engine.h"

namespace kestrom {

// Applies only the choices that are present. An unknown component number returns false with a
// message before anything is stored, so the state stays unchanged.
bool TXInstallWizardEngine::ApplyChoices(std::string& error) {
  TXInstallState& state = InstallState();
  if (Choices.Components) {
    TXComponentSet selectable;
    TXComponentSet selected;
    selected.set(0);
    std::string offered;
    // Every app item's index is both selectable and selected.
    for (std::int32_t i = 0; i < install_->AppItems().Count(); ++i) {
      const TXUIAppItem* app = install_->AppItems()[i];
      selectable.set(app->AppIdx);
      selected.set(app->AppIdx);
    }
    for (const TXUICustomItem* item : install_->ComponentItems()) {
      const auto* component = dynamic_cast<const TXUIComponentItem*>(item);
      if (component == nullptr) continue;
      selectable.set(component->Idx);
      // Required components start selected. The offered text is built for the error message, for
      // example "2 (Docs), 3 (Samples)".
      if (component->Required) selected.set(component->Idx);
      if (!offered.empty()) offered += ", ";
      offered += std::to_string(component->Idx) + " (" + component->Title + ")";
    }
    for (const std::uint8_t number : *Choices.Components) {
      if (!selectable.test(number)) {
        error = "-components: " + std::to_string(number) + " is not a component of " + install_->Title + "; " +
                (offered.empty() ? std::string("it has no optional components") : "its components are " + offered);
        return false;
      }
      // A valid number adds to the preselected set rather than replacing it.
      selected.set(number);
    }
    // The finished set replaces the state's whole selection at once.
    state.SelectedComponents = selected;
  }
  if (Choices.Folder) state.InstallFolder = *Choices.Folder;
  if (Choices.Group) state.GroupName = *Choices.Group;
  return true;
}

}  // namespace kestrom
